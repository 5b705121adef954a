// A deleted note's folder moving into deleted/: one rename where it can, a
// set-aside copy across file systems, and nothing lost on any failure.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <cerrno>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "catalogue/note_archiving.h"
#include "catalogue/trash.h"
#include "platform/app_dir.h"
#include "platform/error.h"
#include "support/small_tmpfs.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

QString Id(int n) { return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0')); }
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Every file under a folder with its bytes and every folder (ending in
// "/"), by relative path.
QMap<QString, QByteArray> Contents(const QString& folder) {
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(folder).relativeFilePath(path);
        if (QFileInfo(path).isDir()) {
            out.insert(relative + "/", {});
            continue;
        }
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        out.insert(relative, f.readAll());
    }
    return out;
}

QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Работа (Id 1) / Korvel (Id 2, icon 7, the second child).
class NoteArchivingTest : public ::testing::Test {
protected:
    void SetUp() override {
        work = tree.insert(tree.root(), 0, U("Работа"), 0, Id(1));
        tree.insert(*work, 0, U("Встречи"), 0, Id(3));
        korvel = tree.insert(*work, 1, "Korvel", 7, Id(2));
        dir.write("base/" + Id(2) + "/start.kvl", "text of the note");
        dir.write("base/" + Id(2) + "/setup.kvl", "unlock\r\n" + Id(2).toLatin1() + "\r\n");
        dir.write("base/" + Id(2) + "/pic1.jpg", "jpeg");
        dir.write("base/" + Id(2) + "/history/20260101-120000.kvl", "an old version");
        ASSERT_TRUE(QDir().mkpath(dir.file("base/" + Id(2) + "/empty")));
        before = Contents(dir.file("base/" + Id(2)));
    }
    void TearDown() override { SetArchiveStepHookForTests(nullptr); }

    QString Archive(const QString& name = QString()) const { return dir.file("deleted/" + (name.isEmpty() ? Id(2) + "_Korvel" : name)); }
    // The archive holds exactly what the note folder held, and origin.kvl.
    void ExpectWholeArchive(const QString& archive) const {
        QMap<QString, QByteArray> expected = before;
        QMap<QString, QByteArray> got = Contents(archive);
        ASSERT_TRUE(got.contains(kOriginFileName));
        got.remove(kOriginFileName);
        EXPECT_EQ(got, expected);
        const auto origin = ReadArchiveOrigin(archive + "/");
        ASSERT_TRUE(origin);
        EXPECT_EQ(origin->parentId, Id(1));
        EXPECT_EQ(origin->position, 1);
        EXPECT_EQ(origin->caption, "Korvel");
        EXPECT_EQ(origin->icon, 7);
        EXPECT_EQ(origin->captionPath, QStringList{U("Работа")});
    }

    test::TempProgramDir dir;
    CatalogueTree tree;
    CatalogueNode* work = nullptr;
    CatalogueNode* korvel = nullptr;
    QMap<QString, QByteArray> before;
    const QDateTime when{QDate(2026, 3, 14), QTime(10, 0)};
};

TEST_F(NoteArchivingTest, ARenameTakesTheWholeFolderWithItsPlace) {
    const QString archive = MoveNoteIntoArchive(*korvel, when);
    EXPECT_EQ(QDir::cleanPath(archive), Archive());
    EXPECT_FALSE(QFileInfo::exists(dir.file("base/" + Id(2))));
    ExpectWholeArchive(Archive());
    EXPECT_EQ(Entries(dir.file("base")), QStringList{});
    // The trash reads it back.
    const auto entry = FindTrashEntry(Id(2) + "_Korvel");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->deleted, when);
}

