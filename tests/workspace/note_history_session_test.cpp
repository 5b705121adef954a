// The open note's history as saves, protection and another copy's writes
// make it, on a clock the test sets.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTextCursor>
#include <QTextDocument>

#include "app/recording_dialogs.h"
#include "catalogue/archive.h"
#include "notes/note_files.h"
#include "notes/note_history.h"
#include "notes/note_protection.h"
#include "platform/app_dir.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "protection/note_cipher.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"
#include "support/file_state.h"
#include "support/original_copy.h"
#include "support/small_tmpfs.h"
#include "support/temp_program_dir.h"
#include "workspace/note_session.h"
#include "workspace/program_state.h"
#include "workspace/shell_timers.h"

namespace korvel {
namespace {

// The note the fixture opens, and the name of its folder under base/ and under history/. The other
// notes of the last test differ from it in the last character, by which that test tells them
// apart.
const QString kNote = "55555555555555555555555555555555";

// Time stands still until a test sets `now`, so the version times and the ten-minute spacing come
// out the same on each run, with no waiting. The tests count from 9:00 on 14 March 2026.
class SettableClock : public Clock {
public:
    QDateTime Now() const override { return now; }
    QDateTime now{QDate(2026, 3, 14), QTime(9, 0, 0)};
};

// The settings file of an unprotected note: "unlock" comes first and the note's own id second. A
// sealed version's settings begin with "lock" instead, which the protection test checks.
QByteArray Settings(const QString& id) {
    return "unlock\r\n" + id.toLatin1() + "\r\n8\r\n0\r\n16777215\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n";
}

// Opens one unprotected note in a real session over a temporary data folder. The session is
// declared last and so destroyed first, while the state, timers, settings and document it was
// built on still exist.
class NoteHistorySessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("base/" + kNote + "/start.kvl", "as it was");
        dir.write("base/" + kNote + "/setup.kvl", Settings(kNote));
        store = std::make_unique<SettingsStore>(dir.file("settings.json"));
        settings::WriteFirstRunDefaults(*store, "/opt/korvel/korvel", dir.file("autostart"));
        store->WriteBool(settings::kSection, "FRTF", false);
        document.documentLayout();
        session = std::make_unique<NoteSession>(state, timers, *store, ProgramNoteCipher(), document);
        // Set before the note is opened, so that whatever the session does with it already goes by
        // the test's time.
        SetProgramClock(&clock);
        ASSERT_EQ(session->Begin(kNote), NoteSession::Kind::Clear);
        session->ReadClearText();
        session->RecordFileTime();
    }
    // The clock is a member of the fixture, so the program must let go of the pointer before the
    // fixture is destroyed.
    void TearDown() override { SetProgramClock(nullptr); }
    // Replaces the text as typing does and saves it, minutes later.
    void SaveText(const QString& text, int minutesLater) {
        // The minutes add up over the calls, counting from the last clock value and not from 9:00.
        // The clock moves before the save, so a version kept by this save carries the new time.
        clock.now = clock.now.addSecs(minutesLater * 60);
        document.setPlainText(text);
        session->MarkEdited();
        session->Save();
    }
    // Reads the versions back through the history each time, newest first, so the expected lists
    // run from the latest replaced text to the oldest. A version holds the text a save replaced,
    // never the text that save wrote.
    QStringList versionTexts() {
        QStringList out;
        for (const NoteVersion& v : NoteVersions(kNote)) out << QString::fromLatin1(ReadVersionBytes(v));
        return out;
    }

    test::TempProgramDir dir;
    test::RecordingDialogs dialogs;
    SettableClock clock;
    std::unique_ptr<SettingsStore> store;
    QObject owner;
    ShellTimers timers{&owner};
    ProgramState state;
    QTextDocument document;
    std::unique_ptr<NoteSession> session;
};

TEST_F(NoteHistorySessionTest, ASaveKeepsWhatItReplacesAtMostEveryTenMinutes) {
    SaveText("one", 0);
    SaveText("two", 5);
    SaveText("three", 4);
    SaveText("four", 2);  // eleven minutes after the first version
    // The save at 9:00 keeps "as it was". Those at 9:05 and 9:09 come within ten minutes of that
    // version and keep nothing, so "one" and "two" are gone for good. The save at 9:11 is due
    // again and keeps "three", the text it finds on disk.
    EXPECT_EQ(versionTexts(), (QStringList{"three", "as it was"}));
    EXPECT_EQ(NoteVersions(kNote).first().time, QDateTime(QDate(2026, 3, 14), QTime(9, 11, 0)));
    // Saves at 9:26, 9:41, 9:56 and 10:11 keep what each replaces.
    for (int i = 0; i < 4; ++i) SaveText(QString("later %1").arg(i), 15);
    EXPECT_EQ(versionTexts(), (QStringList{"later 2", "later 1", "later 0", "four", "three", "as it was"}));
    // Two days on, those of that day thin to the newest of each hour.
    clock.now = clock.now.addDays(2);
    SaveText("much later", 0);
    // The new save keeps "later 3". Of the old day, the nine o'clock hour had versions at 9:00,
    // 9:11, 9:26, 9:41 and 9:56, and only the 9:56 one, "later 1", stays; "later 2" from 10:11 is
    // alone in its hour.
    EXPECT_EQ(versionTexts(), (QStringList{"later 3", "later 2", "later 1"}));
}

