// korvel-cli deleted and restore, run as a user would.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <utime.h>

#include "catalogue/archive.h"
#include "catalogue/place_record.h"
#include "catalogue/trash.h"
#include "platform/app_dir.h"
#include "platform/code_page.h"
#include "platform/instance_lock.h"
#include "support/cli_run.h"
#include "support/small_tmpfs.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }
QString Id(int n) { return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0')); }

// Every file under a folder with its bytes, by relative path.
QMap<QString, QByteArray> Files(const QString& folder) {
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(".filler")) continue;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        out.insert(QDir(folder).relativeFilePath(path), f.readAll());
    }
    return out;
}

// A data folder whose catalogue is Работа (0) / Дом (1) and whose trash holds
// Проекты (2, under Работа, at position 0, icon 7, protected) and an entry of
// the original program without origin.kvl (3).
void MakeFolder(const QString& root) {
    auto write = [&](const QString& relative, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(root + relative).path());
        QFile f(root + relative);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write("test.tre", CodePage::ansi().encode(U("Работа\r\n\tВстречи\r\nДом\r\n")));
    write("test.ids", (Id(0) + "\r\n" + Id(4) + "\r\n" + Id(1) + "\r\n").toLatin1());
    write("test.ims", "1\r\n2\r\n3\r\n");
    for (int i : {0, 1, 4}) write("base/" + Id(i) + "/start.kvl", "text");
    const QString projects = "deleted/" + Id(2) + U("_Проекты/");
    write(projects + "start.kvl", "sealed\x01\x02 bytes\r\n");
    write(projects + "setup.kvl", "lock\r\nverifier\r\n");
    write(projects + "remind.kvl", "reminder\r\n");
    write(projects + "history/20260101-120000.kvl", "an old sealed version");
    write(projects + "origin.kvl", (U("parent=") + Id(0) + U("\r\nposition=0\r\ncaption=Проекты\r\nicon=7\r\n"
                                                              "deleted=2026-03-14T10:00:00\r\npath=Работа\r\n")).toUtf8());
    write("deleted/" + Id(3) + U("_Старая/start.kvl"), "old");
    write("deleted/sync-conflicts/test.sync-conflict-20260101-000000-ABCDEFG.tre", "x");
}

class TrashCliTest : public ::testing::Test {
protected:
    void SetUp() override { MakeFolder(dir.path()); }
    test::CliRun Cli(const QStringList& args, const QString& folder = {}) {
        return test::RunCli(KORVEL_CLI, QStringList{"--dir", folder.isEmpty() ? dir.path() : folder} + args);
    }
    test::TempProgramDir dir;
};

