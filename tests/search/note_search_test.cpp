// The index and the search over a small data folder: what is found, what is
// seen after a change on disk, damaged index files and protected notes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include "catalogue/catalogue_tree.h"
#include "platform/code_page.h"
#include "platform/error.h"
#include "protection/note_cipher.h"
#include "search/note_search.h"
#include "search/search_words.h"
#include "support/cache_bytes.h"
#include "support/temp_program_dir.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <functional>

namespace korvel {
namespace {

QString U(const char* s) { return QString::fromUtf8(s); }
QString Id(int n) { return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0')); }
const QString kPassword = U("пароль1");

class NoteSearchTest : public ::testing::Test {
protected:
    void WriteNote(int n, const QByteArray& text) {
        dir.write("base/" + Id(n) + "/start.kvl", text);
        dir.write("base/" + Id(n) + "/setup.kvl", "unlock\r\n" + Id(n).toLatin1() + "\r\n8\r\n0\r\n0\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n");
        AddTarget(n);
    }
    void WriteProtectedNote(int n, const QByteArray& rtf) {
        NoteCipher cipher;
        dir.write("base/" + Id(n) + "/start.kvl", (cipher.EncryptText(CodePage::ansi().decode(rtf), kPassword) + "\r\n").toLatin1());
        dir.write("base/" + Id(n) + "/setup.kvl",
                  "lock\r\n" + cipher.EncryptText(Id(n), kPassword).toLatin1() + "\r\n8\r\n0\r\n0\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n");
        AddTarget(n);
    }
    void AddTarget(int n) {
        for (const SearchTarget& t : targets)
            if (t.noteId == Id(n)) return;
        targets.push_back({Id(n), QStringLiteral("Top / note %1").arg(n)});
    }
    SearchOutcome Run(const QString& query, const QStringList& passwords = {}, bool withoutIndex = false) {
        SearchRequest request;
        request.query = query;
        UseTargets(request, targets);
        request.passwords = passwords;
        request.dataDir = dir.path();
        if (withoutIndex) {
            // The cache's folder is a file: the index cannot be made.
            dir.write("not-a-folder", "x");
            request.indexFile = dir.file("not-a-folder/index.sqlite");
        }
        return SearchNotes(request);
    }
    // The NoteIds found, in order.
    QStringList Found(const QString& query, const QStringList& passwords = {}) {
        const SearchOutcome outcome = Run(query, passwords);
        EXPECT_TRUE(outcome.indexProblem.isEmpty()) << outcome.indexProblem.toStdString();
        QStringList ids;
        for (const SearchResult& r : outcome.results) ids << r.noteId;
        return ids;
    }
    QString IndexFile() const { return NoteIndex::DefaultFile(dir.path()); }
    // Every byte the cache folder holds, for words that must never be there.
    QByteArray CacheBytes() const {
        QByteArray all;
        QDirIterator it(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation), QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            EXPECT_TRUE(f.open(QIODevice::ReadOnly));
            all += f.readAll();
        }
        return all;
    }

    test::TempProgramDir dir;
    std::vector<SearchTarget> targets;
};

TEST_F(NoteSearchTest, FindsTheTextAReaderSeesAndNeverTheMarkup) {
    WriteNote(1, "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil\\fcharset204 Tahoma;}}"
                 "{\\colortbl ;\\red255\\green0\\blue0;}\\f0\\fs20 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2 \\cf1 world\\par}");
    WriteNote(2, "{\\rtf1\\ansi\\uc1 \\u1046?\\u1091?\\u1082? \\u1041\\'3f\\u1054\\'3f\\u1051\\'3f\\u1068\\'3f\\u1064\\'3f\\u1054\\'3f\\u1049\\'3f\\par}");
    WriteNote(3, CodePage::ansi().encode(U("Простой ТЕКСТ без разметки\r\nвторая строка")));
    WriteNote(4, "{\\rtf1\\ansi{\\*\\generator Riched20 10.0}{\\pict\\pngblip 89504e47}\\trowd\\cellx1000\\cellx2000 "
                 "\\intbl cellone\\cell celltwo\\cell\\row\\pard after\\par}");
    const struct {
        const char* query;
        QStringList ids;
    } cases[] = {
        {"привет", {Id(1)}},           // \'hh escapes in the font's code page
        {"ПРИВЕТ WORLD", {Id(1)}},      // case folded, every word
        {"прив", {Id(1)}},              // a word may be a prefix
        {"жук большой", {Id(2)}},       // \u characters, their fallback skipped
        {"текст", {Id(3)}},             // a note in plain text
        {"строка прост", {Id(3)}},
        {"celltwo", {Id(4)}},           // table cells
        {"rtf1", {}},                   // markup is never found
        {"fcharset", {}},
        {"ansicpg1251", {}},
        {"tahoma", {}},
        {"red255", {}},
        {"riched20", {}},
        {"pngblip", {}},
        {"89504e47", {}},
        {"привет жук", {}},             // no note holds both
    };
    for (const auto& c : cases) EXPECT_EQ(Found(U(c.query)), c.ids) << c.query;
    const SearchOutcome outcome = Run(U("прив world"));
    ASSERT_EQ(outcome.results.size(), 1u);
    EXPECT_EQ(outcome.results[0].path, "Top / note 1");
    EXPECT_EQ(outcome.results[0].snippet, U("Привет world"));
}

TEST_F(NoteSearchTest, BestMatchComesFirst) {
    WriteNote(1, "once apple among many other words that say nothing more about it here");
    WriteNote(2, "apple apple apple");
    WriteNote(3, "pear");
    EXPECT_EQ(Found("apple"), (QStringList{Id(2), Id(1)}));
}

TEST_F(NoteSearchTest, ANoteChangedOnDiskIsFoundByItsNewTextOnly) {
    WriteNote(1, "alpha words");
    WriteNote(2, "other");
    EXPECT_EQ(Found("alpha"), QStringList{Id(1)});
    EXPECT_EQ(Run("alpha").index.read, 0);  // nothing changed: nothing read

    // Replaced as the program saves (a new file), as another copy would.
    WriteNote(1, "bravo words");
    EXPECT_EQ(Found("alpha"), QStringList{});
    EXPECT_EQ(Found("bravo"), QStringList{Id(1)});

    // Rewritten in place by hand, same size, with its old modification time put back.
    const QString path = dir.file("base/" + Id(1) + "/start.kvl");
    const QDateTime before = QFileInfo(path).lastModified();
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_EQ(f.write("omega"), 5);
        f.close();
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(before, QFileDevice::FileModificationTime));
    }
    ASSERT_EQ(QFileInfo(path).lastModified(), before);
    EXPECT_EQ(Found("bravo"), QStringList{});
    EXPECT_EQ(Found("omega"), QStringList{Id(1)});
}