TEST_F(NoteHistorySessionTest, AnotherCopysTextIsKeptBeforeOursReplacesIt) {
    SaveText("ours", 0);
    // Written behind the session's back, so the file no longer holds what the session last saved.
    dir.write("base/" + kNote + "/start.kvl", "theirs");
    QString conflictFor;
    session->SetConflictKeeper([&](const QString& id, const QHash<QString, QString>&) { conflictFor = id; });
    SaveText("ours again", 1);
    EXPECT_EQ(conflictFor, kNote);
    // The last version is only a minute old, yet "theirs" is kept: the ten-minute spacing does not
    // apply to text this session did not write. "ours" is in no version, since the other copy had
    // already overwritten it.
    EXPECT_EQ(versionTexts(), (QStringList{"theirs", "as it was"}));
}

// Protection leaves no clear version behind; its versions are the sealed
// files as they were, and taking the protection off keeps the sealed one.
TEST_F(NoteHistorySessionTest, AProtectedNotesVersionsAreNeverInTheClear) {
    SaveText("the word zebrafish", 0);
    SaveText("zebrafish again", 20);
    ASSERT_EQ(NoteVersions(kNote).size(), 2);
    session->Protect("pw");
    const QByteArray sealed = dir.read("base/" + kNote + "/start.kvl");
    ASSERT_FALSE(sealed.contains("zebrafish"));
    QList<NoteVersion> versions = NoteVersions(kNote);
    // The two clear versions from 9:00 and 9:20 are gone. The one left holds the same bytes as the
    // sealed note file, so the history is not empty after protecting.
    ASSERT_EQ(versions.size(), 1);
    EXPECT_TRUE(versions[0].sealed);
    EXPECT_EQ(ReadVersionBytes(versions[0]), sealed);
    SaveText("zebrafish sealed", 20);
    // Searches the raw bytes of every file in the data folder, hidden ones too, so a forgotten
    // temporary file would show up as well as a clear version. It has to run before Unprotect,
    // which brings the text back in the clear.
    QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains("zebrafish")) << path.toStdString();
    }

    clock.now = clock.now.addSecs(60);
    // Read before Unprotect replaces the file. The save in between has sealed a new text, so the
    // earlier `sealed` would not do for the comparison.
    const QByteArray sealedNow = dir.read("base/" + kNote + "/start.kvl");
    session->Unprotect();
    versions = NoteVersions(kNote);
    // One version from Protect, one from the save at 9:40 and one from Unprotect at 9:41. The last
    // is kept although the one before it is a minute old.
    ASSERT_EQ(versions.size(), 3);
    EXPECT_TRUE(versions[0].sealed);
    EXPECT_EQ(ReadVersionBytes(versions[0]), sealedNow);
    EXPECT_EQ(VersionSettingsLines(versions[0]).value(0), "lock");
}

TEST_F(NoteHistorySessionTest, AFullDiskLosesNeitherTheTextNorTheHistory) {
    test::SmallTmpfs disk(128);
    if (!disk.mounted()) GTEST_SKIP() << disk.skipReason().toStdString();
    // The note is copied to the small disk and opened again there, as the session so far has
    // worked on the folder in `dir`.
    SetAppDir(disk.path());
    QDir().mkpath(disk.file("base/" + kNote));
    for (const char* name : {"start.kvl", "setup.kvl"})
        ASSERT_TRUE(QFile::copy(dir.file("base/" + kNote + "/" + name), disk.file("base/" + kNote + "/" + name)));
    ASSERT_EQ(session->Begin(kNote), NoteSession::Kind::Clear);
    session->ReadClearText();
    SaveText("saved once", 0);
    ASSERT_EQ(versionTexts(), QStringList{"as it was"});
    disk.Fill();
    // An hour on, a version is due, so this save has to find room for the version as well as for
    // the new text.
    clock.now = clock.now.addSecs(3600);
    document.setPlainText(QString(30000, 'y'));
    session->MarkEdited();
    EXPECT_THROW(session->Save(), Error);
    // The failed save leaves the note in edit mode, so the typing still counts as unsaved.
    EXPECT_EQ(state.EditorMode, "EDIT");
    QFile text(disk.file("base/" + kNote + "/start.kvl"));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    EXPECT_EQ(text.readAll(), "saved once");
    EXPECT_EQ(versionTexts(), QStringList{"as it was"});
    // Hidden files are counted in both folders, so neither a half-written version nor a temporary
    // file of the failed save may stay behind.
    EXPECT_EQ(QDir(disk.file("history/" + kNote)).entryList(QDir::Files | QDir::Hidden).size(), 1);
    EXPECT_EQ(QDir(disk.file("base/" + kNote)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"setup.kvl", "start.kvl"}));
    // The small disk goes away at the end of this body, before TearDown runs, so the program is
    // pointed back at the fixture's folder first.
    SetAppDir(dir.path());
}