TEST_F(TrashCliTest, DeletedListsTheEntriesButNotSyncCopies) {
    const QDateTime when(QDate(2020, 5, 1), QTime(8, 0));
    const utimbuf times{when.toSecsSinceEpoch(), when.toSecsSinceEpoch()};
    ASSERT_EQ(::utime(QFile::encodeName(dir.file("deleted/" + Id(3) + U("_Старая"))).constData(), &times), 0);
    const test::CliRun r = Cli({"deleted"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << r.out.toStdString();
    const qint64 size = QByteArray("sealed\x01\x02 bytes\r\n").size() + 16 + 10 + 21 + dir.read("deleted/" + Id(2) + U("_Проекты/origin.kvl")).size();
    EXPECT_EQ(lines[0], Id(2) + U("_Проекты\t") + Id(2) + U("\t2026-03-14T10:00:00\t") + QString::number(size) +
                            U("\tprotected\tПроекты\tРабота"));
    EXPECT_EQ(lines[1], Id(3) + U("_Старая\t") + Id(3) + U("\t2020-05-01T08:00:00\t3\tclear\tСтарая\t"));
}

TEST_F(TrashCliTest, RestorePutsTheNoteBackByteForByteAndNeverTwice) {
    const QMap<QString, QByteArray> archived = Files(dir.file("deleted/" + Id(2) + U("_Проекты")));
    const test::CliRun r = Cli({"restore", Id(2) + U("_Проекты")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, Id(2) + U("\tПроекты\n"));
    QMap<QString, QByteArray> expected = archived;
    expected.remove("origin.kvl");
    // The versions the entry held inside join the note's history beside base/.
    const QByteArray version = expected.take("history/20260101-120000.kvl");
    // Its place record came with it: a kill before the catalogue write would
    // have brought it back here.
    expected.insert("node.kvl", EncodePlaceRecord({Id(2), U("Проекты"), Id(0), "", 0, 7}));
    EXPECT_EQ(Files(dir.file("base/" + Id(2))), expected);  // sealed and reminder as they were
    EXPECT_EQ(Files(dir.file("history/" + Id(2))), (QMap<QString, QByteArray>{{"20260101-120000.kvl", version}}));
    EXPECT_FALSE(QFileInfo::exists(dir.file("deleted/" + Id(2) + U("_Проекты"))));
    const test::CliRun tree = Cli({"tree", "--format", "tsv"});
    EXPECT_EQ(tree.out, U("0\t0\t1\t") + Id(0) + U("\tРабота\n1\t1\t7\t") + Id(2) + U("\tПроекты\n2\t1\t2\t") + Id(4) +
                            U("\tВстречи\n3\t0\t3\t") + Id(1) + U("\tДом\n"));

    // The original program's entry: the top level, the caption of its name.
    ASSERT_EQ(Cli({"restore", Id(3) + U("_Старая")}).exitCode, 0);
    EXPECT_TRUE(Cli({"tree"}).out.endsWith(U("Дом\nСтарая\n")));

    // A copy of a note that is back already is never restored over it.
    QDir().mkpath(dir.file("deleted/" + Id(2) + "_again"));
    dir.write("deleted/" + Id(2) + "_again/start.kvl", "other");
    const test::CliRun again = Cli({"restore", Id(2) + "_again"});
    EXPECT_EQ(again.exitCode, 2);
    EXPECT_TRUE(again.err.contains("is in the catalogue already")) << again.err.toStdString();
    EXPECT_EQ(Files(dir.file("base/" + Id(2))), expected);
    EXPECT_EQ(dir.read("deleted/" + Id(2) + "_again/start.kvl"), "other");

    EXPECT_EQ(Cli({"restore", "nothing-like-this"}).exitCode, 2);
    EXPECT_EQ(Cli({"restore", "../base"}).exitCode, 2);
    EXPECT_EQ(Cli({"restore"}).exitCode, 1);
}

TEST_F(TrashCliTest, WithChildrenRestoresTheSubtreeInItsOldOrder) {
    // Проекты's children were deleted before it: Korvel (position 0), then
    // Отчёт (position 0 once Korvel was gone).
    auto child = [&](int id, const char* caption, const char* when) {
        const QString folder = "deleted/" + Id(id) + "_" + U(caption) + "/";
        dir.write(folder + "start.kvl", caption);
        dir.write(folder + "origin.kvl", (U("parent=") + Id(2) + U("\r\nposition=0\r\ncaption=") + U(caption) +
                                          U("\r\nicon=0\r\ndeleted=") + U(when) + U("\r\n")).toUtf8());
    };
    child(5, "Korvel", "2026-03-14T09:00:00");
    child(6, "Отчёт", "2026-03-14T09:30:00");
    const test::CliRun r = Cli({"restore", Id(2) + U("_Проекты"), "--with-children"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(Cli({"tree"}).out, U("Работа\n  Проекты\n    Korvel\n    Отчёт\n  Встречи\nДом\n"));
}

// ENTRY may be the NoteId of exactly one entry; one the trash holds twice is
// refused with the names to choose from, and nothing changes.
TEST_F(TrashCliTest, RestoreTakesTheNoteIdOfOneEntryOnly) {
    dir.write("deleted/" + Id(3) + "_Newer/start.kvl", "newer");
    const QMap<QString, QByteArray> before = Files(dir.path());
    const test::CliRun twice = Cli({"restore", Id(3)});
    EXPECT_EQ(twice.exitCode, 2);
    EXPECT_TRUE(twice.err.contains(Id(3) + U("_Старая")) && twice.err.contains(Id(3) + "_Newer")) << twice.err.toStdString();
    QMap<QString, QByteArray> after = Files(dir.path());
    for (const QString& key : after.keys())
        if (!before.contains(key) && key.contains("lock")) after.remove(key);
    EXPECT_EQ(after, before);

    const test::CliRun r = Cli({"restore", Id(2)});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, Id(2) + U("\tПроекты\n"));
    EXPECT_EQ(Cli({"tree"}).out, U("Работа\n  Проекты\n  Встречи\nДом\n"));
    EXPECT_EQ(dir.read("base/" + Id(2) + "/start.kvl"), "sealed\x01\x02 bytes\r\n");

    // None of that NoteId, and no NoteId at all.
    EXPECT_EQ(Cli({"restore", Id(9)}).exitCode, 2);
    EXPECT_EQ(Cli({"restore", Id(2)}).exitCode, 2);
}

// --under NOTE puts the note there as its last child, whatever its
// description says; a NOTE the catalogue lacks changes nothing.
TEST_F(TrashCliTest, RestoreUnderAnotherNote) {
    EXPECT_EQ(Cli({"restore", Id(2), "--under", Id(9)}).exitCode, 2);
    EXPECT_TRUE(QFileInfo::exists(dir.file("deleted/" + Id(2) + U("_Проекты/origin.kvl"))));
    const test::CliRun r = Cli({"restore", Id(2), "--under", Id(1)});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(Cli({"tree"}).out, U("Работа\n  Встречи\nДом\n  Проекты\n"));
}

TEST_F(TrashCliTest, RestoreRefusesWhileTheWindowProgramRuns) {
    InstanceLock running(dir.path());
    ASSERT_TRUE(running.TryClaim());
    const QMap<QString, QByteArray> before = Files(dir.path());
    const test::CliRun r = Cli({"restore", Id(2) + U("_Проекты")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("close it first")) << r.err.toStdString();
    QMap<QString, QByteArray> after = Files(dir.path());
    for (auto* files : {&after})
        for (const QString& key : files->keys())
            if (key.contains("korvel") && key.endsWith(".lock")) files->remove(key);
    EXPECT_EQ(after.keys().filter("base/").size(), before.keys().filter("base/").size());
    EXPECT_TRUE(QFileInfo::exists(dir.file("deleted/" + Id(2) + U("_Проекты/origin.kvl"))));
}

// The catalogue cannot be written on a full disk: the note goes back into
// the trash and the catalogue stays as it was.
TEST_F(TrashCliTest, AFullDiskLeavesEverythingAsItWas) {
    test::SmallTmpfs disk(256);
    if (!disk.mounted()) GTEST_SKIP() << disk.skipReason().toStdString();
    MakeFolder(disk.path());
    const QMap<QString, QByteArray> before = Files(disk.path());
    disk.Fill();
    const test::CliRun r = Cli({"restore", Id(2) + U("_Проекты")}, disk.path());
    EXPECT_EQ(r.exitCode, 2) << r.out.toStdString();
    QMap<QString, QByteArray> after = Files(disk.path());
    // The lock file the command took is its own.
    for (const QString& key : after.keys())
        if (!before.contains(key) && key.contains("lock")) after.remove(key);
    EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace korvel