// The same note deleted again (restored in between, or by another copy): a
// name of its own, the first archive untouched.
TEST_F(NoteArchivingTest, AnArchiveOfTheSameNameIsNeverWrittenInto) {
    dir.write("deleted/" + Id(2) + "_Korvel/start.kvl", "the first deletion");
    dir.write("deleted/" + Id(2) + "_Korvel (2)/start.kvl", "the second deletion");
    const QString archive = MoveNoteIntoArchive(*korvel, when);
    EXPECT_EQ(QDir::cleanPath(archive), Archive(Id(2) + "_Korvel (3)"));
    ExpectWholeArchive(Archive(Id(2) + "_Korvel (3)"));
    EXPECT_EQ(dir.read("deleted/" + Id(2) + "_Korvel/start.kvl"), "the first deletion");
    EXPECT_EQ(Entries(Archive()), QStringList{"start.kvl"});
    EXPECT_EQ(dir.read("deleted/" + Id(2) + "_Korvel (2)/start.kvl"), "the second deletion");
}

// A file system that cannot make the caption's name: the NoteId alone, the
// caption kept in origin.kvl. One that refuses the rename for another
// reason: nothing moves.
TEST_F(NoteArchivingTest, ARefusedNameFallsBackToTheNoteIdAndOtherFailuresMoveNothing) {
    QStringList tried;
    SetArchiveStepHookForTests([&](ArchiveStep step, const QString& path) {
        if (step != ArchiveStep::RenameIntoArchive) return 0;
        tried << QFileInfo(path).fileName();
        return path.endsWith("Korvel") ? ENAMETOOLONG : 0;
    });
    EXPECT_EQ(QDir::cleanPath(MoveNoteIntoArchive(*korvel, when)), Archive(Id(2) + "_"));
    EXPECT_EQ(tried, (QStringList{Id(2) + "_Korvel", Id(2) + "_"}));
    ExpectWholeArchive(Archive(Id(2) + "_"));
    EXPECT_EQ(FindTrashEntry(Id(2) + "_")->caption, "Korvel");

    dir.write("base/" + Id(2) + "/start.kvl", "text of the note");
    dir.write("base/" + Id(2) + "/setup.kvl", "unlock\r\n");
    const QMap<QString, QByteArray> second = Contents(dir.file("base/" + Id(2)));
    SetArchiveStepHookForTests([](ArchiveStep, const QString&) { return EACCES; });
    EXPECT_THROW(MoveNoteIntoArchive(*korvel, when), Error);
    EXPECT_EQ(Contents(dir.file("base/" + Id(2))), second);
    EXPECT_EQ(Entries(dir.file("deleted")), QStringList{Id(2) + "_"});
}

// deleted/ on another file system: the folder is set aside, copied, then
// removed. What another copy writes into base/<NoteId> after the set-aside
// is a folder of its own and stays.
TEST_F(NoteArchivingTest, AcrossFileSystemsWhatIsWrittenAfterTheSetAsideStays) {
    SetArchiveStepHookForTests([&](ArchiveStep step, const QString& path) {
        if (step == ArchiveStep::RenameIntoArchive) return EXDEV;
        EXPECT_EQ(QFileInfo(path).fileName(), "." + Id(2) + ".korvel-deleting");
        EXPECT_FALSE(QFileInfo::exists(dir.file("base/" + Id(2))));
        dir.write("base/" + Id(2) + "/start.kvl", "B-PWRACE");
        return 0;
    });
    EXPECT_EQ(QDir::cleanPath(MoveNoteIntoArchive(*korvel, when)), Archive());
    ExpectWholeArchive(Archive());
    EXPECT_EQ(dir.read("base/" + Id(2) + "/start.kvl"), "B-PWRACE");
    EXPECT_EQ(Entries(dir.file("base")), QStringList{Id(2)});
}

