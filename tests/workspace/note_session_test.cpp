// The open note without a window: a document, the state, the timers and a
// data folder. Opening, editing, the autosave, saves that fail, another
// copy's change, protected and missing notes, and the text mode.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTextCursor>
#include <QTextDocument>

#include "app/recording_dialogs.h"
#include "notes/note_text.h"
#include "protection/note_cipher.h"
#include "platform/app_dir.h"
#include "platform/error.h"
#include "platform/line_file.h"
#include "notes/note_protection.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"
#include "support/small_tmpfs.h"
#include "support/temp_program_dir.h"
#include "workspace/note_session.h"
#include "workspace/program_state.h"
#include "workspace/shell_timers.h"

namespace korvel {
namespace {

const QString kPlain = "11111111111111111111111111111111";
const QString kRich = "22222222222222222222222222222222";
const QString kSealed = "33333333333333333333333333333333";
const QByteArray kRtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Tahoma;}}\\pard\\f0 plain \\b bold\\b0\\par\r\n}\r\n";

QByteArray SettingsLines(const QString& id, const char* first = "unlock") {
    return QByteArray(first) + "\r\n" + id.toLatin1() + "\r\n8\r\n0\r\n16777215\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n";
}

void Type(QTextDocument& document, const QString& text) {
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
}

class NoteSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("base/" + kPlain + "/start.kvl", "first line\r\nsecond line");
        dir.write("base/" + kPlain + "/setup.kvl", SettingsLines(kPlain));
        dir.write("base/" + kRich + "/start.kvl", kRtf);
        dir.write("base/" + kRich + "/setup.kvl", SettingsLines(kRich));
        store = std::make_unique<SettingsStore>(dir.file("settings.json"));
        settings::WriteFirstRunDefaults(*store, "/opt/korvel/korvel", dir.file("autostart"));
        // A document reports its changes once it is laid out, as an editor's is.
        document.documentLayout();
        session = std::make_unique<NoteSession>(state, timers, *store, ProgramNoteCipher(), document);
    }
    void SetRich(bool rich) { store->WriteBool(settings::kSection, "FRTF", rich); }
    QByteArray TextFile(const QString& id) const { return dir.read("base/" + id + "/start.kvl"); }
    void Open(const QString& id) {
        ASSERT_EQ(session->Begin(id), NoteSession::Kind::Clear);
        session->ReadClearText();
        session->RecordFileTime();
    }

    test::TempProgramDir dir;
    test::RecordingDialogs dialogs;
    std::unique_ptr<SettingsStore> store;
    QObject owner;
    ShellTimers timers{&owner};
    ProgramState state;
    QTextDocument document;
    std::unique_ptr<NoteSession> session;
};

TEST_F(NoteSessionTest, AnEditIsWrittenByTheAutosaveAndOnlyThen) {
    SetRich(false);
    Open(kPlain);
    EXPECT_EQ(document.toPlainText(), "first line\nsecond line");
    EXPECT_FALSE(session->isEditing());
    session->FlushIfEditing();  // nothing edited: nothing written
    EXPECT_EQ(TextFile(kPlain), "first line\r\nsecond line");

    QSignalSpy saved(session.get(), &NoteSession::saved);
    Type(document, "!");
    EXPECT_EQ(state.EditorMode, "EDIT");
    EXPECT_TRUE(timers.autosave.isActive());
    session->AutosaveTick();
    EXPECT_EQ(TextFile(kPlain), "first line\r\nsecond line!");
    EXPECT_EQ(state.EditorMode, "");
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0][0].toString(), kPlain);
    EXPECT_FALSE(session->ChangedOnDisk());  // our own write
}

// A save that cannot be written keeps the note "EDIT" and the old file
// whole; the next flush writes the words once the way is clear.
TEST_F(NoteSessionTest, AFailedSaveLosesNothingAndIsTriedAgain) {
    SetRich(false);
    Open(kPlain);
    Type(document, " and more");
    const QString file = dir.file("base/" + kPlain + "/start.kvl");
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file));  // a folder where the file should be
    EXPECT_THROW(session->AutosaveTick(), Error);
    EXPECT_EQ(state.EditorMode, "EDIT");
    EXPECT_TRUE(document.toPlainText().endsWith("and more"));

    ASSERT_TRUE(QDir().rmdir(file));
    session->FlushIfEditing();
    EXPECT_EQ(TextFile(kPlain), "first line\r\nsecond line and more");
    EXPECT_EQ(state.EditorMode, "");
}

TEST_F(NoteSessionTest, AFullDiskKeepsTheOldTextAndTheEdit) {
    test::SmallTmpfs disk(128);
    if (!disk.mounted()) GTEST_SKIP() << disk.skipReason().toStdString();
    SetAppDir(disk.path());
    ASSERT_TRUE(QDir().mkpath(disk.file("base/" + kPlain)));
    for (const char* f : {"start.kvl", "setup.kvl"})
        ASSERT_TRUE(QFile::copy(dir.file("base/" + kPlain + "/" + f), disk.file("base/" + kPlain + "/" + f)));
    SetRich(false);
    Open(kPlain);
    Type(document, QString(200000, 'x'));
    disk.Fill();
    EXPECT_THROW(session->AutosaveTick(), Error);
    EXPECT_EQ(state.EditorMode, "EDIT");
    QFile back(disk.file("base/" + kPlain + "/start.kvl"));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), "first line\r\nsecond line");
    EXPECT_EQ(document.toPlainText().size(), QString("first line\nsecond line").size() + 200000);
    SetAppDir(dir.path());
}

