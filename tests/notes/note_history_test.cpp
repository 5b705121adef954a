// A note's history: which versions a save keeps, which thinning drops, that
// a version is written whole or not at all, and that the versions live in
// history/<NoteId>/, never inside the note folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <stdexcept>

#include "catalogue/catalogue_tree.h"
#include "notes/note_conflict.h"
#include "notes/note_files.h"
#include "notes/note_history.h"
#include "platform/app_dir.h"
#include "platform/error.h"
#include "protection/note_cipher.h"
#include "support/file_state.h"
#include "support/small_tmpfs.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

// The one note id most tests here share. It names both the note folder base/<id>/ and the version
// folder history/<id>/, and Settings writes it as the second settings line, so all three must stay
// the same string.
const QString kNote = "44444444444444444444444444444444";
// Given without a zone, so it is local time, and the version names follow it: 12:00:00 on this day
// becomes 20260314-120000.kvl. The expected names further down are written out from this value, so
// changing it means changing them too.
const QDateTime kNow(QDate(2026, 3, 14), QTime(12, 0, 0));

// Gives the eleven settings lines of a note, each ended by CRLF. Only the first varies: "unlock"
// for a clear note, "lock" for a protected one, which is what makes a kept version sealed and
// gives it a settings file of its own.
QByteArray Settings(const char* first) {
    return QByteArray(first) + "\r\n" + kNote.toLatin1() + "\r\n8\r\n0\r\n16777215\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n";
}

// Builds a version from its time and size alone, with no file behind it, which is enough because
// VersionsToDrop is handed a list and a moment. The name must come from VersionFileName, as the
// drop list is compared by name.
NoteVersion V(const QDateTime& time, qint64 size = 10) {
    NoteVersion v;
    v.name = VersionFileName(time);
    v.time = time;
    v.size = size;
    return v;
}

TEST(NoteHistory, ThinningKeepsTheDayThenHourlyThenDailyThenNothing) {
    // Ages count back from kNow in minutes. In the hourly case day + 10, day + 20 and day + 50 are
    // 11:50, 11:40 and 11:10 of the day before, one clock hour of which 11:50 stays; day + 70 is
    // 10:50, alone in its hour, so it stays too. The 90-day limit is exclusive: a version of
    // exactly 90 days is dropped, one of 89 days is not.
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
        // A negative age turns into a time after kNow: -30 gives 12:30, the version from the
        // future.
        for (qint64 age : c.agesMinutes) versions << V(kNow.addSecs(-age * 60));
        QStringList expected;
        // The drop list is compared in order as well as in content, so the dropped ages must be
        // listed newest first, like the versions.
        for (qint64 age : c.dropped) expected << VersionFileName(kNow.addSecs(-age * 60));
        EXPECT_EQ(VersionsToDrop(versions, kNow), expected) << c.what;
    }
}

TEST(NoteHistory, TheCapDropsTheOldestFirst) {
    // Four versions of 8 bytes, all within the last day, so age drops none of them and only the
    // cap passed as third argument decides.
    const QList<NoteVersion> versions{V(kNow.addSecs(-60), 8), V(kNow.addSecs(-120), 8), V(kNow.addSecs(-180), 8),
                                      V(kNow.addSecs(-240), 8)};
    // Counted from the newest: 8 and 16 bytes fit into 20, the third version would make 24, so it
    // and the older one go.
    EXPECT_EQ(VersionsToDrop(versions, kNow, 20), (QStringList{versions[2].name, versions[3].name}));
    // A total equal to the cap still fits: 4 * 8 = 32.
    EXPECT_EQ(VersionsToDrop(versions, kNow, 32), QStringList{});
    // The newest version gets no exception: with 8 bytes against a cap of 5, nothing is left. This
    // is why a text over the real cap is not written in the first place.
    EXPECT_EQ(VersionsToDrop(versions, kNow, 5), (QStringList{versions[0].name, versions[1].name, versions[2].name,
                                                              versions[3].name}));
}