TEST_F(NoteHistorySessionTest, RestoringAVersionKeepsTheCurrentTextFirst) {
    SaveText("version one", 0);
    SaveText("version two", 20);
    document.setPlainText("typed, not saved yet");
    session->MarkEdited();
    clock.now = clock.now.addSecs(60);
    const NoteVersion one = NoteVersions(kNote).first();
    ASSERT_EQ(ReadVersionBytes(one), "version one");
    session->RestoreVersion(ReadVersionBytes(one));
    EXPECT_EQ(dir.read("base/" + kNote + "/start.kvl"), "version one");
    EXPECT_EQ(document.toPlainText(), "version one");
    EXPECT_FALSE(session->isEditing());
    // The unsaved typing becomes a version at 9:21, one minute after the last, so a restore does
    // not wait for the ten minutes. "version two" is missing: it was on disk when the typing
    // replaced it, within the ten minutes. The restored version itself stays in the list.
    EXPECT_EQ(versionTexts(), (QStringList{"typed, not saved yet", "version one", "as it was"}));
}

TEST_F(NoteHistorySessionTest, ARestoreOnAFullDiskChangesNothing) {
    test::SmallTmpfs disk(128);
    if (!disk.mounted()) GTEST_SKIP() << disk.skipReason().toStdString();
    SetAppDir(disk.path());
    QDir().mkpath(disk.file("base/" + kNote));
    for (const char* name : {"start.kvl", "setup.kvl"})
        ASSERT_TRUE(QFile::copy(dir.file("base/" + kNote + "/" + name), disk.file("base/" + kNote + "/" + name)));
    ASSERT_EQ(session->Begin(kNote), NoteSession::Kind::Clear);
    session->ReadClearText();
    SaveText(QString(30000, 'z'), 0);
    disk.Fill(4096);
    clock.now = clock.now.addSecs(60);
    // The text to go back to has 9 bytes, but the 30000 on disk must be kept first. When that
    // finds no room the whole restore fails, and neither the file, the document nor the history
    // changes.
    EXPECT_THROW(session->RestoreVersion("as it was"), Error);
    EXPECT_EQ(document.toPlainText(), QString(30000, 'z'));
    QFile text(disk.file("base/" + kNote + "/start.kvl"));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    EXPECT_EQ(text.readAll(), QByteArray(30000, 'z'));
    EXPECT_EQ(versionTexts(), QStringList{"as it was"});
    SetAppDir(dir.path());
}