// The table insert rewrites the text file's lines: a change that refuses
// (no marker) and a full disk both leave the file as it was.
TEST_F(NoteSessionTest, ARewriteOfTheTextLinesThatFailsLeavesTheFileWhole) {
    test::SmallTmpfs disk(128);
    if (!disk.mounted()) GTEST_SKIP() << disk.skipReason().toStdString();
    SetAppDir(disk.path());
    ASSERT_TRUE(QDir().mkpath(disk.file("base/" + kPlain)));
    for (const char* f : {"start.kvl", "setup.kvl"})
        ASSERT_TRUE(QFile::copy(dir.file("base/" + kPlain + "/" + f), disk.file("base/" + kPlain + "/" + f)));
    SetRich(false);
    Open(kPlain);
    auto onDisk = [&] {
        QFile back(disk.file("base/" + kPlain + "/start.kvl"));
        return back.open(QIODevice::ReadOnly) ? back.readAll() : QByteArray("?");
    };
    EXPECT_THROW(session->RewriteTextLines([](QStringList&) { throw Error("no marker"); }), Error);
    EXPECT_EQ(onDisk(), "first line\r\nsecond line");
    disk.Fill();
    EXPECT_THROW(session->RewriteTextLines([](QStringList& lines) { lines << QString(200000, 'x'); }), Error);
    EXPECT_EQ(onDisk(), "first line\r\nsecond line");
    SetAppDir(dir.path());
}

// Another copy's write is seen by its bytes: a file only touched is not a
// change, new bytes of the same size with the old time are (two writes
// within one tick of a share's clock).
TEST_F(NoteSessionTest, AnotherCopysChangeIsSeenByItsBytes) {
    SetRich(false);
    Open(kPlain);
    EXPECT_FALSE(session->ChangedOnDisk());
    const QString path = dir.file("base/" + kPlain + "/start.kvl");
    auto setTime = [&](const QDateTime& time) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    };
    const QDateTime before = QFileInfo(path).lastModified();
    setTime(before.addSecs(30));
    EXPECT_FALSE(session->ChangedOnDisk());
    dir.write("base/" + kPlain + "/start.kvl", "first line\r\nSECOND line");
    setTime(before);
    EXPECT_TRUE(session->ChangedOnDisk());
    Open(kPlain);
    EXPECT_FALSE(session->ChangedOnDisk());
    dir.write("base/" + kPlain + "/setup.kvl", SettingsLines(kPlain).replace("\r\n8\r\n", "\r\n9\r\n"));
    EXPECT_TRUE(session->ChangedOnDisk());
}

TEST_F(NoteSessionTest, AProtectedNoteIsWrittenSealedAndNeverWithoutItsPassword) {
    dir.write("base/" + kSealed + "/start.kvl", "x");
    dir.write("base/" + kSealed + "/setup.kvl", SettingsLines(kSealed));
    SetRich(false);
    const LineList setup = ReadLineFile(dir.file("base/" + kSealed + "/setup.kvl"));
    ProtectNoteFolder(kSealed, {setup.lines, setup.encoding}, "pw", ProgramNoteCipher());
    const QByteArray sealed = TextFile(kSealed);

    EXPECT_EQ(session->Begin(kSealed), NoteSession::Kind::Protected);
    EXPECT_TRUE(document.isEmpty());
    session->ShowText("secret words");
    Type(document, " more");
    state.ActivePassword.clear();
    EXPECT_THROW(session->Save(), Error);
    EXPECT_EQ(TextFile(kSealed), sealed);
    EXPECT_EQ(state.EditorMode, "EDIT");

    state.ActivePassword = "pw";
    session->Save();
    EXPECT_FALSE(TextFile(kSealed).contains("secret"));
    EXPECT_EQ(OpenSealedNoteText(kSealed, "pw", ProgramNoteCipher()), "secret words more");
}

TEST_F(NoteSessionTest, AMissingNoteLeavesNothingToSave) {
    SetRich(false);
    Open(kPlain);
    Type(document, "typed");
    session->FlushIfEditing();
    Type(document, " again");
    // Leaving writes the edit; the missing note keeps nothing on view.
    EXPECT_EQ(session->Begin("44444444444444444444444444444444"), NoteSession::Kind::Missing);
    EXPECT_EQ(TextFile(kPlain), "first line\r\nsecond linetyped again");
    EXPECT_TRUE(document.isEmpty());
    EXPECT_FALSE(session->isEditing());
    EXPECT_EQ(session->Begin("not a note id"), NoteSession::Kind::Missing);
    session->Forget();
    EXPECT_TRUE(state.NoteId.isEmpty());
    EXPECT_THROW(session->Save(), Error);
}

// The text is written in the mode it was read in: an RTF note shown as its
// source is never written over its RTF unless the user agrees to an edit.
TEST_F(NoteSessionTest, TheTextModeOfTheReadDecidesTheWrite) {
    SetRich(false);
    Open(kRich);
    EXPECT_TRUE(document.toPlainText().startsWith("{\\rtf1"));
    EXPECT_FALSE(session->editsOnInput());
    dialogs.answers = {false};
    Type(document, "x");
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.shown.filter("confirm").size(), 1);
    EXPECT_FALSE(session->isEditing());
    EXPECT_EQ(document.toPlainText(), QString::fromLatin1(kRtf).replace("\r\n", "\n"));

    SetRich(true);
    EXPECT_TRUE(session->FollowTextMode(true));
    Open(kRich);
    EXPECT_EQ(document.toPlainText(), "plain bold");
    Type(document, " typed");
    SetRich(false);
    EXPECT_TRUE(session->FollowTextMode(true));  // written as RTF first
    QTextDocument back;
    LoadNoteText(TextFile(kRich), NoteTextMode::Rich, &back);
    EXPECT_EQ(back.toPlainText(), "plain bold typed");
    EXPECT_EQ(TextFile(kRich).left(6), "{\\rtf1");
}

}  // namespace
}  // namespace korvel