TEST(NoteHistory, AVersionIsKeptEveryTenMinutesOrWhenAskedAndSealedStaysSealed) {
    test::TempProgramDir dir;
    dir.write("base/" + kNote + "/start.kvl", "one");
    dir.write("base/" + kNote + "/setup.kvl", Settings("unlock"));
    // With no earlier version, the first save is due at once.
    EXPECT_TRUE(KeepNoteVersion(kNote, kNow, KeepWhen::IfDue));
    dir.write("base/" + kNote + "/start.kvl", "two");
    // One second short of ten minutes since the version of 12:00:00, so nothing is due, although
    // the text has changed. The next line keeps a version at the very same moment because Always
    // skips the interval.
    EXPECT_FALSE(KeepNoteVersion(kNote, kNow.addSecs(9 * 60 + 59), KeepWhen::IfDue));
    EXPECT_TRUE(KeepNoteVersion(kNote, kNow.addSecs(9 * 60 + 59), KeepWhen::Always));
    // The interval runs from the latest version however it was kept: from 12:09:59 to 12:20:00 is
    // 10 minutes and 1 second, so this one is due. The text is still "two", so the same text is
    // kept a second time.
    EXPECT_TRUE(KeepNoteVersion(kNote, kNow.addSecs(20 * 60), KeepWhen::IfDue));
    // Twice in one second: both kept.
    dir.write("base/" + kNote + "/start.kvl", "three");
    EXPECT_TRUE(KeepNoteVersion(kNote, kNow.addSecs(20 * 60), KeepWhen::Always));

    // Newest first: "three" and "two" of 12:20:00, "two" of 12:09:59, "one" of 12:00:00. Within
    // one second the higher suffix counts as the newer, which puts the -2 file ahead of the plain
    // name.
    const QList<NoteVersion> versions = NoteVersions(kNote);
    ASSERT_EQ(versions.size(), 4);
    EXPECT_EQ(versions[0].name, "20260314-122000-2.kvl");
    EXPECT_EQ(ReadVersionBytes(versions[0]), "three");
    EXPECT_EQ(ReadVersionBytes(versions[1]), "two");
    EXPECT_EQ(ReadVersionBytes(versions[3]), "one");
    EXPECT_EQ(versions[3].time, kNow);
    EXPECT_FALSE(versions[0].sealed);
    // A version is looked up by its time to the second. The lookup is exact and does not fall back
    // to the nearest one: a second later finds nothing.
    EXPECT_EQ(FindNoteVersion(kNote, "2026-03-14T12:00:00")->name, "20260314-120000.kvl");
    EXPECT_FALSE(FindNoteVersion(kNote, "2026-03-14T12:00:01"));

    // A protected note: the sealed bytes as they are, with the settings
    // that open them.
    dir.write("base/" + kNote + "/start.kvl", "SEALED\x01\x02");
    dir.write("base/" + kNote + "/setup.kvl", Settings("lock"));
    // 13:00 is forty minutes after the last version, so the save is due without being forced.
    EXPECT_TRUE(KeepNoteVersion(kNote, kNow.addSecs(3600), KeepWhen::IfDue));
    const NoteVersion sealed = NoteVersions(kNote).first();
    EXPECT_TRUE(sealed.sealed);
    EXPECT_EQ(ReadVersionBytes(sealed), "SEALED\x01\x02");
    // The settings are kept with the sealed text, so the version can be opened by the settings it
    // was sealed under, whatever the note's own settings become later.
    EXPECT_EQ(VersionSettingsLines(sealed).value(0), "lock");

    // Beside base/, keyed by NoteId; the note folder holds its own files only.
    EXPECT_EQ(HistoryFolder(kNote), dir.file("history/" + kNote + "/"));
    // Five versions make five .kvl files; the sealed one adds its .setup file, the sixth. Clear
    // versions have none.
    EXPECT_EQ(test::Names(dir.file("history/" + kNote)).size(), 6);
    EXPECT_EQ(test::Names(dir.file("base/" + kNote)), (QStringList{"setup.kvl", "start.kvl"}));

    // Dropping the last note's versions also removes history/ itself once it is empty, while the
    // note's own files stay as they are.
    DropNoteHistory(kNote);
    EXPECT_TRUE(NoteVersions(kNote).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.file("history")));
    EXPECT_EQ(dir.read("base/" + kNote + "/start.kvl"), "SEALED\x01\x02");
}