TEST_F(NoteSearchTest, ADeletedNoteDisappears) {
    WriteNote(1, "shared word one");
    WriteNote(2, "shared word two");
    WriteNote(3, "shared word three");
    EXPECT_EQ(Found("shared").size(), 3);
    ASSERT_TRUE(QDir(dir.file("base/" + Id(2))).removeRecursively());  // its folder is gone
    targets.erase(targets.begin() + 2);                                 // its node is gone
    const SearchOutcome outcome = Run("shared");
    EXPECT_EQ(outcome.index.removed, 2);
    EXPECT_EQ(Found("shared"), QStringList{Id(1)});
}

TEST_F(NoteSearchTest, ADamagedIndexIsBuiltAgainWithoutAnError) {
    WriteNote(1, "needle in the haystack");
    WriteNote(2, "haystack only");
    EXPECT_EQ(Found("needle"), QStringList{Id(1)});
    ASSERT_TRUE(QFile::exists(IndexFile()));
    const QByteArray garbage[] = {QByteArray("this is not a database at all").repeated(200), QByteArray(), QByteArray(4096, '\0')};
    for (const QByteArray& bytes : garbage) {
        for (const char* suffix : {"-wal", "-shm"}) QFile::remove(IndexFile() + suffix);
        QFile f(IndexFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        const SearchOutcome outcome = Run("needle");
        EXPECT_TRUE(outcome.indexProblem.isEmpty()) << outcome.indexProblem.toStdString();
        EXPECT_EQ(outcome.results.size(), 1u);
        EXPECT_EQ(outcome.index.read, 2);
        EXPECT_EQ(Found("haystack").size(), 2);
    }
}

TEST_F(NoteSearchTest, AnIndexOfAnotherFolderOrVersionIsNotTrusted) {
    WriteNote(1, "mine");
    EXPECT_EQ(Found("mine"), QStringList{Id(1)});
    // A copy of another folder's index under this folder's name.
    test::TempProgramDir other;
    {
        NoteIndex index(other.path(), IndexFile() + ".other");
        index.Refresh({});
    }
    ASSERT_TRUE(QFile::remove(IndexFile()));
    ASSERT_TRUE(QFile::copy(IndexFile() + ".other", IndexFile()));
    const SearchOutcome outcome = Run("mine");
    EXPECT_TRUE(outcome.index.rebuilt);
    EXPECT_EQ(outcome.results.size(), 1u);
}

// A new index is filled beside its place and put there only whole: a build
// that fails or is killed half-way never leaves a half index to be trusted.
TEST_F(NoteSearchTest, ANewIndexIsPutInPlaceOnlyWhenItIsWhole) {
    for (int n = 1; n <= 300; ++n) WriteNote(n, QByteArray("plentiful word ") + QByteArray::number(n));
    const QDir cache = QFileInfo(IndexFile()).absoluteDir();
    auto building = [&] { return cache.entryList({QFileInfo(IndexFile()).fileName() + ".building-*"}, QDir::Files | QDir::Hidden); };
    QStringList ids;
    for (const SearchTarget& t : targets) ids << t.noteId;
    {
        NoteIndex index(dir.path());
        EXPECT_THROW(index.Refresh(ids, [](int, int) { throw Error("no room left"); }), Error);
        EXPECT_FALSE(QFile::exists(IndexFile()));
        EXPECT_TRUE(building().isEmpty());
    }
    // A build killed earlier: its file goes once it is old, not while young
    // (another copy may be filling it right now).
    const QString young = IndexFile() + ".building-young", old = IndexFile() + ".building-old";
    for (const QString& f : {young, old}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("half an index");
    }
    {
        QFile file(old);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-7200), QFileDevice::FileModificationTime));
    }
    const SearchOutcome outcome = Run("plentiful");
    EXPECT_TRUE(outcome.indexProblem.isEmpty()) << outcome.indexProblem.toStdString();
    EXPECT_EQ(outcome.results.size(), 300u);
    EXPECT_EQ(building(), QStringList{QFileInfo(young).fileName()});
    // What was put in place is a write-ahead-log index that the next run trusts.
    EXPECT_EQ(Run("plentiful").index.read, 0);
    QFile placed(IndexFile());
    ASSERT_TRUE(placed.open(QIODevice::ReadOnly));
    EXPECT_EQ(placed.read(20).mid(18, 2), QByteArray("\x02\x02"));
}

