// korvel-cli search and the export that appears whole or not at all.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/code_page.h"
#include "protection/note_cipher.h"
#include "support/cache_bytes.h"
#include "support/small_tmpfs.h"
#include "support/cli_run.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

QString U(const char* s) { return QString::fromUtf8(s); }
const QString kA = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
const QString kB = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
const QString kLocked = "cccccccccccccccccccccccccccccccc";
const QString kSkippedNote = "note: 1 protected note(s) not searched: give their password with --password-file\n";

class SearchCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("test.tre", CodePage::ansi().encode(U("Работа\r\n\tПроекты\r\nСекрет\r\n")));
        dir.write("test.ids", (kA + "\r\n" + kB + "\r\n" + kLocked + "\r\n").toLatin1());
        dir.write("test.ims", "");
        WriteNote(kA, "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'d0\\'c8\\'c2\\'c5\\'d2 first\\par}");
        WriteNote(kB, "{\\rtf1\\ansi\\ansicpg1251 \\'ef\\'f0\\'e8\\'e2\\'e5\\'f2\\'f1\\'f2\\'e2\\'e8\\'e5\\tab second and some more words\\par}");
        NoteCipher cipher;
        const QString password = U("пароль1");
        dir.write("base/" + kLocked + "/start.kvl",
                  (cipher.EncryptText(QString("{\\rtf1\\ansi sealed privatissimo\\par}"), password) + "\r\n").toLatin1());
        dir.write("base/" + kLocked + "/setup.kvl",
                  "lock\r\n" + cipher.EncryptText(kLocked, password).toLatin1() + "\r\n8\r\n0\r\n0\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n");
        dir.write("good.pw", U("пароль1\n").toUtf8());
    }
    void WriteNote(const QString& id, const QByteArray& text) {
        dir.write("base/" + id + "/start.kvl", text);
        dir.write("base/" + id + "/setup.kvl", "unlock\r\n" + id.toLatin1() + "\r\n8\r\n0\r\n0\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n");
    }
    test::CliRun Cli(const QStringList& args, const QString& dataDir = QString()) {
        return test::RunCli(KORVEL_CLI, QStringList{"--dir", dataDir.isEmpty() ? dir.path() : dataDir} + args);
    }
    test::TempProgramDir dir;
};

