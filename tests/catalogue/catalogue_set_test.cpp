// The catalogue's three files as one unit: a save cut short at any point
// reads back as the old set or the new one, never a mix; a load tells a
// whole set from one that gave only part of the tree.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "catalogue/catalogue_store.h"
#include "platform/atomic_file.h"
#include "platform/error.h"
#include "support/fifo.h"
#include "support/file_state.h"
#include "support/small_tmpfs.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

using test::Bytes;
using test::Names;
using test::Temporaries;

// "caption@depth id icon" for every node in absolute order.
QStringList Describe(const CatalogueTree& tree) {
    QStringList out;
    tree.forEach([&](const CatalogueNode& n) {
        out << QStringLiteral("%1@%2 %3 %4").arg(n.caption).arg(n.depth()).arg(n.noteId).arg(n.icon);
    });
    return out;
}

CatalogueTree OldTree() {
    CatalogueTree tree;
    CatalogueNode* work = tree.append(tree.root(), QString::fromUtf8("Работа"), 4, "0123456789abcdef0123456789abcdef");
    tree.append(*work, "Plans", 7, "00000000000000000000000000000001");
    tree.append(tree.root(), "Home", 1, "00000000000000000000000000000002");
    return tree;
}

// Differs from the old tree in every caption, NoteId and icon, and in
// length, so any mix of the two sets shows.
CatalogueTree NewTree(int extra = 0) {
    CatalogueTree tree;
    CatalogueNode* a = tree.append(tree.root(), QString::fromUtf8("Дом"), 11, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
    CatalogueNode* b = tree.append(*a, "Garden", 12, "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
    tree.append(*b, "Roses", 13, "cccccccccccccccccccccccccccccccc");
    tree.append(tree.root(), "Letters", 14, "dddddddddddddddddddddddddddddddd");
    for (int i = 0; i < extra; ++i)
        tree.append(tree.root(), QString::fromUtf8("Запись %1").arg(i), i % 50, QString("%1").arg(i, 32, 16, QChar('e')));
    return tree;
}

struct SetBytes {
    QByteArray ids, ims, tre;
    bool operator==(const SetBytes&) const = default;
};
void PrintTo(const SetBytes& s, std::ostream* os) {
    *os << "ids " << s.ids.toStdString() << " | ims " << s.ims.toStdString() << " | tre " << s.tre.toStdString();
}

SetBytes Encoded(const CatalogueTree& tree) {
    QStringList ids, icons;
    tree.forEach([&](const CatalogueNode& n) {
        ids << n.noteId;
        icons << QString::number(n.icon);
    });
    return {EncodeLines(ids), EncodeLines(icons), TreeText(tree)};
}

SetBytes OnDisk(const CatalogueFiles& files) { return {Bytes(files.ids), Bytes(files.ims), Bytes(files.tre)}; }

CatalogueLoad Load(CatalogueTree& tree, const CatalogueFiles& files) {
    return BuildCatalogue(tree, ReadCatalogueSnapshot(files));
}

// The set with its sidecar.
const QStringList kThreeFiles = {"test.ids", "test.ims", "test.sum", "test.tre"};

TEST(CatalogueSave, CutShortAtAnyPointReadsBackAsOneWholeSet) {
    struct KillPoint {
        const char* name;
        bool recordWritten;
        int renamesDone;  // of test.ids, test.ims, test.tre, test.sum, in that order
        bool newSet;      // the set a reader must find
    };
    const KillPoint points[] = {
        {"temporaries written, no record yet", false, 0, false},
        {"record written, no rename", true, 0, true},
        {"record written, test.ids renamed", true, 1, true},
        {"record written, test.ids and test.ims renamed", true, 2, true},
        {"record written, all three renamed", true, 3, true},
        {"record written, all four renamed", true, 4, true},
    };
    for (const KillPoint& p : points) {
        SCOPED_TRACE(p.name);
        test::TempProgramDir dir;
        const CatalogueFiles files = CatalogueFiles::In(dir.path());
        SaveCatalogue(OldTree(), files);
        const SetBytes old = OnDisk(files);
        const SetBytes fresh = Encoded(NewTree());

        // What SaveCatalogue does, stopped where a kill would stop it.
        const QByteArray sum = CatalogueSumText(fresh.tre, fresh.ids, fresh.ims, NewTree().count());
        const std::pair<QByteArray, QString> parts[] = {
            {fresh.ids, files.ids}, {fresh.ims, files.ims}, {fresh.tre, files.tre}, {sum, files.sum}};
        QStringList temps;
        QByteArray record = "korvel catalogue save\n";
        for (const auto& [bytes, target] : parts) {
            temps << PrepareAtomicWrite(target, bytes);
            record += QFile::encodeName(QFileInfo(temps.last()).fileName()) + '\t' +
                      QFile::encodeName(QFileInfo(target).fileName()) + '\n';
        }
        if (p.recordWritten) WriteFileAtomically(files.pending, record);
        for (int i = 0; i < p.renamesDone; ++i) CommitAtomicWrite(temps[i], parts[i].second);

        CatalogueTree tree;
        const CatalogueLoad load = Load(tree, files);
        EXPECT_TRUE(load.complete()) << load.damage.toStdString();
        EXPECT_TRUE(load.missingIdMessages.isEmpty());
        EXPECT_EQ(Describe(tree), Describe(p.newSet ? NewTree() : OldTree()));
        EXPECT_EQ(OnDisk(files), p.newSet ? fresh : old);
        EXPECT_FALSE(QFileInfo::exists(files.pending));
        // A finished save leaves nothing beside the files; temporaries without
        // a record are left for the clean-up of old temporaries.
        const QStringList left = Temporaries(dir.path());
        EXPECT_EQ(left.size(), p.recordWritten ? 0 : 4) << left.join(", ").toStdString();
        QStringList others = Names(dir.path());
        for (const QString& t : left) others.removeOne(t);
        EXPECT_EQ(others, kThreeFiles);
    }
}

TEST(CatalogueSave, RecordThatIsNotOursIsRemovedAndChangesNothing) {
    struct Case {
        const char* name;
        // The record's text, given the name of a real temporary of test.tre
        // holding another tree.
        std::function<QByteArray(const QByteArray& treTemp)> record;
    };
    const QByteArray header = "korvel catalogue save\n";
    const Case cases[] = {
        {"garbage", [](const QByteArray&) { return QByteArray("\x01\xff not a record\n\ttest.tre\n"); }},
        {"no header", [](const QByteArray& t) { return t + "\ttest.tre\n"; }},
        {"a whole line then a cut one", [&](const QByteArray& t) { return header + t + "\ttest.tre\n.test.ids.korv"; }},
        {"target outside the folder", [&](const QByteArray&) { return header + ".x.korvel-tmp-1\t../x\n"; }},
        {"temporary outside the folder", [&](const QByteArray&) { return header + "../.test.tre.korvel-tmp-1\ttest.tre\n"; }},
        {"a file that is no catalogue file", [&](const QByteArray&) { return header + ".setup.kvl.korvel-tmp-1\tsetup.kvl\n"; }},
        {"a temporary of another file", [&](const QByteArray& t) { return header + t + "\ttest.ids\n"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempProgramDir dir;
        const CatalogueFiles files = CatalogueFiles::In(dir.file("data/"));
        QDir().mkpath(dir.file("data"));
        SaveCatalogue(OldTree(), files);
        const SetBytes old = OnDisk(files);
        // Files such a record could move into place, were it followed.
        const QString treTemp = PrepareAtomicWrite(files.tre, Encoded(NewTree()).tre);
        ASSERT_TRUE(test::WriteRaw(dir.file("data/.x.korvel-tmp-1"), "x"));
        ASSERT_TRUE(test::WriteRaw(dir.file("data/.setup.kvl.korvel-tmp-1"), "setup"));
        ASSERT_TRUE(test::WriteRaw(dir.file(".test.tre.korvel-tmp-1"), "outside"));
        ASSERT_TRUE(test::WriteRaw(files.pending, c.record(QFile::encodeName(QFileInfo(treTemp).fileName()))));
        const QStringList before = Names(dir.file("data")), beforeAbove = Names(dir.path());

        CatalogueTree tree;
        const CatalogueLoad load = Load(tree, files);
        EXPECT_TRUE(load.complete()) << load.damage.toStdString();
        EXPECT_TRUE(load.notice.isEmpty()) << load.notice.toStdString();
        EXPECT_EQ(Describe(tree), Describe(OldTree()));
        EXPECT_EQ(OnDisk(files), old);
        EXPECT_FALSE(QFileInfo::exists(files.pending) || QFileInfo(files.pending).isSymLink());
        QStringList expected = before;
        expected.removeOne("test.commit");
        EXPECT_EQ(Names(dir.file("data")), expected);
        EXPECT_EQ(Names(dir.path()), beforeAbove);
        EXPECT_EQ(Bytes(dir.file(".test.tre.korvel-tmp-1")), "outside");
    }
}

// Something other than our small record in test.commit's place is damage:
// it is moved aside once, dated, and reads and saves go on as if it were
// not there; nothing of it or of the catalogue is lost.
TEST(CatalogueSave, ARecordThatIsNoRegularFileIsMovedAsideOnce) {
    struct Case {
        const char* name;
        std::function<bool(const QString& pending)> make;
        std::function<void(const QString& aside)> check;  // the thing moved aside is whole
    };
    const QByteArray bigRecord = "korvel catalogue save\n" + QByteArray(70 * 1024, 'x');
    const Case cases[] = {
        {"a folder holding a file",
         [](const QString& p) { return QDir().mkpath(p + "/inner") && test::WriteRaw(p + "/inner/kept", "kept"); },
         [](const QString& a) {
             EXPECT_TRUE(QFileInfo(a).isDir());
             EXPECT_EQ(Bytes(a + "/inner/kept"), "kept");
         }},
        {"a FIFO", [](const QString& p) { return test::MakeFifo(p); },
         [](const QString& a) {
             struct stat st {};
             EXPECT_TRUE(::lstat(QFile::encodeName(a).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
         }},
        {"a link to a file", [](const QString& p) { return test::WriteRaw(p + ".target", "target") && QFile::link(p + ".target", p); },
         [](const QString& a) {
             EXPECT_TRUE(QFileInfo(a).isSymLink());
             EXPECT_EQ(Bytes(a), "target");
         }},
        {"a link to nothing", [](const QString& p) { return QFile::link(p + ".nowhere", p); },
         [](const QString& a) { EXPECT_TRUE(QFileInfo(a).isSymLink()); }},
        {"a file far larger than any record", [&](const QString& p) { return test::WriteRaw(p, bigRecord); },
         [&](const QString& a) { EXPECT_EQ(Bytes(a), bigRecord); }},
        {"a sparse gigabyte", [](const QString& p) { return test::MakeSparse(p, qint64(1) << 30); },
         [](const QString& a) { EXPECT_EQ(QFileInfo(a).size(), qint64(1) << 30); }},
    };
    auto asideNames = [](const QString& folder) {
        return QDir(folder).entryList({"test.commit.damaged-*"}, QDir::AllEntries | QDir::System | QDir::Hidden, QDir::Name);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempProgramDir dir;
        const CatalogueFiles files = CatalogueFiles::In(dir.path());
        SaveCatalogue(OldTree(), files);
        const SetBytes old = OnDisk(files);
        ASSERT_TRUE(c.make(files.pending));

        // The read: the old set whole, the thing moved aside and named.
        CatalogueTree tree;
        const std::optional<CatalogueLoad> load =
            test::RunAtOnce<CatalogueLoad>([&] { return Load(tree, files); }, files.pending);
        ASSERT_TRUE(load.has_value()) << "the read did not end within 5 s";
        EXPECT_TRUE(load->complete()) << load->damage.toStdString();
        EXPECT_EQ(Describe(tree), Describe(OldTree()));
        EXPECT_EQ(OnDisk(files), old);
        QStringList aside = asideNames(dir.path());
        ASSERT_EQ(aside.size(), 1) << Names(dir.path()).join(", ").toStdString();
        EXPECT_TRUE(QRegularExpression("^test\\.commit\\.damaged-\\d{8}-\\d{6}$").match(aside[0]).hasMatch()) << aside[0].toStdString();
        EXPECT_TRUE(load->notice.contains(QDir::toNativeSeparators(files.pending))) << load->notice.toStdString();
        EXPECT_TRUE(load->notice.contains(aside[0])) << load->notice.toStdString();
        EXPECT_FALSE(QFileInfo::exists(files.pending) || QFileInfo(files.pending).isSymLink());
        c.check(dir.file(aside[0]));
        // Told once: the next read finds nothing in the way.
        CatalogueTree again;
        EXPECT_TRUE(Load(again, files).notice.isEmpty());

        // The same thing again before a save: the save goes through.
        ASSERT_TRUE(c.make(files.pending));
        const QString notice = SaveCatalogue(NewTree(), files);
        EXPECT_FALSE(notice.isEmpty());
        EXPECT_EQ(OnDisk(files), Encoded(NewTree()));
        EXPECT_FALSE(QFileInfo::exists(files.pending) || QFileInfo(files.pending).isSymLink());
        aside = asideNames(dir.path());
        EXPECT_EQ(aside.size(), 2) << Names(dir.path()).join(", ").toStdString();
        for (const QString& name : aside) c.check(dir.file(name));
        CatalogueTree saved;
        EXPECT_TRUE(Load(saved, files).complete());
        EXPECT_EQ(Describe(saved), Describe(NewTree()));
    }
}

// Catalogue files from outside are read within bounds: a line longer than
// any the program writes is damage at that line (the nodes before it stay),
// a file over the size limit is refused unread, and either way the files
// are kept as they are for the user.
TEST(CatalogueLimits, AnOverlongLineOrAnOversizedFileIsDamageAndReadNoFurther) {
    const QByteArray longLine(catalogue::kLineLimit + 1, 'x');
    const QByteArray atLimit(catalogue::kLineLimit, 'y');
    const QByteArray tre = "A\r\n\tB\r\nC\r\n", ids = "a1\r\nb2\r\nc3\r\n", ims = "1\r\n2\r\n3\r\n";
    const qint64 huge = qint64(1) << 30;
    struct Case {
        const char* name;
        QByteArray tre, ids, ims;
        const char* sparse;  // this file is instead a sparse gigabyte
        bool complete;
        QStringList loaded;  // "caption id icon"
        QString damageHas;
    };
    const QStringList whole = {"A a1 1", "B b2 2", "C c3 3"};
    const Case cases[] = {
        {"a line at the limit is whole", "A\r\n\t" + atLimit.left(catalogue::kLineLimit - 1) + "\r\nC\r\n", ids, ims, nullptr, true,
         {"A a1 1", QString(QString::fromLatin1(atLimit.left(catalogue::kLineLimit - 1))) + " b2 2", "C c3 3"}, {}},
        {"test.tre line 3 too long: A and B stay", "A\r\n\tB\r\n" + longLine + "\r\nD\r\n", ids + "d4\r\n", ims + "4\r\n",
         nullptr, false, {"A a1 1", "B b2 2"}, QString::fromUtf8("строка 3 файла test.tre длиннее 65536 знаков")},
        {"test.ids line 2 too long: no NoteIds", tre, "a1\r\n" + longLine + "\r\nc3\r\n", ims, nullptr, false,
         {"A  0", "B  0", "C  0"}, QString::fromUtf8("строка 2 файла test.ids")},
        {"test.ims line 1 too long: NoteIds kept", tre, ids, longLine + "\r\n2\r\n3\r\n", nullptr, false,
         {"A a1 0", "B b2 0", "C c3 0"}, QString::fromUtf8("строка 1 файла test.ims")},
        {"test.tre a sparse gigabyte", {}, ids, ims, "test.tre", false, {}, QString::fromUtf8("больше 16 МБ")},
        {"test.ids a sparse gigabyte", tre, {}, ims, "test.ids", false, {"A  0", "B  0", "C  0"}, QString::fromUtf8("больше 16 МБ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempProgramDir dir;
        const CatalogueFiles files = CatalogueFiles::In(dir.path());
        dir.write("test.tre", c.tre);
        dir.write("test.ids", c.ids);
        dir.write("test.ims", c.ims);
        if (c.sparse) {
            ASSERT_TRUE(test::MakeSparse(dir.file(c.sparse), huge));
        }
        // Each file as it was: the bytes, or a sparse file's size.
        auto state = [&] {
            QStringList out;
            for (const char* name : {"test.tre", "test.ids", "test.ims"})
                out << (c.sparse && QLatin1String(name) == QLatin1String(c.sparse) ? QString::number(QFileInfo(dir.file(name)).size())
                                                                                  : QString::fromLatin1(Bytes(dir.file(name)).toHex()));
            return out;
        };
        const QStringList before = state();

        CatalogueTree tree;
        const CatalogueLoad load = Load(tree, files);
        EXPECT_EQ(load.complete(), c.complete) << load.damage.toStdString();
        EXPECT_TRUE(load.damage.contains(c.damageHas)) << load.damage.toStdString();
        if (c.sparse) {
            EXPECT_TRUE(load.damage.contains(QDir::toNativeSeparators(dir.file(c.sparse)))) << load.damage.toStdString();
        }
        QStringList loaded;
        tree.forEach([&](const CatalogueNode& n) { loaded << QStringLiteral("%1 %2 %3").arg(n.caption, n.noteId).arg(n.icon); });
        EXPECT_EQ(loaded, c.loaded);
        if (c.complete) continue;

        // The copies kept for the user: a file too large to read gets a
        // second name instead, so the copy costs neither time nor room.
        const QStringList copies = KeepDamagedCopies(files, "20240102-030405");
        EXPECT_EQ(copies.size(), 3);
        for (const QString& copy : copies) {
            const QString original = copy.left(copy.indexOf(".damaged-"));
            struct stat a {}, b {};
            ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &a), 0);
            ASSERT_EQ(::stat(QFile::encodeName(original).constData(), &b), 0);
            EXPECT_EQ(a.st_size, b.st_size);
            if (c.sparse && original.endsWith(c.sparse)) {
                EXPECT_EQ(a.st_ino, b.st_ino) << copy.toStdString();
            } else {
                EXPECT_EQ(Bytes(copy), Bytes(original));
            }
        }
        EXPECT_EQ(state(), before);
    }
}

// What the program writes, it reads back: a caption too long for a line is
// cut to fit, and a tree too large for the files is not written at all.
TEST(CatalogueLimits, TheWriterStaysWithinWhatTheReaderTakes) {
    test::TempProgramDir dir;
    const CatalogueFiles files = CatalogueFiles::In(dir.path());
    CatalogueTree tree = OldTree();
    const QString longCaption(catalogue::kLineLimit + 500, QChar(0x416));  // "Ж", one byte in the code page
    tree.append(*tree.nodeAt(0), longCaption, 3, "00000000000000000000000000000003");
    SaveCatalogue(tree, files);
    CatalogueTree back;
    const CatalogueLoad load = Load(back, files);
    EXPECT_TRUE(load.complete()) << load.damage.toStdString();
    ASSERT_EQ(back.count(), tree.count());
    EXPECT_EQ(back.nodeAt(2)->caption, longCaption.left(catalogue::kLineLimit - 1));
    EXPECT_EQ(back.nodeAt(2)->noteId, "00000000000000000000000000000003");

    const SetBytes saved = OnDisk(files);
    CatalogueTree large;
    const QString caption(60000, QLatin1Char('z'));
    for (qint64 total = 0; total <= catalogue::kFileLimit; total += caption.size() + 2) large.append(large.root(), caption);
    try {
        SaveCatalogue(large, files);
        ADD_FAILURE() << "a tree file over the limit was written";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(files.tre))) << e.message().toStdString();
    }
    EXPECT_EQ(OnDisk(files), saved);
    EXPECT_EQ(Names(dir.path()), kThreeFiles);
}

TEST(CatalogueSave, FullDiskLeavesTheOldSetAndNoTrace) {
    // Room left on a 64 KiB tmpfs: none, the first temporary only, the
    // three files but not their sidecar, all four but not the record; the
    // file that did not fit.
    const long page = ::sysconf(_SC_PAGESIZE);
    const SetBytes fresh = Encoded(NewTree(150));
    auto pages = [&](const QByteArray& b) { return (b.size() + page - 1) / page; };
    const std::pair<qint64, QString> room[] = {
        {0, "test.ids"},
        {pages(fresh.ids) * page, "test.ims"},
        {(pages(fresh.ids) + pages(fresh.ims) + pages(fresh.tre)) * page, "test.sum"},
        {(pages(fresh.ids) + pages(fresh.ims) + pages(fresh.tre) + 1) * page, "test.commit"},
    };
    for (const auto& [free, notFitting] : room) {
        SCOPED_TRACE(notFitting.toStdString());
        test::SmallTmpfs disk;
        if (!disk.mounted()) GTEST_SKIP() << disk.skipReason().toStdString();
        const CatalogueFiles files = CatalogueFiles::In(disk.path());
        SaveCatalogue(OldTree(), files);
        const SetBytes old = OnDisk(files);
        ASSERT_NO_FATAL_FAILURE(disk.Fill(free));

        try {
            SaveCatalogue(NewTree(150), files);
            ADD_FAILURE() << "the save went through on a full disk";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8("диск заполнен"))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(disk.file(notFitting)))) << e.message().toStdString();
        }
        EXPECT_EQ(OnDisk(files), old);
        EXPECT_EQ(Names(disk.path()), QStringList{".filler"} + kThreeFiles);
        CatalogueTree tree;
        EXPECT_TRUE(Load(tree, files).complete());
        EXPECT_EQ(Describe(tree), Describe(OldTree()));
    }
}

TEST(BuildCatalogue, TellsAWholeSetFromOneThatGaveOnlyPart) {
    const QByteArray tre = "A\r\n\tB\r\nC\r\n";
    const QByteArray ids = "a1\r\nb2\r\nc3\r\n";
    const QByteArray ims = "1\r\n2\r\n3\r\n";
    const std::optional<QByteArray> none;
    struct Case {
        const char* name;
        std::optional<QByteArray> tre, ids, ims;  // none: the file is missing
        bool fifoTre = false;                     // a FIFO in place of test.tre
        bool complete;
        bool treError;
        QStringList loaded;  // "caption id icon"
    };
    const QStringList whole = {"A a1 1", "B b2 2", "C c3 3"};
    const Case cases[] = {
        {"complete set", tre, ids, ims, false, true, false, whole},
        {"bad level on line 3: the two nodes before it stay", "A\r\n\tB\r\n\t\t\tX\r\nC\r\n", "a1\r\nb2\r\nx\r\nc3\r\n",
         "1\r\n2\r\n9\r\n3\r\n", false, false, false, {"A a1 1", "B b2 2"}},
        {"test.ids missing", tre, none, ims, false, false, false, {"A  0", "B  0", "C  0"}},
        {"test.ids short", tre, "a1\r\nb2\r\n", ims, false, false, false, {"A a1 1", "B b2 2", "C  3"}},
        {"test.ids longer than the tree", tre, ids + "d4\r\n", ims, false, false, false, whole},
        {"test.ims missing: NoteIds kept", tre, ids, none, false, false, false, {"A a1 0", "B b2 0", "C c3 0"}},
        {"test.ims short", tre, ids, "1\r\n2\r\n", false, false, false, {"A a1 1", "B b2 2", "C c3 0"}},
        {"test.ims longer than the tree", tre, ids, ims + "4\r\n", false, false, false, whole},
        {"test.tre missing, test.ids there", none, ids, ims, false, false, true, {}},
        {"test.tre a FIFO", none, ids, ims, true, false, true, {}},
        {"all three missing: a first start", none, none, none, false, true, true, {}},
        {"empty tree, empty files", "", "", "", false, true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempProgramDir dir;
        const CatalogueFiles files = CatalogueFiles::In(dir.path());
        if (c.tre) dir.write("test.tre", *c.tre);
        if (c.ids) dir.write("test.ids", *c.ids);
        if (c.ims) dir.write("test.ims", *c.ims);
        if (c.fifoTre) {
            ASSERT_TRUE(test::MakeFifo(files.tre));
        }

        CatalogueTree tree;
        const std::optional<CatalogueLoad> load =
            test::RunAtOnce<CatalogueLoad>([&] { return Load(tree, files); }, files.tre);
        ASSERT_TRUE(load.has_value()) << "the read did not end within 5 s";
        EXPECT_EQ(load->complete(), c.complete) << load->damage.toStdString();
        EXPECT_EQ(!load->treError.isEmpty(), c.treError) << load->treError.toStdString();
        QStringList loaded;
        tree.forEach([&](const CatalogueNode& n) { loaded << QStringLiteral("%1 %2 %3").arg(n.caption, n.noteId).arg(n.icon); });
        EXPECT_EQ(loaded, c.loaded);
        EXPECT_EQ(tree.count(), c.loaded.size());
    }
}

// A sync tool delivers the files of a save one by one, each with the time
// it had where it was saved. Every mix of two saves of the same length is
// told by the sidecar: files older than it are a set still arriving; files
// newer than it may come with a sidecar still on its way (or from a program
// that writes none). Without a sidecar nothing is said.
TEST(CatalogueSidecar, EveryMixOfTwoSavesIsTold) {
    CatalogueTree first = OldTree();
    CatalogueTree second = OldTree();
    second.nodeAt(1)->noteId = "11111111111111111111111111111111";  // a node replaced
    second.nodeAt(1)->caption = "Letters";
    second.nodeAt(2)->icon = 9;
    const QDateTime firstTime = QDateTime::currentDateTime().addSecs(-600);
    const QDateTime secondTime = firstTime.addSecs(300);
    test::TempProgramDir a, b;
    SaveCatalogue(first, CatalogueFiles::In(a.path()));
    SaveCatalogue(second, CatalogueFiles::In(b.path()));
    const QStringList names = {"test.tre", "test.ids", "test.ims", "test.sum"};
    for (int mask = 0; mask < 32; ++mask) {
        // Bit i: file i from the second save; bit 4: no sidecar at all.
        const bool noSum = mask & 16;
        QString mix;
        test::TempProgramDir dir;
        for (int i = 0; i < 4; ++i) {
            const bool fromSecond = mask & (1 << i);
            mix += QString("%1:%2 ").arg(names[i], fromSecond ? "new" : "old");
            if (i == 3 && noSum) continue;
            dir.write(names[i], (fromSecond ? b : a).read(names[i]));
            ASSERT_TRUE(test::SetOwnMTime(dir.file(names[i]), fromSecond ? secondTime : firstTime));
        }
        SCOPED_TRACE((noSum ? "no sidecar, " : "") + mix.toStdString());
        const int files = mask & 7;
        const bool sumNew = mask & 8;
        // The three of one save agree with each other: whole, whatever the
        // sidecar (one still on its way, or left from the other save).
        const bool mixed = !noSum && files != (sumNew ? 7 : 0) && files != 0 && files != 7;
        CatalogueTree tree;
        const CatalogueLoad load = BuildCatalogue(tree, ReadCatalogueSnapshot(CatalogueFiles::In(dir.path())));
        EXPECT_EQ(load.mixedSet, mixed) << load.mixedText.toStdString();
        // With the old sidecar every file out of step is newer than it.
        EXPECT_EQ(load.sumMayBeComing, mixed && !sumNew);
        if (files == 0 || files == 7) EXPECT_TRUE(load.complete()) << load.damage.toStdString();
    }
}

TEST(KeepDamagedCopies, CopiesExactBytesAndKeepsTheFileTime) {
    test::TempProgramDir dir;
    const CatalogueFiles files = CatalogueFiles::In(dir.path());
    const QByteArray tre("A\r\n\t\tbroken\0\xff\r\n", 15);
    const QByteArray ids = "\xEF\xBB\xBF" "a1\r\n";
    dir.write("test.tre", tre);
    dir.write("test.ids", ids);
    const QDateTime treTime(QDate(2016, 3, 1), QTime(10, 20, 30, 400));
    const QDateTime idsTime(QDate(2019, 7, 2), QTime(1, 2, 3));
    ASSERT_TRUE(test::SetOwnMTime(files.tre, treTime));
    ASSERT_TRUE(test::SetOwnMTime(files.ids, idsTime));

    const QStringList copies = KeepDamagedCopies(files, "20240102-030405");
    EXPECT_EQ(copies, (QStringList{files.tre + ".damaged-20240102-030405", files.ids + ".damaged-20240102-030405"}));
    EXPECT_EQ(Bytes(files.tre + ".damaged-20240102-030405"), tre);
    EXPECT_EQ(Bytes(files.ids + ".damaged-20240102-030405"), ids);
    EXPECT_EQ(QFileInfo(files.tre + ".damaged-20240102-030405").lastModified(), treTime);
    EXPECT_EQ(QFileInfo(files.ids + ".damaged-20240102-030405").lastModified(), idsTime);
    EXPECT_EQ(Bytes(files.tre), tre);
    EXPECT_EQ(Names(dir.path()), (QStringList{"test.ids", "test.ids.damaged-20240102-030405", "test.tre",
                                              "test.tre.damaged-20240102-030405"}));
}

TEST(KeepDamagedCopies, FullDiskIsAnErrorAndLeavesTheFilesAsTheyWere) {
    test::SmallTmpfs disk;
    if (!disk.mounted()) GTEST_SKIP() << disk.skipReason().toStdString();
    const CatalogueFiles files = CatalogueFiles::In(disk.path());
    ASSERT_TRUE(test::WriteRaw(files.tre, "A\r\n\t\tB\r\n"));
    ASSERT_TRUE(test::WriteRaw(files.ids, "a1\r\nb2\r\n"));
    ASSERT_NO_FATAL_FAILURE(disk.Fill());
    EXPECT_THROW(KeepDamagedCopies(files, "x"), Error);
    EXPECT_EQ(Bytes(files.tre), "A\r\n\t\tB\r\n");
    EXPECT_EQ(Bytes(files.ids), "a1\r\nb2\r\n");
    EXPECT_EQ(Names(disk.path()), (QStringList{".filler", "test.ids", "test.tre"}));
}

}  // namespace
}  // namespace korvel