TEST(NoteHistory, AFullDiskKeepsNoHalfVersionAndTheOldOnes) {
    // Needs a small file system that can really run full. Where it cannot be mounted the test is
    // skipped, not failed.
    test::SmallTmpfs disk(128);
    if (!disk.mounted()) GTEST_SKIP() << disk.skipReason().toStdString();
    // The program folder is global to the process, so the old one is kept here and put back at the
    // end for the tests that run after this one.
    const QString before = AppDir();
    SetAppDir(disk.path());
    QDir().mkpath(disk.file("base/" + kNote));
    // The lambda returns nothing because gtest's fatal assertions can only stand in a function
    // that returns void.
    auto write = [&](const QString& relative, const QByteArray& bytes) {
        QFile f(disk.file(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    };
    write("base/" + kNote + "/start.kvl", "first");
    write("base/" + kNote + "/setup.kvl", Settings("unlock"));
    ASSERT_TRUE(KeepNoteVersion(kNote, kNow, KeepWhen::Always));
    // The long text has to be on the disk before the disk is filled: it is the copy into history/
    // that must run out of room, not the note itself.
    write("base/" + kNote + "/start.kvl", QByteArray(40000, 'x'));
    disk.Fill(4096);
    EXPECT_THROW(KeepNoteVersion(kNote, kNow.addSecs(3600), KeepWhen::Always), Error);
    // The failed save leaves neither a partial version nor a temporary file under any name, in the
    // version folder or in the note folder, and the earlier version still reads whole.
    EXPECT_EQ(test::Names(disk.file("history/" + kNote)), QStringList{"20260314-120000.kvl"});
    EXPECT_EQ(test::Names(disk.file("base/" + kNote)), (QStringList{"setup.kvl", "start.kvl"}));
    EXPECT_EQ(ReadVersionBytes(NoteVersions(kNote).first()), "first");
    SetAppDir(before);
}

// ---------------------------------------------------------------- the place

// A text over the cap would be the first version thinning drops: it is
// never written, and no folder is made for it.
TEST(NoteHistory, AVersionOverTheCapIsNeverWrittenNorAFolderMade) {
    // A sealed version is measured together with its settings. With the text 8 bytes under the
    // cap, the first two settings lines alone, 6 and 34 bytes, carry it over. The clear note has
    // to go over by its text.
    struct Case {
        const char* what;
        qint64 textBytes;
        const char* settingsFirstLine;
    };
    const Case cases[] = {
        {"a clear text one byte over", history::kCapBytes + 1, "unlock"},
        {"a sealed text under it, with its settings over it", history::kCapBytes - 8, "lock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Always skips the ten-minute wait but not the cap, so both ways of asking must refuse.
        for (KeepWhen when : {KeepWhen::IfDue, KeepWhen::Always}) {
            test::TempProgramDir dir;
            dir.write("base/" + kNote + "/setup.kvl", Settings(c.settingsFirstLine));
            ASSERT_TRUE(test::MakeSparse(dir.file("base/" + kNote + "/start.kvl"), c.textBytes));
            EXPECT_FALSE(KeepNoteVersion(kNote, kNow, when));
            EXPECT_FALSE(QFileInfo::exists(dir.file("history")));
            EXPECT_EQ(test::Names(dir.file("base/" + kNote)), (QStringList{"setup.kvl", "start.kvl"}));
            // The versions kept before stay.
            dir.write("history/" + kNote + "/20260314-110000.kvl", "small");
            // The kept version is an hour older than kNow, so IfDue would find a new one due; the
            // size is the only reason left to refuse. Refusing must not thin the small version
            // away either.
            EXPECT_FALSE(KeepNoteVersion(kNote, kNow, when));
            EXPECT_EQ(test::Names(dir.file("history/" + kNote)), QStringList{"20260314-110000.kvl"});
        }
    }
}

TEST(NoteHistory, AHistoryThinnedToNothingLeavesNoFolderInEitherPlace) {
    test::TempProgramDir dir;
    dir.write("base/" + kNote + "/start.kvl", "text");
    // Both versions are more than 90 days older than kNow, one in each place. Thinning has to
    // clear both places and then take away the emptied folders, history/ included.
    dir.write("history/" + kNote + "/20250101-100000.kvl", "too old");
    dir.write("base/" + kNote + "/history/20250102-100000.kvl", "too old as well");
    ThinNoteHistory(kNote, kNow);
    EXPECT_FALSE(QFileInfo::exists(dir.file("history")));
    EXPECT_EQ(test::Names(dir.file("base/" + kNote)), QStringList{"start.kvl"});
}

// ---------------------------------------------------------------- versions of earlier builds

// Both places as "name=bytes" lines: the new one, then the old one.
QStringList Listing(const test::TempProgramDir& dir) {
    // A file is listed under the first part of its path, so one left in the old place shows as
    // "base:" and can match no expected line. In these lists "-2.kvl" stands before ".kvl" because
    // '-' sorts before '.'.
    QStringList out;
    for (const QString& folder : {"history/" + kNote + "/", "base/" + kNote + "/history/"})
        for (const QString& name : test::Names(dir.file(folder)))
            out << folder.left(folder.indexOf('/')) + ":" + name + "=" + QString::fromLatin1(dir.read(folder + name));
    return out;
}

// Every version with its settings, wherever it is, and every settings file:
// what a move cut short anywhere must still hold.
QStringList Texts(const test::TempProgramDir& dir, const QString& suffix) {
    QStringList out;
    for (const QString& folder : {"history/" + kNote + "/", "base/" + kNote + "/history/"})
        for (const QString& name : test::Names(dir.file(folder)))
            if (name.endsWith(suffix)) out << QString::fromLatin1(dir.read(folder + name));
    // Sorted and without names or places, so the result stays equal while a move carries files
    // across and renames them; a lost, doubled or altered file changes it. The suffix ".kvl" does
    // not take in ".kvl.setup", so texts and settings are compared apart.
    out.sort();
    return out;
}

// A before entry is split at its first ':' and then at its first '=', so a file name here may hold
// neither. The after lines must stand in the order Listing gives them.
struct OldFolderCase {
    const char* what;
    QStringList before;  // "old:" or "history:" + name=bytes; "old:" alone for an empty old folder
    QStringList after;   // the listing after the move
};

// The killed-move test picks cases 0, 1 and 4 by index, so a new case belongs at the end. In the
// second case the plain name and -2 are both taken for 2 March, so the old text becomes -3 and its
// settings take the same -3: a pair must never be split between two numbers.
const OldFolderCase kOldFolderCases[] = {
    {"the old place alone goes in one rename, a sealed version with its settings",
     {"old:20260301-100000.kvl=a", "old:20260302-100000.kvl=b sealed", "old:20260302-100000.kvl.setup=lock b"},
     {"history:20260301-100000.kvl=a", "history:20260302-100000.kvl=b sealed", "history:20260302-100000.kvl.setup=lock b"}},
    {"a name taken in the new place: the next free one of the same second, settings with the text",
     {"old:20260301-100000.kvl=old a", "old:20260302-100000.kvl=old b", "old:20260302-100000.kvl.setup=lock old b",
      "old:20260303-100000.kvl=c", "history:20260301-100000.kvl=new a", "history:20260302-100000.kvl=new b",
      "history:20260302-100000-2.kvl=new b2"},
     {"history:20260301-100000-2.kvl=old a", "history:20260301-100000.kvl=new a", "history:20260302-100000-2.kvl=new b2",
      "history:20260302-100000-3.kvl=old b", "history:20260302-100000-3.kvl.setup=lock old b",
      "history:20260302-100000.kvl=new b", "history:20260303-100000.kvl=c"}},
    {"settings a move cut short sent ahead: the text follows them",
     {"old:20260301-100000.kvl=sealed a", "history:20260301-100000.kvl=other",
      "history:20260301-100000-2.kvl.setup=lock a"},
     {"history:20260301-100000-2.kvl=sealed a", "history:20260301-100000-2.kvl.setup=lock a",
      "history:20260301-100000.kvl=other"}},
    {"an empty old folder goes and nothing is made", {"old:"}, {}},
    {"a file that is no version comes along, under a free name",
     {"old:notes.txt=x", "history:notes.txt=y"}, {"history:moved-2-notes.txt=x", "history:notes.txt=y"}},
};

void MakeFolders(const test::TempProgramDir& dir, const QStringList& files) {
    // The note folder always has its start.kvl, so a test can tell whether the move took the
    // history folder alone and left the note's own file.
    dir.write("base/" + kNote + "/start.kvl", "text");
    for (const QString& file : files) {
        const QString place = file.section(':', 0, 0) == "old" ? "base/" + kNote + "/history/" : "history/" + kNote + "/";
        const QString rest = file.section(':', 1);
        // "old:" with nothing after it makes the folder only; writing a file would defeat the case
        // of an empty old folder.
        if (rest.isEmpty()) {
            QDir().mkpath(dir.file(place));
            continue;
        }
        dir.write(place + rest.section('=', 0, 0), rest.section('=', 1).toLatin1());
    }
}

TEST(NoteHistory, VersionsOfAnEarlierBuildMoveOutOfTheNoteFolder) {
    for (const OldFolderCase& c : kOldFolderCases) {
        SCOPED_TRACE(c.what);
        test::TempProgramDir dir;
        MakeFolders(dir, c.before);
        // The old folder counts even when it is empty, since it too has to leave the note folder.
        EXPECT_TRUE(HasOldHistory(kNote));
        const HistoryMove moved = MoveOldHistory(kNote);
        // left reports that something stayed behind in the old place; in these cases everything
        // can be moved.
        EXPECT_FALSE(moved.left);
        EXPECT_EQ(Listing(dir), c.after);
        EXPECT_EQ(test::Names(dir.file("base/" + kNote)), QStringList{"start.kvl"});
        EXPECT_FALSE(HasOldHistory(kNote));
        if (c.after.isEmpty()) EXPECT_FALSE(QFileInfo::exists(dir.file("history")));
        // Done once: a second move finds nothing.
        EXPECT_EQ(MoveOldHistory(kNote).moved, 0);
        EXPECT_EQ(Listing(dir), c.after);
    }
}

// A kill before any one rename of a move: every version is in one of the
// two places, and the next move ends where an uncut one does.
TEST(NoteHistory, AMoveKilledAtAnyRenameIsFinishedByTheNextOne) {
    for (const OldFolderCase& c : {kOldFolderCases[0], kOldFolderCases[1], kOldFolderCases[4]}) {
        // Each round builds the folders afresh and kills the move one rename later than the round
        // before. Once killAt is past the last rename the hook no longer throws, the move runs
        // through, and that round ends the loop.
        bool finished = false;
        for (int killAt = 1; !finished; ++killAt) {
            SCOPED_TRACE(std::string(c.what) + ", killed before rename " + std::to_string(killAt));
            // Stops the loop if the move never completes; the cases need far fewer renames than
            // this.
            ASSERT_LT(killAt, 50);
            test::TempProgramDir dir;
            MakeFolders(dir, c.before);
            // Taken before the move, as the measure of what must still exist after the kill, in
            // whichever place it has reached.
            const QStringList texts = Texts(dir, ".kvl"), settings = Texts(dir, ".setup");
            int renames = 0;
            SetHistoryMoveHookForTests([&] {
                if (++renames == killAt) throw std::runtime_error("killed");
            });
            try {
                MoveOldHistory(kNote);
                finished = true;
            } catch (const std::runtime_error&) {
            }
            // The hook refers to renames and killAt, which end with this round, and in a round
            // that ran through it would go on counting into the second move and could throw there.
            // So it is taken off before anything else is called.
            SetHistoryMoveHookForTests({});
            EXPECT_EQ(Texts(dir, ".kvl"), texts);
            EXPECT_EQ(Texts(dir, ".setup"), settings);
            // Between the kill and the next move the versions may lie in both places; reading must
            // find each of them once.
            EXPECT_EQ(NoteVersions(kNote).size(), texts.size()) << "every version is still read";
            MoveOldHistory(kNote);
            EXPECT_EQ(Listing(dir), c.after);
            EXPECT_FALSE(HasOldHistory(kNote));
        }
    }
}

TEST(NoteHistory, LinksAreNeitherReadNorMovedNorRemovedThrough) {
    test::TempProgramDir dir;
    // Stands for a folder of the user's outside the data folder. Its file bears a valid version
    // name, so only the check for links can keep it from being read or moved as a version.
    QTemporaryDir outside;
    ASSERT_TRUE(test::WriteRaw(outside.filePath("20260301-100000.kvl"), "outside"));
    dir.write("base/" + kNote + "/start.kvl", "text");
    const QString old = dir.file("base/" + kNote + "/history");
    {
        SCOPED_TRACE("the old folder a link");
        ASSERT_TRUE(QFile::link(outside.path(), old));
        EXPECT_TRUE(NoteVersions(kNote).isEmpty());
        // The link is reported as left behind and not followed; dropping and thinning leave it in
        // place as well.
        EXPECT_TRUE(MoveOldHistory(kNote).left);
        DropNoteHistory(kNote);
        ThinNoteHistory(kNote, kNow);
        EXPECT_TRUE(QFileInfo(old).isSymLink());
        // Removes the link itself, not the folder it points to, so that the next block can make a
        // real folder at this path.
        ASSERT_TRUE(QFile::remove(old));
    }
    {
        SCOPED_TRACE("a link in the old folder");
        dir.write("base/" + kNote + "/history/20260302-100000.kvl", "mine");
        ASSERT_TRUE(QFile::link(outside.filePath("20260301-100000.kvl"), old + "/20260303-100000.kvl"));
        ASSERT_EQ(NoteVersions(kNote).size(), 1);
        EXPECT_EQ(ReadVersionBytes(NoteVersions(kNote).first()), "mine");
        const HistoryMove moved = MoveOldHistory(kNote);
        // A link among real versions does not stop the move: the real file goes, the link stays,
        // and left tells the caller that the old folder could not be emptied.
        EXPECT_EQ(moved.moved, 1);
        EXPECT_TRUE(moved.left);
        EXPECT_EQ(test::Names(dir.file("history/" + kNote)), QStringList{"20260302-100000.kvl"});
        EXPECT_EQ(test::Names(old), QStringList{"20260303-100000.kvl"});
        DropNoteHistory(kNote);
        EXPECT_FALSE(QFileInfo::exists(dir.file("history")));
    }
    {
        SCOPED_TRACE("the new folder a link out of the data folder");
        QDir(old).removeRecursively();
        dir.write("base/" + kNote + "/history/20260302-100000.kvl", "mine");
        ASSERT_TRUE(QDir().mkpath(dir.file("history")));
        ASSERT_TRUE(QFile::link(outside.path(), dir.file("history/" + kNote)));
        // Only the version in the old place is read; the file behind the linked new folder is not
        // counted.
        EXPECT_EQ(NoteVersions(kNote).size(), 1);
        EXPECT_TRUE(MoveOldHistory(kNote).left);
        // A save reports an error here and does not write the note's text through the link to a
        // place outside the data folder.
        EXPECT_THROW(KeepNoteVersion(kNote, kNow, KeepWhen::Always), Error);
        EXPECT_EQ(test::Names(old), QStringList{"20260302-100000.kvl"});
    }
    // Checked after all three blocks: none of the reads, moves, drops or saves added, removed or
    // changed anything behind the links.
    EXPECT_EQ(test::Names(outside.path()), QStringList{"20260301-100000.kvl"});
    EXPECT_EQ(test::Bytes(outside.filePath("20260301-100000.kvl")), "outside");
}

// Readers (korvel-cli's history and show among them) read both places and
// move nothing; a save moves the old versions out before it keeps one.
TEST(NoteHistory, ReadersReadBothPlacesAndTheNextKeepMovesTheOldOnes) {
    test::TempProgramDir dir;
    dir.write("base/" + kNote + "/start.kvl", "now");
    dir.write("base/" + kNote + "/setup.kvl", Settings("unlock"));
    dir.write("base/" + kNote + "/history/20260314-115500.kvl", "old place");
    dir.write("history/" + kNote + "/20260314-115000.kvl", "new place");
    // The versions of both places come as one list, newest first: 11:55 from the old place, then
    // 11:50 from the new one.
    const QList<NoteVersion> versions = NoteVersions(kNote);
    ASSERT_EQ(versions.size(), 2);
    EXPECT_EQ(ReadVersionBytes(versions[0]), "old place");
    EXPECT_EQ(ReadVersionBytes(*FindNoteVersion(kNote, "2026-03-14T11:50:00")), "new place");
    EXPECT_TRUE(HasOldHistory(kNote));
    // The newest (in the old place) is five minutes old: nothing is due.
    EXPECT_FALSE(KeepNoteVersion(kNote, kNow, KeepWhen::IfDue));
    // The save kept nothing, yet it has moved the old version: the move comes first and does not
    // depend on a version being due.
    EXPECT_FALSE(HasOldHistory(kNote));
    // 12:10 is fifteen minutes after the version of 11:55, so now one is due.
    EXPECT_TRUE(KeepNoteVersion(kNote, kNow.addSecs(600), KeepWhen::IfDue));
    EXPECT_EQ(test::Names(dir.file("history/" + kNote)),
              (QStringList{"20260314-115000.kvl", "20260314-115500.kvl", "20260314-121000.kvl"}));
    EXPECT_EQ(test::Names(dir.file("base/" + kNote)), (QStringList{"setup.kvl", "start.kvl"}));
    // Dropped (a note being protected): both places.
    dir.write("base/" + kNote + "/history/20260314-115500.kvl", "back through a sync tool");
    DropNoteHistory(kNote);
    EXPECT_TRUE(NoteVersions(kNote).isEmpty());
    EXPECT_EQ(test::Names(dir.file("base/" + kNote)), (QStringList{"setup.kvl", "start.kvl"}));
    EXPECT_FALSE(QFileInfo::exists(dir.file("history")));
}

// The start's sweep hands every note folder to the move, sharing its one
// listing of base/.
TEST(NoteHistory, TheStartsSweepMovesEveryNoteFoldersVersionsOut) {
    test::TempProgramDir dir;
    // Four states of a note: versions in the old place only, the same name in both places, an
    // empty old folder, and no history at all.
    const QStringList notes{"10000000000000000000000000000001", "10000000000000000000000000000002",
                            "10000000000000000000000000000003", "10000000000000000000000000000004"};
    for (const QString& id : notes) dir.write("base/" + id + "/start.kvl", "text");
    dir.write("base/" + notes[0] + "/history/20260301-100000.kvl", "one");
    dir.write("base/" + notes[1] + "/history/20260301-100000.kvl", "two");
    dir.write("history/" + notes[1] + "/20260301-100000.kvl", "two, moved before");
    QDir().mkpath(dir.file("base/" + notes[2] + "/history"));
    RemoveStaleDataTemporaries(3600, nullptr, [](const QString& id) { MoveOldHistory(id); });
    for (const QString& id : notes) EXPECT_EQ(test::Names(dir.file("base/" + id)), QStringList{"start.kvl"});
    // The last two notes get no folder in history/, as they had no version to move.
    EXPECT_EQ(test::Names(dir.file("history")), (QStringList{notes[0], notes[1]}));
    EXPECT_EQ(dir.read("history/" + notes[0] + "/20260301-100000.kvl"), "one");
    // The name was taken by the version moved before, so the second one gets -2 and neither is
    // overwritten.
    EXPECT_EQ(dir.read("history/" + notes[1] + "/20260301-100000-2.kvl"), "two");
}

// "Удалить навсегда": the versions go with the last trace of the note.
TEST(NoteHistory, AGoneNotesVersionsGoWithItsLastTrace) {
    // Each case leaves one possible trace of the note. Any real one, a node, a folder in base/ or
    // an entry in deleted/, keeps the versions; a link in the trash is not the note's folder and
    // does not count.
    struct Case {
        const char* what;
        bool node, folder, entry, linkEntry;
        bool dropped;
    };
    const Case cases[] = {
        {"a node names it", true, false, false, false, false},
        {"its folder is in base/", false, true, false, false, false},
        {"another trash entry holds it", false, false, true, false, false},
        {"nothing is left of it", false, false, false, false, true},
        {"only a link in the trash bears its name", false, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempProgramDir dir;
        QTemporaryDir outside;
        dir.write("history/" + kNote + "/20260301-100000.kvl", "kept");
        CatalogueTree tree;
        if (c.node) tree.append(tree.root(), "Note", 0, kNote);
        if (c.folder) dir.write("base/" + kNote + "/start.kvl", "text");
        if (c.entry) dir.write("deleted/" + kNote + "_Note/start.kvl", "text");
        if (c.linkEntry) {
            QDir().mkpath(dir.file("deleted"));
            ASSERT_TRUE(QFile::link(outside.path(), dir.file("deleted/" + kNote + "_Note")));
        }
        // The return value and the disk must agree: true only when the versions are really gone.
        EXPECT_EQ(DropHistoryOfGoneNote(kNote, tree), c.dropped);
        EXPECT_EQ(QFileInfo::exists(dir.file("history/" + kNote + "/20260301-100000.kvl")), !c.dropped);
    }
}

// A conflict copy is a note of its own: it starts with no history, from
// whichever place the note's versions are in.
TEST(NoteHistory, AConflictCopyStartsWithNoHistory) {
    test::TempProgramDir dir;
    dir.write("base/" + kNote + "/start.kvl", "text");
    dir.write("base/" + kNote + "/setup.kvl", Settings("unlock"));
    dir.write("base/" + kNote + "/history/20260301-100000.kvl", "old place");
    dir.write("history/" + kNote + "/20260302-100000.kvl", "new place");
    NoteCipher cipher;
    const QString copy = CopyNoteFolderAsConflict(kNote, QString(), cipher);
    // The copy is made from the note's own files; the old history folder lies inside the folder
    // being copied, so it has to be left out by name.
    EXPECT_EQ(test::Names(dir.file("base/" + copy)), (QStringList{"setup.kvl", "start.kvl"}));
    EXPECT_TRUE(NoteVersions(copy).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.file("history/" + copy)));
    // The original keeps both versions: the copy neither takes them over nor drops them.
    EXPECT_EQ(NoteVersions(kNote).size(), 2);
}

}  // namespace
}  // namespace korvel