// An older copy of the original program shares the data folder. After we
// saved notes with versions, protected one, kept saving a note of over
// 20 MB and moved out what an earlier build left inside note folders, its
// delete and its backup go through for every note, and our own backups
// carry no versions.
TEST_F(NoteHistorySessionTest, AnOlderCopysDeleteAndBackupGoThroughForEveryNote) {
    // The stand-in is the original's copy: an empty sub-folder fails it.
    const QString probe = "5555555555555555555555555555555a";
    dir.write("base/" + probe + "/start.kvl", "text");
    ASSERT_TRUE(QDir().mkpath(dir.file("base/" + probe + "/history")));
    // Shows that the check can fail at all; without it, the successes further down would prove
    // nothing about sub-folders. The probe and whatever reached deleted/ are then removed, so the
    // later steps start without them.
    ASSERT_FALSE(test::OriginalArchivesNote(dir.path(), probe, "Probe"));
    QDir(dir.file("base/" + probe)).removeRecursively();
    QDir(dir.file("deleted")).removeRecursively();

    SaveText("one", 0);
    SaveText("two", 20);
    session->Protect("pw");
    SaveText("sealed now", 20);
    const QString clear = "55555555555555555555555555555556";
    dir.write("base/" + clear + "/start.kvl", "first");
    dir.write("base/" + clear + "/setup.kvl", Settings(clear));
    // The one session moves on to the second note, and SaveText from here on writes that one. Its
    // saves at 10:00 and 10:20 keep "first" and "second".
    ASSERT_EQ(session->Begin(clear), NoteSession::Kind::Clear);
    session->ReadClearText();
    session->RecordFileTime();
    SaveText("second", 20);
    SaveText("third", 20);
    // Over the cap: every save of it asks for a version.
    const QString big = "55555555555555555555555555555557";
    dir.write("base/" + big + "/setup.kvl", Settings(big));
    // One byte over the cap, as a sparse file, so the size is real to the program but takes hardly
    // any disk space.
    ASSERT_TRUE(test::MakeSparse(dir.file("base/" + big + "/start.kvl"), history::kCapBytes + 1));
    // The calls are an hour apart, so the spacing cannot be what refuses them; the size is. The
    // next line shows that KeepWhen::Always does not get past the cap either.
    for (int hour = 0; hour < 3; ++hour) EXPECT_FALSE(KeepNoteVersion(big, clock.now.addSecs(hour * 3600), KeepWhen::IfDue));
    EXPECT_FALSE(KeepNoteVersion(big, clock.now, KeepWhen::Always));
    // What an earlier build left: versions inside, and the empty folder its
    // thinning of a note over the cap made.
    const QString earlier = "55555555555555555555555555555558", emptied = "55555555555555555555555555555559";
    for (const QString& id : {earlier, emptied}) {
        dir.write("base/" + id + "/start.kvl", "text");
        dir.write("base/" + id + "/setup.kvl", Settings(id));
    }
    dir.write("base/" + earlier + "/history/20260101-100000.kvl", "clear of old");
    dir.write("base/" + earlier + "/history/20260102-100000.kvl", "sealed of old");
    // The settings file beside a version is what marks it as sealed, so the move has to take the
    // two together. The version of 1 January has none and counts as clear.
    dir.write("base/" + earlier + "/history/20260102-100000.kvl.setup", "lock\r\nverifier\r\n");
    ASSERT_TRUE(QDir().mkpath(dir.file("base/" + emptied + "/history")));
    RemoveStaleDataTemporaries(3600, nullptr, [](const QString& id) { MoveOldHistory(id); });
    dir.write("test.tre", "a\r\nb\r\nc\r\nd\r\ne\r\n");
    // Line n of the three catalogue files belongs to the same node, so the ids stand in the order
    // of the captions a to e.
    dir.write("test.ids", (QStringList{kNote, clear, big, earlier, emptied}.join("\r\n") + "\r\n").toLatin1());
    dir.write("test.ims", "0\r\n0\r\n0\r\n0\r\n0\r\n");

    const QStringList notes{kNote, clear, big, earlier, emptied};
    for (const QString& id : notes)
        EXPECT_EQ(QDir(dir.file("base/" + id)).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{})
            << id.toStdString();
    EXPECT_TRUE(test::OriginalBacksUp(dir.path(), "140326"));
    for (const QString& id : notes) {
        EXPECT_EQ(dir.read("backups/140326/" + id + "/setup.kvl"), dir.read("base/" + id + "/setup.kvl")) << id.toStdString();
        EXPECT_TRUE(test::OriginalArchivesNote(dir.path(), id, "Note")) << id.toStdString();
        EXPECT_EQ(dir.read("deleted/" + id + "_Note/start.kvl"), dir.read("base/" + id + "/start.kvl")) << id.toStdString();
    }

    // Every version kept is beside base/, none in a backup.
    QStringList kept;
    for (const QString& id : notes)
        for (const NoteVersion& v : NoteVersions(id)) kept << id.right(1) + (v.sealed ? " sealed" : " clear");
    // The last digit names the note. 7 was over the cap and 9 had only an empty folder, so neither
    // has versions. Note 8's two came out of its own folder, newest first.
    EXPECT_EQ(kept, (QStringList{"5 sealed", "5 sealed", "6 clear", "6 clear", "8 sealed", "8 clear"}));
    // Dated a day later, so our backup gets a folder of its own, 150326, beside the older copy's
    // 140326.
    ASSERT_TRUE(MakeBackupCopy(QDate(2026, 3, 15)).ok);
    for (const QString& backup : {"140326", "150326"})
        for (const QString& id : notes)
            EXPECT_FALSE(QFileInfo::exists(dir.file("backups/" + backup + "/" + id + "/history"))) << backup.toStdString();
}

}  // namespace
}  // namespace korvel