TEST_F(NoteSearchTest, ACacheThatCannotBeWrittenLeavesTheSearchWorking) {
    WriteNote(1, "still found");
    WriteProtectedNote(2, "{\\rtf1\\ansi sealed still\\par}");
    const SearchOutcome outcome = Run("still", {}, true);
    EXPECT_FALSE(outcome.indexProblem.isEmpty());
    ASSERT_EQ(outcome.results.size(), 1u);
    EXPECT_EQ(outcome.results[0].noteId, Id(1));
    EXPECT_EQ(Run("still", {kPassword}, true).results.size(), 2u);
}

TEST_F(NoteSearchTest, ProtectedNotesAreFoundOnlyWithTheirPasswordAndNeverStored) {
    WriteNote(1, "{\\rtf1\\ansi open zebrafish\\par}");
    WriteProtectedNote(2, "{\\rtf1\\ansi\\ansicpg1251 secret zebrafish \\'f1\\'e5\\'ea\\'f0\\'e5\\'f2\\'ed\\'fb\\'e9 xylophonist\\par}");
    EXPECT_EQ(Found("zebrafish"), QStringList{Id(1)});
    EXPECT_EQ(Found("xylophonist"), QStringList{});
    EXPECT_EQ(Found("xylophonist", {"wrong one"}), QStringList{});
    EXPECT_EQ(Found("xylophonist", {"wrong one", kPassword}), QStringList{Id(2)});
    EXPECT_EQ(Found(U("СЕКРЕТНЫЙ"), {kPassword}), QStringList{Id(2)});
    EXPECT_EQ(Found("zebrafish", {kPassword}), (QStringList{Id(1), Id(2)}));
    const SearchOutcome outcome = Run("xylo", {kPassword});
    ASSERT_EQ(outcome.results.size(), 1u);
    EXPECT_TRUE(outcome.results[0].snippet.contains("xylophonist"));

    const QByteArray cache = CacheBytes().toLower();
    EXPECT_FALSE(cache.isEmpty());
    EXPECT_TRUE(cache.contains("zebrafish"));  // the open note is there
    for (const char* word : {"xylophonist", "secret"}) EXPECT_FALSE(cache.contains(word)) << word;
    EXPECT_FALSE(cache.contains(U("секретный").toUtf8()));
}

