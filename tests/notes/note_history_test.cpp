// A note's history: which versions a save keeps, which thinning drops, and
// that a version is written whole or not at all.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "notes/note_history.h"
#include "platform/app_dir.h"
#include "platform/error.h"
#include "support/small_tmpfs.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

const QString kNote = "44444444444444444444444444444444";
const QDateTime kNow(QDate(2026, 3, 14), QTime(12, 0, 0));

QByteArray Settings(const char* first) {
    return QByteArray(first) + "\r\n" + kNote.toLatin1() + "\r\n8\r\n0\r\n16777215\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n";
}

NoteVersion V(const QDateTime& time, qint64 size = 10) {
    NoteVersion v;
    v.name = VersionFileName(time);
    v.time = time;
    v.size = size;
    return v;
}

TEST(NoteHistory, ThinningKeepsTheDayThenHourlyThenDailyThenNothing) {
    struct Case {
        const char* what;
        QList<qint64> agesMinutes;  // newest first
        QList<qint64> dropped;      // by age in minutes
    };
    const qint64 day = 24 * 60;
    // kNow is 12:00, so whole hours back are hour boundaries.
    const Case cases[] = {
        {"every version of the last day stays", {1, 2, 3, 60 * 23 + 59}, {}},
        {"one per hour (the newest) from a day to a week", {day + 10, day + 20, day + 50, day + 70}, {day + 20, day + 50}},
        {"one per day from a week to 90 days", {8 * day, 8 * day + 60, 9 * day}, {8 * day + 60}},
        {"nothing after 90 days", {89 * day, 90 * day, 200 * day}, {90 * day, 200 * day}},
        {"a version from the future (the clock went back) stays", {-30, 5}, {}},
    };
    for (const Case& c : cases) {
        QList<NoteVersion> versions;
        for (qint64 age : c.agesMinutes) versions << V(kNow.addSecs(-age * 60));
        QStringList expected;
        for (qint64 age : c.dropped) expected << VersionFileName(kNow.addSecs(-age * 60));
        EXPECT_EQ(VersionsToDrop(versions, kNow), expected) << c.what;
    }
}

TEST(NoteHistory, TheCapDropsTheOldestFirst) {
    const QList<NoteVersion> versions{V(kNow.addSecs(-60), 8), V(kNow.addSecs(-120), 8), V(kNow.addSecs(-180), 8),
                                      V(kNow.addSecs(-240), 8)};
    EXPECT_EQ(VersionsToDrop(versions, kNow, 20), (QStringList{versions[2].name, versions[3].name}));
    EXPECT_EQ(VersionsToDrop(versions, kNow, 32), QStringList{});
    EXPECT_EQ(VersionsToDrop(versions, kNow, 5), (QStringList{versions[0].name, versions[1].name, versions[2].name,
                                                              versions[3].name}));
}

TEST(NoteHistory, AVersionIsKeptEveryTenMinutesOrWhenAskedAndSealedStaysSealed) {
    test::TempProgramDir dir;
    dir.write("base/" + kNote + "/start.kvl", "one");
    dir.write("base/" + kNote + "/setup.kvl", Settings("unlock"));
    EXPECT_TRUE(KeepNoteVersion(kNote, kNow, KeepWhen::IfDue));
    dir.write("base/" + kNote + "/start.kvl", "two");
    EXPECT_FALSE(KeepNoteVersion(kNote, kNow.addSecs(9 * 60 + 59), KeepWhen::IfDue));
    EXPECT_TRUE(KeepNoteVersion(kNote, kNow.addSecs(9 * 60 + 59), KeepWhen::Always));
    EXPECT_TRUE(KeepNoteVersion(kNote, kNow.addSecs(20 * 60), KeepWhen::IfDue));
    // Twice in one second: both kept.
    dir.write("base/" + kNote + "/start.kvl", "three");
    EXPECT_TRUE(KeepNoteVersion(kNote, kNow.addSecs(20 * 60), KeepWhen::Always));

    const QList<NoteVersion> versions = NoteVersions(kNote);
    ASSERT_EQ(versions.size(), 4);
    EXPECT_EQ(versions[0].name, "20260314-122000-2.kvl");
    EXPECT_EQ(ReadVersionBytes(versions[0]), "three");
    EXPECT_EQ(ReadVersionBytes(versions[1]), "two");
    EXPECT_EQ(ReadVersionBytes(versions[3]), "one");
    EXPECT_EQ(versions[3].time, kNow);
    EXPECT_FALSE(versions[0].sealed);
    EXPECT_EQ(FindNoteVersion(kNote, "2026-03-14T12:00:00")->name, "20260314-120000.kvl");
    EXPECT_FALSE(FindNoteVersion(kNote, "2026-03-14T12:00:01"));

    // A protected note: the sealed bytes as they are, with the settings
    // that open them.
    dir.write("base/" + kNote + "/start.kvl", "SEALED\x01\x02");
    dir.write("base/" + kNote + "/setup.kvl", Settings("lock"));
    EXPECT_TRUE(KeepNoteVersion(kNote, kNow.addSecs(3600), KeepWhen::IfDue));
    const NoteVersion sealed = NoteVersions(kNote).first();
    EXPECT_TRUE(sealed.sealed);
    EXPECT_EQ(ReadVersionBytes(sealed), "SEALED\x01\x02");
    EXPECT_EQ(VersionSettingsLines(sealed).value(0), "lock");

    DropNoteHistory(kNote);
    EXPECT_TRUE(NoteVersions(kNote).isEmpty());
    EXPECT_EQ(dir.read("base/" + kNote + "/start.kvl"), "SEALED\x01\x02");
}

TEST(NoteHistory, AFullDiskKeepsNoHalfVersionAndTheOldOnes) {
    test::SmallTmpfs disk(128);
    if (!disk.mounted()) GTEST_SKIP() << disk.skipReason().toStdString();
    const QString before = AppDir();
    SetAppDir(disk.path());
    QDir().mkpath(disk.file("base/" + kNote));
    auto write = [&](const QString& relative, const QByteArray& bytes) {
        QFile f(disk.file(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    };
    write("base/" + kNote + "/start.kvl", "first");
    write("base/" + kNote + "/setup.kvl", Settings("unlock"));
    ASSERT_TRUE(KeepNoteVersion(kNote, kNow, KeepWhen::Always));
    write("base/" + kNote + "/start.kvl", QByteArray(40000, 'x'));
    disk.Fill(4096);
    EXPECT_THROW(KeepNoteVersion(kNote, kNow.addSecs(3600), KeepWhen::Always), Error);
    const QStringList left = QDir(disk.file("base/" + kNote + "/history")).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, QStringList{"20260314-120000.kvl"});
    EXPECT_EQ(ReadVersionBytes(NoteVersions(kNote).first()), "first");
    SetAppDir(before);
}

}  // namespace
}  // namespace korvel
