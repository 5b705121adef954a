// Another copy of the program wrote a note this copy is writing too: its
// version becomes a note of its own right after ours, ours is written, and
// neither is lost — through a save, the change watch, a protected note, the
// reminder file and a full disk.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTextCursor>
#include <QTextDocument>

#include "app/recording_dialogs.h"
#include "catalogue/catalogue_model.h"
#include "catalogue/catalogue_store.h"
#include "notes/note_conflict.h"
#include "notes/note_files.h"
#include "notes/note_history.h"
#include "notes/note_protection.h"
#include "platform/app_dir.h"
#include "platform/code_page.h"
#include "platform/error.h"
#include "platform/line_file.h"
#include "protection/note_cipher.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"
#include "support/small_tmpfs.h"
#include "support/temp_program_dir.h"
#include "workspace/note_opener.h"
#include "workspace/note_session.h"
#include "workspace/workspace.h"

namespace korvel {
namespace {

const QString kHome = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
const QString kWork = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
const QString kLast = "cccccccccccccccccccccccccccccccc";

void WriteUnder(const QString& folder, const QString& relative, const QByteArray& bytes) {
    const QString path = QDir(folder).filePath(relative);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}
QByteArray Ansi(const char* text) { return CodePage::ansi().encode(QString::fromUtf8(text)); }
QByteArray SetupFile(const QString& id, const char* size = "8") {
    return "unlock\r\n" + id.toLatin1() + "\r\n" + size + "\r\n0\r\n0\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n";
}

class Opener : public NoteOpener {
public:
    explicit Opener(Workspace& workspace) : workspace_(workspace) {}
    void OpenNote(CatalogueNode& node) override {
        NoteSession& session = workspace_.session();
        const NoteSession::Kind kind = session.Begin(node.noteId);
        if (kind == NoteSession::Kind::Clear) session.ReadClearText();
        if (kind == NoteSession::Kind::Protected) {
            const QString password = workspace_.state().RememberedPassword;
            session.UsePassword(password);
            session.ShowText(OpenSealedNoteText(node.noteId, password, workspace_.cipher()));
        }
        session.RecordFileTime();
    }

private:
    Workspace& workspace_;
};

// Дом, Работа, Последняя: three notes of one line each.
class NoteConflictTest : public ::testing::Test {
protected:
    void SetUp() override { Make(dir.path()); }
    void Make(const QString& folder) {
        SetAppDir(folder);
        WriteUnder(folder, "test.tre", Ansi("Дом\r\nРабота\r\nПоследняя\r\n"));
        WriteUnder(folder, "test.ids", (kHome + "\r\n" + kWork + "\r\n" + kLast + "\r\n").toLatin1());
        WriteUnder(folder, "test.ims", "1\r\n7\r\n3\r\n");
        for (const QString& id : {kHome, kWork, kLast}) {
            WriteUnder(folder, "base/" + id + "/start.kvl", "text of " + id.left(4).toLatin1());
            WriteUnder(folder, "base/" + id + "/setup.kvl", SetupFile(id));
        }
        store = std::make_unique<SettingsStore>(dir.file("settings.json"));
        settings::WriteFirstRunDefaults(*store, "/opt/korvel/korvel", dir.file("autostart"));
        store->WriteBool(settings::kSection, "FRTF", false);
        workspace = std::make_unique<Workspace>(*store, nullptr);
        document.documentLayout();
        workspace->AttachDocument(document);
        opener = std::make_unique<Opener>(*workspace);
        workspace->SetNoteOpener(opener.get());
        workspace->catalogue().Load();
    }
    void TearDown() override { SetAppDir(dir.path()); }
    void Type(const QString& text) {
        QTextCursor cursor(&document);
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
    }
    QString File(const QString& id, const char* name) const { return AppDir() + "base/" + id + "/" + name; }
    QByteArray Read(const QString& id, const char* name) const {
        QFile file(File(id, name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }
    void Write(const QString& id, const char* name, const QByteArray& bytes) const {
        WriteUnder(AppDir(), "base/" + id + "/" + name, bytes);
    }
    QStringList Captions() const {
        QStringList captions;
        workspace->tree().forEach([&](CatalogueNode& node) { captions << node.caption; });
        return captions;
    }
    CatalogueNode* NodeAt(int index) const { return workspace->tree().nodeAt(index); }

    test::TempProgramDir dir;
    test::RecordingDialogs dialogs;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<Workspace> workspace;
    QTextDocument document;
    std::unique_ptr<Opener> opener;
};

// Whatever file of the note the other copy wrote, its version is kept in a
// node right after the note and ours is written; the tree keeps it once
// saved, and the user hears of it once.
TEST_F(NoteConflictTest, AnotherCopysWriteIsKeptBesideOurs) {
    struct Case {
        const char* file;
        QByteArray theirs;
    };
    const Case cases[] = {
        {"start.kvl", "their words"},
        {"start.kvl", "text of XXXX"},  // the same size, only the bytes differ
        {"setup.kvl", SetupFile(kWork, "14")},
        {"pic1.jpg", "picture bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        test::TempProgramDir folder;
        Make(folder.path());
        QSignalSpy notices(workspace.get(), &Workspace::catalogueNotice);
        ASSERT_TRUE(workspace->SelectByIndex(1));
        Type(" and ours");
        Write(kWork, c.file, c.theirs);

        workspace->session().Save();

        ASSERT_EQ(workspace->tree().count(), 4);
        const CatalogueNode* copy = NodeAt(2);
        EXPECT_TRUE(copy->caption.startsWith(QString::fromUtf8("Работа (конфликт "))) << copy->caption.toStdString();
        EXPECT_EQ(copy->icon, 7);
        EXPECT_NE(copy->noteId, kWork);
        // The copy names itself in its settings, not the note it came from.
        QByteArray theirs = c.theirs;
        if (QByteArray(c.file) == "setup.kvl") theirs.replace(kWork.toLatin1(), copy->noteId.toLatin1());
        EXPECT_EQ(Read(copy->noteId, c.file), theirs);
        EXPECT_EQ(Read(kWork, "start.kvl"), "text of bbbb and ours");
        EXPECT_EQ(ReadLineFile(File(copy->noteId, "setup.kvl")).lines.value(1), copy->noteId);
        ASSERT_EQ(notices.size(), 1);
        EXPECT_TRUE(notices[0][0].toString().contains(copy->caption));
        QCoreApplication::processEvents();
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_TRUE(dialogs.shown[0].contains(copy->caption));
        dialogs.shown.clear();

        // Saved again with nothing new from the other copy: no second copy.
        Type("!");
        workspace->session().Save();
        EXPECT_EQ(workspace->tree().count(), 4);
        // The tree's deferred save names the copy.
        EXPECT_TRUE(workspace->timers().saveTree.isActive());
        workspace->SaveCatalogueNow();
        CatalogueTree back;
        BuildCatalogue(back, ReadCatalogueSnapshot(CatalogueFiles::In(AppDir())));
        EXPECT_EQ(back.nodeAt(2)->noteId, copy->noteId);
    }
}

// Another copy's save that lands after our look at the files and before
// our rename (its rename was held, as on a slow share) is what our rename
// takes out of place: it becomes a conflict note and a version in the
// history, whichever of the two files it was, never overwritten unseen.
TEST_F(NoteConflictTest, AnotherCopysSaveLandingRightBeforeOurRenameIsKept) {
    for (const char* landing : {"start.kvl", "setup.kvl"}) {
        SCOPED_TRACE(landing);
        test::TempProgramDir folder;
        Make(folder.path());
        ASSERT_TRUE(workspace->SelectByIndex(1));
        Type(" MARK-OURS");
        const QByteArray theirs = QByteArray(landing) == "start.kvl" ? QByteArray("MARK-THEIRS") : SetupFile(kWork, "14");
        int landed = 0;
        workspace->session().SetBeforeReplaceForTests([&](const QString& path) {
            if (QFileInfo(path).fileName() != landing || landed++) return;
            // Their rename, landing now.
            Write(kWork, landing, theirs);
        });

        workspace->session().Save();

        EXPECT_EQ(landed, 1);
        EXPECT_EQ(Read(kWork, "start.kvl"), "text of bbbb MARK-OURS");
        ASSERT_EQ(workspace->tree().count(), 4);
        const CatalogueNode* copy = NodeAt(2);
        EXPECT_TRUE(copy->caption.startsWith(QString::fromUtf8("Работа (конфликт "))) << copy->caption.toStdString();
        QByteArray expected = theirs;
        if (QByteArray(landing) == "setup.kvl") expected.replace(kWork.toLatin1(), copy->noteId.toLatin1());
        EXPECT_EQ(Read(copy->noteId, landing), expected);
        if (QByteArray(landing) == "start.kvl") {
            // Their text is among the note's versions too.
            bool inHistory = false;
            for (const NoteVersion& version : NoteVersions(kWork)) inHistory |= ReadVersionBytes(version) == theirs;
            EXPECT_TRUE(inHistory);
        }
        // No temporary of ours is left beside the note.
        for (const QString& name : QDir(AppDir() + "base/" + kWork).entryList(QDir::Files | QDir::Hidden))
            EXPECT_FALSE(name.contains("korvel-tmp")) << name.toStdString();
        workspace->session().SetBeforeReplaceForTests({});
    }
}

// Two copies save one note at the same moment: B's rename is held while A
// saves whole; when B's lands, A's text is what it displaces, and it is kept
// as B's conflict note. Both texts survive, whichever lands last.
TEST_F(NoteConflictTest, TwoCopiesSavingOneNoteAtOnceKeepBothTexts) {
    ASSERT_TRUE(workspace->SelectByIndex(1));
    // Copy B, on the same folder.
    SettingsStore otherStore(dir.file("other-settings.json"));
    settings::WriteFirstRunDefaults(otherStore, "/opt/korvel/korvel", dir.file("other-autostart"));
    otherStore.WriteBool(settings::kSection, "FRTF", false);
    Workspace other(otherStore, nullptr);
    QTextDocument otherDocument;
    otherDocument.documentLayout();
    other.AttachDocument(otherDocument);
    Opener otherOpener(other);
    other.SetNoteOpener(&otherOpener);
    other.catalogue().Load();
    ASSERT_TRUE(other.SelectByIndex(1));

    QTextCursor(&otherDocument).insertText("MKB0001Q ");
    Type(" MKA0001Q");
    bool held = false;
    other.session().SetBeforeReplaceForTests([&](const QString& path) {
        if (QFileInfo(path).fileName() != "start.kvl" || std::exchange(held, true)) return;
        // While B's rename waits, A saves.
        workspace->session().Save();
    });
    other.session().Save();

    ASSERT_TRUE(held);
    EXPECT_EQ(Read(kWork, "start.kvl"), "MKB0001Q text of bbbb");
    // B kept A's text in a conflict note right after the note.
    ASSERT_EQ(other.tree().count(), 4);
    EXPECT_EQ(Read(other.tree().nodeAt(2)->noteId, "start.kvl"), "text of bbbb MKA0001Q");
}

// Another copy deleted the note being typed here: its folder went into the
// archive whole. Our save makes the folder again with our text, and the
// files only the archive holds now (a picture, the reminder) come back
// into it; nothing in the archive is changed.
TEST_F(NoteConflictTest, ASaveIntoANoteDeletedElsewhereBringsBackItsOtherFiles) {
    Write(kWork, "pic1.jpg", "picture bytes");
    Write(kWork, "remind.kvl", "reminder");
    ASSERT_TRUE(workspace->SelectByIndex(1));
    Type(" typed here");
    const QString archive = AppDir() + "deleted/" + kWork + "_" + QString::fromUtf8("Работа");
    ASSERT_TRUE(QDir().mkpath(AppDir() + "deleted"));
    ASSERT_TRUE(QDir().rename(AppDir() + "base/" + kWork, archive));
    WriteUnder(archive, "origin.kvl", "where it stood");

    workspace->session().Save();

    EXPECT_EQ(Read(kWork, "start.kvl"), "text of bbbb typed here");
    EXPECT_EQ(Read(kWork, "pic1.jpg"), "picture bytes");
    EXPECT_EQ(Read(kWork, "remind.kvl"), "reminder");
    EXPECT_FALSE(QFileInfo::exists(File(kWork, "origin.kvl")));
    EXPECT_EQ(workspace->tree().count(), 3);  // the archive held our text: no conflict
    QFile kept(archive + "/start.kvl");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "text of bbbb");
}

// A file only touched, or written by this copy, is no conflict.
TEST_F(NoteConflictTest, OurOwnWritesAndATouchAreNoConflict) {
    ASSERT_TRUE(workspace->SelectByIndex(1));
    Type(" one");
    workspace->session().Save();
    QFile file(File(kWork, "start.kvl"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    file.close();
    Type(" two");
    workspace->session().Save();
    workspace->session().WriteSettingsLines();
    EXPECT_EQ(workspace->tree().count(), 3);
    EXPECT_EQ(Read(kWork, "start.kvl"), "text of bbbb one two");
}

// The change watch: with unsaved edits the other version is kept and ours
// stays on view and on disk; without them the other version is simply shown.
TEST_F(NoteConflictTest, TheWatchKeepsTheirsBesideUnsavedEditsAndShowsItOtherwise) {
    ASSERT_TRUE(workspace->SelectByIndex(1));
    Type(" typed");
    Write(kWork, "start.kvl", "theirs while we typed");
    workspace->CatalogueWatch();
    ASSERT_EQ(workspace->tree().count(), 4);
    EXPECT_EQ(Read(NodeAt(2)->noteId, "start.kvl"), "theirs while we typed");
    EXPECT_EQ(Read(kWork, "start.kvl"), "text of bbbb typed");
    EXPECT_EQ(document.toPlainText(), "text of bbbb typed");

    Write(kWork, "start.kvl", "theirs again");
    workspace->CatalogueWatch();
    EXPECT_EQ(workspace->tree().count(), 4);
    EXPECT_EQ(document.toPlainText(), "theirs again");
    EXPECT_FALSE(workspace->state().isEditing());
}

// A protected note's copy stays sealed and opens with the note's password
// under its own NoteId; no word of it is on disk in the clear.
TEST_F(NoteConflictTest, AProtectedNotesCopyStaysSealed) {
    NoteCipher& cipher = workspace->cipher();
    const LineList setup = ReadLineFile(File(kLast, "setup.kvl"));
    Write(kLast, "start.kvl", "secret base");
    ProtectNoteFolder(kLast, {setup.lines, setup.encoding}, "pw", cipher);
    workspace->state().RememberedPassword = "pw";
    ASSERT_TRUE(workspace->SelectByIndex(2));
    EXPECT_TRUE(document.toPlainText().startsWith("secret base"));
    Type(" ours");
    // The other copy saves its text, sealed under the same password.
    Write(kLast, "start.kvl", EncodeLines({cipher.EncryptText("secret theirs", "pw")}));

    workspace->session().Save();

    ASSERT_EQ(workspace->tree().count(), 4);
    const QString copyId = NodeAt(3)->noteId;
    const QStringList copySetup = ReadLineFile(File(copyId, "setup.kvl")).lines;
    EXPECT_EQ(copySetup.value(0), "lock");
    EXPECT_TRUE(CheckVerifier(copySetup.value(1), copyId, "pw"));
    EXPECT_EQ(OpenSealedNoteText(copyId, "pw", cipher), "secret theirs");
    const QByteArray ours = OpenSealedNoteText(kLast, "pw", cipher);
    EXPECT_TRUE(ours.startsWith("secret base") && ours.endsWith(" ours")) << ours.toStdString();
    for (const QFileInfo& file : QDir(AppDir() + "base/" + copyId).entryInfoList(QDir::Files))
        EXPECT_FALSE(Read(copyId, file.fileName().toLatin1().constData()).contains("secret")) << file.fileName().toStdString();
}

// A copy made without the password keeps the original's verifier (older
// copies of the program would call its password wrong), and the user is
// told so; the first opening with the password makes the verifier its own.
TEST_F(NoteConflictTest, ACopyMadeWithoutThePasswordGetsItsOwnVerifierOnceOpened) {
    NoteCipher& cipher = workspace->cipher();
    const LineList setup = ReadLineFile(File(kLast, "setup.kvl"));
    Write(kLast, "start.kvl", "secret base");
    ProtectNoteFolder(kLast, {setup.lines, setup.encoding}, "pw", cipher);

    const QString copyId = workspace->KeepConflictCopy(kLast);
    EXPECT_TRUE(QFileInfo::exists(File(copyId, "conflict-of.kvl")));
    EXPECT_FALSE(CheckVerifier(ReadLineFile(File(copyId, "setup.kvl")).lines.value(1), copyId, "pw"));
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].contains(QString::fromUtf8("старые копии программы сочтут пароль неверным")))
        << dialogs.shown[0].toStdString();

    workspace->state().RememberedPassword = "pw";
    ASSERT_TRUE(workspace->SelectByIndex(3));
    ASSERT_EQ(workspace->state().NoteId, copyId);
    EXPECT_TRUE(document.toPlainText().startsWith("secret base"));
    EXPECT_TRUE(CheckVerifier(ReadLineFile(File(copyId, "setup.kvl")).lines.value(1), copyId, "pw"));
    EXPECT_FALSE(QFileInfo::exists(File(copyId, "conflict-of.kvl")));
    EXPECT_TRUE(OpenSealedNoteText(copyId, "pw", cipher).startsWith("secret base"));
    // The original's own verifier is untouched.
    EXPECT_TRUE(CheckVerifier(ReadLineFile(File(kLast, "setup.kvl")).lines.value(1), kLast, "pw"));
}

// A full disk while the other version is copied: nothing of ours is
// written over theirs, nothing half-made is left, the edit stays to retry.
TEST_F(NoteConflictTest, AFullDiskKeepsBothVersionsWhole) {
    test::SmallTmpfs disk(256);
    if (!disk.mounted()) GTEST_SKIP() << disk.skipReason().toStdString();
    Make(disk.path());
    ASSERT_TRUE(workspace->SelectByIndex(1));
    Type(" ours");
    Write(kWork, "start.kvl", QByteArray(20000, 't'));
    disk.Fill(4096);
    EXPECT_THROW(workspace->session().Save(), Error);
    EXPECT_EQ(Read(kWork, "start.kvl"), QByteArray(20000, 't'));
    EXPECT_EQ(workspace->tree().count(), 3);
    EXPECT_EQ(QDir(AppDir() + "base").entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).size(), 3);
    EXPECT_EQ(workspace->state().EditorMode, "EDIT");
    EXPECT_EQ(document.toPlainText(), "text of bbbb ours");

    QFile::remove(disk.file(".filler"));
    workspace->session().Save();
    ASSERT_EQ(workspace->tree().count(), 4);
    EXPECT_EQ(Read(NodeAt(2)->noteId, "start.kvl"), QByteArray(20000, 't'));
    EXPECT_EQ(Read(kWork, "start.kvl"), "text of bbbb ours");
}

}  // namespace
}  // namespace korvel