TEST_F(NoteSearchTest, ANoteProtectedAfterItWasIndexedLeavesNoWordInTheCache) {
    for (int n = 1; n <= 20; ++n) WriteNote(n, QByteArray("filler text number ") + QByteArray::number(n));
    WriteNote(21, "{\\rtf1\\ansi quagmirology lives here\\par}");
    EXPECT_EQ(Found("quagmirology"), QStringList{Id(21)});
    EXPECT_TRUE(CacheBytes().contains("quagmirology"));
    WriteProtectedNote(21, "{\\rtf1\\ansi quagmirology lives here\\par}");
    EXPECT_EQ(Found("quagmirology"), QStringList{});
    EXPECT_FALSE(CacheBytes().contains("quagmirology"));
    EXPECT_EQ(Found("quagmirology", {kPassword}), QStringList{Id(21)});
    EXPECT_EQ(Found("filler").size(), 20);
}

// Every way a note's words leave the index wipes them from the file, its
// log and its shared memory, not only from the live rows.
TEST_F(NoteSearchTest, EveryWayOutOfTheIndexWipesTheWordsFromTheCache) {
    for (int n = 1; n <= 30; ++n) WriteNote(n, QByteArray("filler text number ") + QByteArray::number(n));
    const struct {
        const char* how;
        std::function<void(int)> leave;
    } cases[] = {
        {"its node left the catalogue",
         [this](int n) { std::erase_if(targets, [&](const SearchTarget& t) { return t.noteId == Id(n); }); }},
        {"its folder went", [this](int n) { ASSERT_TRUE(QDir(dir.file("base/" + Id(n))).removeRecursively()); }},
        {"it was caught half-protected: sealed text, settings unreadable",
         [this](int n) {
             NoteCipher cipher;
             dir.write("base/" + Id(n) + "/start.kvl", (cipher.EncryptText("x", kPassword) + "\r\n").toLatin1());
             ASSERT_TRUE(QFile::remove(dir.file("base/" + Id(n) + "/setup.kvl")));
             ASSERT_TRUE(QDir().mkpath(dir.file("base/" + Id(n) + "/setup.kvl")));
         }},
        {"it was protected on disk", [this](int n) { WriteProtectedNote(n, "{\\rtf1\\ansi sealed\\par}"); }},
        // What korvel-cli protect and the window do once the note is sealed:
        // no refresh follows.
        {"it was forgotten after it was protected",
         [this](int n) {
             WriteProtectedNote(n, "{\\rtf1\\ansi sealed\\par}");
             NoteIndex::ForgetNote(dir.path(), Id(n));
         }},
    };
    int n = 100;
    for (const auto& c : cases) {
        ++n;
        const QByteArray word = "zygomorphic" + QByteArray(1, char('a' + n % 26)) + "q";
        const QByteArray other = "ultramarine" + QByteArray(1, char('a' + n % 26)) + "q";
        WriteNote(n, "{\\rtf1\\ansi " + word + " and " + other + "\\par}");
        ASSERT_EQ(Found(word), QStringList{Id(n)}) << c.how;
        ASSERT_TRUE(CacheBytes().contains(word)) << c.how;

        c.leave(n);
        if (QString(c.how).contains("forgotten")) {
            EXPECT_FALSE(CacheBytes().contains(word)) << c.how;  // before any search
            EXPECT_FALSE(CacheBytes().contains(other)) << c.how;
        }
        EXPECT_EQ(Found(word), QStringList{}) << c.how;
        const QByteArray cache = CacheBytes();
        EXPECT_FALSE(cache.contains(word)) << c.how;
        EXPECT_FALSE(cache.contains(other)) << c.how;
        EXPECT_EQ(Found("filler").size(), 30) << c.how;
    }
}