// A copy that fails (here a FIFO, which is never read) puts the folder back
// and leaves no archive; when another copy made the folder again meanwhile,
// the set-aside folder stays beside it and the error names it.
TEST_F(NoteArchivingTest, AFailedCopyAcrossFileSystemsLosesNothing) {
    for (const bool remade : {false, true}) {
        SCOPED_TRACE(remade ? "the folder made again meanwhile" : "nobody wrote meanwhile");
        QDir(dir.file("base")).removeRecursively();
        QDir(dir.file("deleted")).removeRecursively();
        SetUp();
        ASSERT_EQ(::mkfifo(QFile::encodeName(dir.file("base/" + Id(2) + "/pipe")).constData(), 0600), 0);
        const QStringList names = Entries(dir.file("base/" + Id(2)));
        SetArchiveStepHookForTests([&](ArchiveStep step, const QString&) {
            if (step == ArchiveStep::RenameIntoArchive) return EXDEV;
            if (remade) dir.write("base/" + Id(2) + "/start.kvl", "B-PWRACE");
            return 0;
        });
        QString message;
        try {
            MoveNoteIntoArchive(*korvel, when);
        } catch (const Error& e) {
            message = e.message();
        }
        ASSERT_FALSE(message.isEmpty());
        EXPECT_TRUE(Entries(dir.file("deleted")).isEmpty());
        const QString aside = dir.file("base/." + Id(2) + ".korvel-deleting");
        if (remade) {
            EXPECT_TRUE(message.contains(".korvel-deleting")) << message.toStdString();
            EXPECT_EQ(dir.read("base/" + Id(2) + "/start.kvl"), "B-PWRACE");
            EXPECT_EQ(Entries(aside), names);
            EXPECT_EQ(dir.read("base/." + Id(2) + ".korvel-deleting/start.kvl"), "text of the note");
        } else {
            EXPECT_FALSE(QFileInfo::exists(aside));
            EXPECT_EQ(Entries(dir.file("base/" + Id(2))), names);
            EXPECT_EQ(dir.read("base/" + Id(2) + "/start.kvl"), "text of the note");
        }
    }
}

// A full disk: the rename needs no space, origin.kvl does; without it the
// folder goes back and nothing is deleted.
TEST_F(NoteArchivingTest, AFullDiskMovesTheFolderBack) {
    test::SmallTmpfs disk(256);
    if (!disk.mounted()) GTEST_SKIP() << disk.skipReason().toStdString();
    SetAppDir(disk.path());
    struct Back {
        QString dir;
        ~Back() { SetAppDir(dir); }
    } back{dir.path()};
    const QString folder = disk.file("base/" + Id(2));
    ASSERT_TRUE(QDir().mkpath(folder + "/history"));
    ASSERT_TRUE(QDir().mkpath(disk.file("deleted")));
    for (const char* name : {"start.kvl", "setup.kvl", "history/20260101-120000.kvl"}) {
        QFile f(folder + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("bytes of " + QByteArray(name));
    }
    const QMap<QString, QByteArray> held = Contents(folder);
    disk.Fill();
    EXPECT_THROW(MoveNoteIntoArchive(*korvel, when), Error);
    EXPECT_EQ(Contents(folder), held);
    EXPECT_TRUE(Entries(disk.file("deleted")).isEmpty());
}

// A real second file system in deleted/ (a tmpfs mounted there; root only):
// the set-aside copy, end to end.
TEST_F(NoteArchivingTest, ARealMountInDeletedTakesTheCopyPath) {
    ASSERT_TRUE(QDir().mkpath(dir.file("deleted")));
    if (::mount("tmpfs", QFile::encodeName(dir.file("deleted")).constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs on deleted/: " << std::strerror(errno);
    struct Unmount {
        QString path;
        ~Unmount() { ::umount2(QFile::encodeName(path).constData(), MNT_DETACH); }
    } unmount{dir.file("deleted")};
    EXPECT_EQ(QDir::cleanPath(MoveNoteIntoArchive(*korvel, when)), Archive());
    ExpectWholeArchive(Archive());
    EXPECT_TRUE(Entries(dir.file("base")).isEmpty());
}

}  // namespace
}  // namespace korvel