TEST_F(SearchCliTest, PrintsIdPathAndSnippetBestFirst) {
    test::CliRun r = Cli({"search", U("прив")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The one protected note is left out, and the user is told so.
    EXPECT_EQ(r.err, kSkippedNote);
    EXPECT_EQ(r.out, kA + U("\tРабота\tПРИВЕТ first\n") + kB + U("\tРабота / Проекты\tприветствие second and some more words\n"));
    EXPECT_EQ(Cli({"search", "second", U("ПРИВЕТСТВ")}).out, kB + U("\tРабота / Проекты\tприветствие second and some more words\n"));
    EXPECT_EQ(Cli({"search", U("прив"), "--limit", "1"}).out.count('\n'), 1);
    EXPECT_EQ(Cli({"search", "rtf1"}).out, "");
    EXPECT_EQ(Cli({"search", "ansicpg1251"}).out, "");
}

// korvel-cli runs search by itself; only rich-text commands and the full
// usage need korvel-cli-rich, which normally stands beside it.
TEST_F(SearchCliTest, SearchNeedsNoRichProgramButShowSaysWhichIsMissing) {
    const QString alone = dir.file("alone/korvel-cli");
    ASSERT_TRUE(QDir().mkpath(dir.file("alone")));
    ASSERT_TRUE(QFile::copy(KORVEL_CLI, alone));
    ASSERT_TRUE(QFile::setPermissions(alone, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    test::CliRun search = test::RunCli(alone, {"--dir", dir.path(), "search", "first"});
    EXPECT_EQ(search.exitCode, 0) << search.err.toStdString();
    EXPECT_EQ(search.out, kA + U("\tРабота\tПРИВЕТ first\n"));

    test::CliRun show = test::RunCli(alone, {"--dir", dir.path(), "show", kA});
    EXPECT_EQ(show.exitCode, 2);
    EXPECT_TRUE(show.err.contains(dir.file("alone/korvel-cli-rich"))) << show.err.toStdString();

    // Beside its sibling the same program knows every command.
    test::CliRun help = test::RunCli(KORVEL_CLI, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* command : {"export", "search", "show", "tree"}) EXPECT_TRUE(help.out.contains(command)) << command;
    EXPECT_TRUE(Cli({"show", kA}).out.contains(U("ПРИВЕТ first")));
}

// What search prints names a note for show: its caption path works as well
// as its NoteId; a path two nodes share is refused with both NoteIds.
TEST_F(SearchCliTest, ShowTakesTheCaptionPathSearchPrints) {
    test::CliRun r = Cli({"show", U("Работа / Проекты")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(U("second and some more words"))) << r.out.toStdString();
    EXPECT_EQ(Cli({"show", U("Нет / Такого")}).exitCode, 1);
    dir.write("test.tre", CodePage::ansi().encode(U("Работа\r\n\tПроекты\r\nРабота\r\n")));
    test::CliRun twice = Cli({"show", U("Работа")});
    EXPECT_EQ(twice.exitCode, 2);
    EXPECT_TRUE(twice.err.contains(kA) && twice.err.contains(kLocked)) << twice.err.toStdString();
}

TEST_F(SearchCliTest, WrongUsageIsExitOne) {
    EXPECT_EQ(Cli({"search"}).exitCode, 1);
    EXPECT_EQ(Cli({"search", "..."}).exitCode, 1);
    EXPECT_EQ(Cli({"search", "x", "--limit", "0"}).exitCode, 1);
    EXPECT_EQ(Cli({"search", "x", "--bogus"}).exitCode, 1);
    EXPECT_TRUE(Cli({"search", "--help"}).out.contains("--password-file"));
}

TEST_F(SearchCliTest, ProtectedNoteOnlyWithThePasswordAndNeverInTheCache) {
    EXPECT_EQ(Cli({"search", "privatissimo"}).out, "");
    dir.write("bad.pw", "not it\n");
    test::CliRun wrong = Cli({"search", "privatissimo", "--password-file", dir.file("bad.pw")});
    EXPECT_EQ(wrong.out, "");
    EXPECT_EQ(wrong.err, "note: 1 protected note(s) not searched: the password does not open them\n");
    test::CliRun r = Cli({"search", "privatissimo", "--password-file", dir.file("good.pw")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, kLocked + U("\tСекрет\tsealed privatissimo\n"));
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME") + "/korvel";
    const QStringList files = QDir(cache).entryList(QDir::Files);
    EXPECT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        QFile f(cache + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains("privatissimo")) << name.toStdString();
    }
}

// protect wipes the note's words from the search cache before it ends: no
// later search is needed, and the cache is the user's alone.
TEST_F(SearchCliTest, ProtectWipesTheNoteFromTheSearchCacheAtOnce) {
    WriteNote(kA, "{\\rtf1\\ansi quixotical vermiculite\\par}");
    EXPECT_EQ(Cli({"search", "quixotical"}).out.count('\n'), 1);
    ASSERT_TRUE(test::CacheFolderBytes().contains("vermiculite"));
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME") + "/korvel";
    EXPECT_EQ(test::ModeOf(cache), 0700);
    for (const QString& name : QDir(cache).entryList(QDir::Files)) EXPECT_EQ(test::ModeOf(cache + "/" + name), 0600) << name.toStdString();

    test::CliRun r = Cli({"protect", kA, "--password-file", dir.file("good.pw")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray bytes = test::CacheFolderBytes();
    for (const char* word : {"quixotical", "vermiculite"}) EXPECT_FALSE(bytes.contains(word)) << word;
    EXPECT_EQ(Cli({"search", "quixotical"}).out, "");
    EXPECT_EQ(Cli({"search", "quixotical", "--password-file", dir.file("good.pw")}).out.count('\n'), 1);
}

// A note text past the limit is searched by its beginning, named in a
// warning; the other notes are found as ever.
TEST_F(SearchCliTest, AHugeNoteIsSearchedByItsBeginningWithAWarning) {
    WriteNote(kB, "headword of a huge note ");
    {
        QFile f(dir.file("base/" + kB + "/start.kvl"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(qint64(1) << 30));  // sparse: costs no disk
    }
    test::CliRun r = Cli({"search", "headword"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, kB + U("\tРабота / Проекты\theadword of a huge note\n"));
    EXPECT_EQ(r.err, "warning: note " + kB + U(" (Работа / Проекты) is larger than 64 MB; only its first 64 MB are searched\n") +
                         kSkippedNote);
    r = Cli({"search", "first"});
    EXPECT_EQ(r.out, kA + U("\tРабота\tПРИВЕТ first\n"));
    EXPECT_TRUE(r.err.contains(kB)) << r.err.toStdString();
}

TEST_F(SearchCliTest, AChangeByAnotherCopyAndADamagedIndexAreSeenAtOnce) {
    EXPECT_EQ(Cli({"search", "first"}).out.count('\n'), 1);
    // The same folder reached by another path (a share mounted elsewhere)
    // shares the index; a change made there is seen here.
    const QString link = dir.file("link");
    ASSERT_TRUE(QFile::link(dir.path(), link));
    WriteNote(kA, "{\\rtf1\\ansi replaced text\\par}");
    EXPECT_EQ(Cli({"search", "replaced"}, link + "/").out.count('\n'), 1);
    EXPECT_EQ(Cli({"search", "first"}).out, "");
    // A damaged index file: no error, the right answer.
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME") + "/korvel";
    for (const QString& name : QDir(cache).entryList({"*.sqlite"}, QDir::Files)) {
        QFile f(cache + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(100));
        f.write(QByteArray(8000, 'X'));
    }
    test::CliRun r = Cli({"search", "replaced"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, kSkippedNote);
    EXPECT_EQ(r.out, kA + U("\tРабота\treplaced text\n"));
}

// A search keeps the catalogue's notes in its cache and reads the files
// again only when their bytes changed: whatever way they changed, the next
// search sees it.
TEST_F(SearchCliTest, TheCatalogueIsReadAgainWhenItsFilesChange) {
    const QString firstA = kA + U("\tРабота\tПРИВЕТ first\n");
    ASSERT_EQ(Cli({"search", "first"}).out, firstA);
    ASSERT_EQ(Cli({"search", "first"}).out, firstA);

    // Rewritten in place: the same size, inode and modification time.
    const auto rewriteInPlace = [this](const QString& name, const QByteArray& bytes) {
        QFile f(dir.file(name));
        const QDateTime modified = QFileInfo(f).lastModified();
        ASSERT_EQ(f.size(), bytes.size());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_EQ(f.write(bytes), bytes.size());
        ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
    };
    rewriteInPlace("test.tre", CodePage::ansi().encode(U("Забота\r\n\tПроекты\r\nСекрет\r\n")));
    EXPECT_EQ(Cli({"search", "first"}).out, kA + U("\tЗабота\tПРИВЕТ first\n"));
    // The two NoteIds swap places: each note shows its new path.
    rewriteInPlace("test.ids", (kB + "\r\n" + kA + "\r\n" + kLocked + "\r\n").toLatin1());
    EXPECT_EQ(Cli({"search", "first"}).out, kA + U("\tЗабота / Проекты\tПРИВЕТ first\n"));

    // A note taken out of the catalogue is no longer found.
    dir.write("test.tre", CodePage::ansi().encode(U("Работа\r\nСекрет\r\n")));
    dir.write("test.ids", (kB + "\r\n" + kLocked + "\r\n").toLatin1());
    EXPECT_EQ(Cli({"search", "first"}).out, "");
    EXPECT_EQ(Cli({"search", "second"}).out, kB + U("\tРабота\tприветствие second and some more words\n"));

    // A save another copy left cut short is finished first: the files in
    // place are not yet the catalogue.
    dir.write(".test.tre.korvel-tmp-cut", CodePage::ansi().encode(U("Новое\r\nСекрет\r\n")));
    dir.write("test.commit", "korvel catalogue save\n.test.tre.korvel-tmp-cut\ttest.tre\n");
    EXPECT_EQ(Cli({"search", "second"}).out, kB + U("\tНовое\tприветствие second and some more words\n"));
    EXPECT_FALSE(QFile::exists(dir.file("test.commit")));

    // A catalogue that no longer reads is an error, never the list kept.
    ASSERT_TRUE(QFile::remove(dir.file("test.tre")));
    test::CliRun gone = Cli({"search", "second"});
    EXPECT_EQ(gone.exitCode, 2);
    EXPECT_EQ(gone.out, "");
    EXPECT_TRUE(gone.err.contains("test.tre")) << gone.err.toStdString();
}

// What the catalogue warns about is said at every search, not only the
// first: such a catalogue is never kept.
TEST_F(SearchCliTest, ACatalogueWithWarningsWarnsAtEverySearch) {
    dir.write("test.ids", (kA + "\r\n").toLatin1());
    for (int run = 0; run < 2; ++run) {
        test::CliRun r = Cli({"search", "first"});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, kA + U("\tРабота\tПРИВЕТ first\n"));
        EXPECT_EQ(r.err.count("warning: "), 2) << run << r.err.toStdString();
    }
}

TEST_F(SearchCliTest, ExportNeverWritesIntoAFolderThatHoldsFiles) {
    dir.write("out/keep.txt", "mine");
    test::CliRun r = Cli({"export", "--to", "txt", dir.file("out")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("not empty")) << r.err.toStdString();
    EXPECT_EQ(QDir(dir.file("out")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"keep.txt"});
    // An empty folder is taken as made for the export.
    ASSERT_TRUE(QDir().mkpath(dir.file("empty")));
    EXPECT_EQ(Cli({"export", "--to", "txt", dir.file("empty")}).exitCode, 0);
    EXPECT_TRUE(QFile::exists(dir.file(U("empty/Работа/Проекты/note.txt"))));
    EXPECT_EQ(QDir(dir.path()).entryList({"*.partial*"}, QDir::AllEntries).size(), 0);
}

TEST_F(SearchCliTest, AnExportThatCannotFinishLeavesNoOutdir) {
    test::SmallTmpfs disk(256);
    if (!disk.mounted()) GTEST_SKIP() << disk.skipReason().toStdString();
    // Notes larger than the disk can hold.
    for (const QString& id : {kA, kB}) WriteNote(id, "{\\rtf1\\ansi " + QByteArray("many words ").repeated(20000) + "\\par}");
    test::CliRun r = Cli({"export", "--to", "txt", disk.file("out")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("cannot write")) << r.err.toStdString();
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
    // With room, the same export appears whole.
    test::CliRun ok = Cli({"export", "--to", "txt", dir.file("out")});
    EXPECT_EQ(ok.exitCode, 0) << ok.err.toStdString();
    EXPECT_GT(QFile(dir.file(U("out/Работа/note.txt"))).size(), 200000);
}

}  // namespace
}  // namespace korvel