// A note protected after the refresh read it, and forgotten while the new
// index was still being built (so not in the file being filled), does not
// come back with its clear words when that index is put in place.
TEST_F(NoteSearchTest, ANoteProtectedWhileTheIndexIsBuiltLeavesNoWordInIt) {
    for (int n = 1; n <= 600; ++n) WriteNote(n, QByteArray("plentiful word ") + QByteArray::number(n));
    WriteNote(400, "{\\rtf1\\ansi ventriloquial secrets\\par}");
    QStringList ids;
    for (const SearchTarget& t : targets) ids << t.noteId;
    bool protectedOnce = false;
    {
        NoteIndex index(dir.path());
        index.Refresh(ids, [&](int, int) {
            if (protectedOnce) return;
            protectedOnce = true;
            // The first batch is written; the next ones have been read by now.
            QThread::msleep(300);
            WriteProtectedNote(400, "{\\rtf1\\ansi ventriloquial secrets\\par}");
            NoteIndex::ForgetNote(dir.path(), Id(400));
        });
    }
    ASSERT_TRUE(protectedOnce);
    EXPECT_FALSE(CacheBytes().contains("ventriloquial"));
    EXPECT_EQ(Found("ventriloquial"), QStringList{});
    EXPECT_EQ(Found("ventriloquial", {kPassword}), QStringList{Id(400)});
    EXPECT_EQ(Found("plentiful").size(), 599);
}

// The purge is decided in the transaction that removes the words: a run
// killed between the two leaves it to the next refresh.
TEST_F(NoteSearchTest, APurgeCutShortIsFinishedByTheNextRefresh) {
    for (int n = 1; n <= 10; ++n) WriteNote(n, QByteArray("filler text number ") + QByteArray::number(n));
    WriteNote(11, "{\\rtf1\\ansi quindecemvir lives here\\par}");
    EXPECT_EQ(Found("quindecemvir"), QStringList{Id(11)});
    // As a refresh killed after its commit leaves it: rows gone, words still
    // in the pages, the purge marked.
    ASSERT_TRUE(QDir(dir.file("base/" + Id(11))).removeRecursively());
    targets.pop_back();
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(IndexFile()).constData(), &db), SQLITE_OK);
        const QByteArray words = IndexedWords(U("quindecemvir lives here\n"));
        const QByteArray sql = "BEGIN;"
                               "INSERT INTO body(body, rowid, words) SELECT 'delete', id, '" + words + "' FROM notes WHERE noteid = '" +
                               Id(11).toLatin1() + "';"
                               "DELETE FROM texts WHERE id IN (SELECT id FROM notes WHERE noteid = '" + Id(11).toLatin1() + "');"
                               "DELETE FROM notes WHERE noteid = '" + Id(11).toLatin1() + "';"
                               "INSERT INTO meta(key, value) VALUES('purge', '1');"
                               "COMMIT;";
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }
    ASSERT_TRUE(CacheBytes().contains("quindecemvir"));  // the state a purge must mend
    const SearchOutcome outcome = Run("filler");
    EXPECT_EQ(outcome.index.removed, 0);
    EXPECT_EQ(outcome.results.size(), 10u);
    EXPECT_FALSE(CacheBytes().contains("quindecemvir"));
}

TEST_F(NoteSearchTest, ForgettingANoteNeverMakesAnIndexAndRemovesOneItCannotUse) {
    WriteNote(1, "{\\rtf1\\ansi plenipotentiary\\par}");
    NoteIndex::ForgetNote(dir.path(), Id(1));
    EXPECT_FALSE(QFile::exists(IndexFile()));
    EXPECT_TRUE(QDir(QFileInfo(IndexFile()).absolutePath()).entryList({QFileInfo(IndexFile()).fileName() + "*"}, QDir::Files).isEmpty());

    // A file that is not a usable index may hold the words: it goes whole.
    for (const QByteArray& bytes : {QByteArray("plenipotentiary, not a database").repeated(100), QByteArray()}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(IndexFile()).absolutePath()));
        QFile f(IndexFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        NoteIndex::ForgetNote(dir.path(), Id(1));
        EXPECT_FALSE(QFile::exists(IndexFile()));
    }
    // A search afterwards builds it again.
    EXPECT_EQ(Found("plenipotentiary"), QStringList{Id(1)});

    // A build a killed run left behind holds the words too, however young;
    // one whose builder lives (it holds its lock) is left to finish.
    const QString abandoned = IndexFile() + ".building-killed", live = IndexFile() + ".building-live";
    for (const QString& f : {abandoned, live}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("plenipotentiary");
    }
    const int fd = ::open(QFile::encodeName(live).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_len = 1;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
    NoteIndex::ForgetNote(dir.path(), Id(1));
    EXPECT_FALSE(QFile::exists(abandoned));
    EXPECT_TRUE(QFile::exists(live));
    ::close(fd);
}

// The cache holds the clear text of notes: its folder and files are the
// user's alone, whatever the umask, and ones left open are narrowed.
TEST_F(NoteSearchTest, TheCacheFolderAndItsFilesAreTheUsersAlone) {
    WriteNote(1, "private words");
    const QString folder = QFileInfo(IndexFile()).absolutePath();
    const mode_t umaskBefore = ::umask(022);
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);  // as an older run left it
    EXPECT_EQ(Found("private"), QStringList{Id(1)});
    EXPECT_EQ(test::ModeOf(folder), 0700);
    EXPECT_EQ(test::ModeOf(IndexFile()), 0600);
    {
        NoteIndex open(dir.path());
        open.Refresh({Id(1)});
        for (const char* suffix : {"-wal", "-shm"}) EXPECT_EQ(test::ModeOf(IndexFile() + suffix), 0600) << suffix;
    }
    // Files left open to others are narrowed when the index is opened.
    ASSERT_EQ(::chmod(QFile::encodeName(IndexFile()).constData(), 0644), 0);
    ASSERT_TRUE(QFile(IndexFile() + "-wal").open(QIODevice::WriteOnly));
    ASSERT_EQ(::chmod(QFile::encodeName(IndexFile() + "-wal").constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    {
        NoteIndex open(dir.path());
        for (const char* suffix : {"", "-wal"}) EXPECT_EQ(test::ModeOf(IndexFile() + suffix), 0600) << suffix;
        EXPECT_EQ(test::ModeOf(folder), 0700);
        open.Refresh({Id(1)});
    }
    EXPECT_EQ(Found("private"), QStringList{Id(1)});
    ::umask(umaskBefore);
}

// A note text beyond the limit is indexed by its beginning; the rest is
// never read, and the others are found as ever.
TEST_F(NoteSearchTest, AHugeNoteIsSearchedByItsBeginningOnly) {
    WriteNote(1, "ordinary neighbour");
    WriteNote(2, "");
    {
        QFile f(dir.file("base/" + Id(2) + "/start.kvl"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("headword at the start ");
        ASSERT_TRUE(f.resize(qint64(1) << 30));  // sparse: costs no disk
    }
    SearchOutcome outcome = Run("headword");
    ASSERT_EQ(outcome.results.size(), 1u);
    EXPECT_EQ(outcome.results[0].noteId, Id(2));
    ASSERT_EQ(outcome.partlySearched.size(), 1u);
    EXPECT_EQ(outcome.partlySearched[0].noteId, Id(2));
    EXPECT_EQ(outcome.partlySearched[0].path, "Top / note 2");
    EXPECT_EQ(Found("neighbour"), QStringList{Id(1)});
    // Listed at every search, not only the one that read it.
    outcome = Run("neighbour");
    EXPECT_EQ(outcome.index.read, 0);
    ASSERT_EQ(outcome.partlySearched.size(), 1u);

    // Searched without the index, the same beginning is read.
    outcome = Run("headword", {}, true);
    EXPECT_FALSE(outcome.indexProblem.isEmpty());
    EXPECT_EQ(outcome.results.size(), 1u);
    ASSERT_EQ(outcome.partlySearched.size(), 1u);

    // The limit itself: read up to its last byte, never one beyond; a file
    // of exactly that size is whole.
    const QString edge = dir.file("edge.kvl");
    for (const qint64 size : {kIndexedTextLimit, kIndexedTextLimit + 1, kIndexedTextLimit + 100}) {
        QFile f(edge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_TRUE(f.seek(kIndexedTextLimit - 1));
        f.write("L");
        if (size > kIndexedTextLimit) f.write(QByteArray(size - kIndexedTextLimit, 'R'));
        f.close();
        bool cut = true;
        const QByteArray head = ReadNoteTextHead(edge, &cut);
        EXPECT_EQ(head.size(), kIndexedTextLimit) << size;
        EXPECT_TRUE(head.endsWith('L')) << size;
        EXPECT_EQ(cut, size > kIndexedTextLimit) << size;
    }
}

TEST(SearchTargets, PathsJoinTheCaptionsAndANoteCountsOnce) {
    CatalogueTree tree;
    CatalogueNode* a = tree.append(tree.root(), U("Работа"), 0, Id(1));
    CatalogueNode* b = tree.append(*a, U("Проекты"), 0, Id(2));
    tree.append(*b, "Korvel", 0, Id(3));
    tree.append(tree.root(), U("Дом"), 0, Id(2));
    tree.append(tree.root(), U("Без заметки"));
    const std::vector<SearchTarget> targets = SearchTargets(tree);
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_EQ(targets[1].path, U("Работа / Проекты"));
    EXPECT_EQ(targets[2].path, U("Работа / Проекты / Korvel"));
}

}  // namespace
}  // namespace korvel
