// The workspace without a window: the selection and the open note, the
// change watch over another copy's writes, removals, and the writes at exit
// and at the end of a session.
#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTextCursor>
#include <QTextDocument>

#include "app/recording_dialogs.h"
#include "catalogue/catalogue_model.h"
#include "catalogue/catalogue_store.h"
#include "notes/note_recovery.h"
#include "platform/code_page.h"
#include "platform/error.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"
#include "support/temp_program_dir.h"
#include "workspace/note_opener.h"
#include "workspace/note_session.h"
#include "workspace/workspace.h"

namespace korvel {
namespace {

QString Id(int i) { return QStringLiteral("0000000000000000000000000000000%1").arg(i); }
QByteArray Ansi(const char* text) { return CodePage::ansi().encode(QString::fromUtf8(text)); }

// Opens notes the way the note editor does, and remembers what it opened and
// how many nodes the tree held at that moment.
class TextOpener : public NoteOpener {
public:
    explicit TextOpener(Workspace& workspace) : workspace_(workspace) {}
    void OpenNote(CatalogueNode& node) override {
        opened << node.caption;
        treeSizes << workspace_.tree().count();
        NoteSession& session = workspace_.session();
        QStringList names;
        for (const CatalogueNode* n = &node; n && n->parent; n = n->parent) names.prepend(n->caption);
        session.SetTitle(names.join(" / "));
        if (session.Begin(node.noteId) != NoteSession::Kind::Clear) throw SilentAbort();
        session.ReadClearText();
        session.RecordFileTime();
    }
    QStringList opened;
    QList<int> treeSizes;

private:
    Workspace& workspace_;
};

//   0 Дом
//   1 Работа
//   2   Встречи
//   3   Проекты
//   4     Korvel
class WorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Called again by tests that run cases: no sidecar of a case before.
        QFile::remove(dir.file("test.sum"));
        dir.write("test.tre", Ansi("Дом\r\nРабота\r\n\tВстречи\r\n\tПроекты\r\n\t\tKorvel\r\n"));
        QByteArray ids, icons;
        for (int i = 0; i < 5; ++i) {
            ids += Id(i).toLatin1() + "\r\n";
            icons += QByteArray::number(i + 1) + "\r\n";
            dir.write("base/" + Id(i) + "/start.kvl", "note " + QByteArray::number(i));
            dir.write("base/" + Id(i) + "/setup.kvl",
                      "unlock\r\n" + Id(i).toLatin1() + "\r\n8\r\n0\r\n0\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n");
        }
        dir.write("test.ids", ids);
        dir.write("test.ims", icons);
        store = std::make_unique<SettingsStore>(dir.file("settings.json"));
        settings::WriteFirstRunDefaults(*store, "/opt/korvel/korvel", dir.file("autostart"));
        store->WriteBool(settings::kSection, "FRTF", false);
        workspace = std::make_unique<Workspace>(*store, nullptr);
        document.documentLayout();
        workspace->AttachDocument(document);
        opener = std::make_unique<TextOpener>(*workspace);
        workspace->SetNoteOpener(opener.get());
        workspace->catalogue().Load();
        startSet = CatalogueSetHash(ReadCatalogueSnapshot(CatalogueFiles::In(dir.path())));
    }
    QByteArray LastSavedSet() const {
        if (!QFileInfo::exists(dir.file("test.sum"))) return startSet;
        QByteArray lines;
        for (const char* name : {"test.tre\t", "test.ids\t", "test.ims\t"})
            for (const QByteArray& line : dir.read("test.sum").split('\n'))
                if (line.startsWith(name)) lines += line + '\n';
        return QCryptographicHash::hash(lines, QCryptographicHash::Sha256).toHex();
    }
    QByteArray startSet;
    // The other copy's write: its file is 30 seconds newer than ours. Its
    // test.tre comes with the sidecar for the set as it now stands, as
    // another copy's save writes it.
    void WriteAsAnotherCopy(const QString& file, const QByteArray& bytes) {
        dir.write(file, bytes);
        QFile f(dir.file(file));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(30), QFileDevice::FileModificationTime));
        f.close();
        if (file != "test.tre") return;
        const QByteArray ids = dir.read("test.ids");
        // A copy that had read the last save: the set the sidecar on disk
        // describes, or the files as they were at the start.
        dir.write("test.sum", CatalogueSumText(bytes, ids, dir.read("test.ims"), ids.count('\n'), LastSavedSet()));
        QFile sum(dir.file("test.sum"));
        ASSERT_TRUE(sum.open(QIODevice::ReadWrite));
        ASSERT_TRUE(sum.setFileTime(QDateTime::currentDateTime().addSecs(30), QFileDevice::FileModificationTime));
    }
    void Type(const QString& text) {
        QTextCursor cursor(&document);
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
    }
    QString Selected() const {
        const CatalogueNode* node = workspace->selectedNode();
        return node ? node->caption : QString();
    }

    test::TempProgramDir dir;
    test::RecordingDialogs dialogs;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<Workspace> workspace;
    QTextDocument document;
    std::unique_ptr<TextOpener> opener;
};

TEST_F(WorkspaceTest, SelectingANodeOpensItsNoteAndHighlightsIt) {
    ASSERT_TRUE(workspace->SelectByIndex(2));
    EXPECT_EQ(opener->opened, QStringList{QString::fromUtf8("Встречи")});
    EXPECT_EQ(document.toPlainText(), "note 2");
    EXPECT_EQ(workspace->state().NoteId, Id(2));
    EXPECT_EQ(workspace->selection().selectedRows(), QModelIndexList{workspace->selection().currentIndex()});
    EXPECT_FALSE(workspace->SelectByIndex(5));
    // A note that cannot be opened at start fails without a word.
    QFile::remove(dir.file("base/" + Id(4) + "/setup.kvl"));
    EXPECT_TRUE(workspace->SelectQuietly(4));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();
}

TEST_F(WorkspaceTest, OwnSaveNeverReloadsAnotherCopysChangeDoes) {
    ASSERT_TRUE(workspace->SelectByIndex(3));
    workspace->tree().nodeAt(0)->caption = "Renamed";
    workspace->SaveCatalogueNow();
    workspace->CatalogueWatch();
    EXPECT_EQ(workspace->tree().nodeAt(0)->caption, "Renamed");  // no reload of our own save

    dir.write("test.ids", "0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n");
    dir.write("test.ims", "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n");
    WriteAsAnotherCopy("test.tre", Ansi("Новый\r\nРабота\r\n\tПроекты\r\n\t\tKorvel\r\n\tВстречи\r\nДом\r\n"));
    workspace->CatalogueWatch();
    EXPECT_EQ(workspace->tree().count(), 6);
    EXPECT_EQ(workspace->tree().nodeAt(0)->caption, QString::fromUtf8("Новый"));
    // No NoteId in common: the same absolute index is selected again.
    EXPECT_EQ(Selected(), "Korvel");
    // And the next tick sees nothing new.
    workspace->tree().nodeAt(0)->caption = "Kept";
    workspace->CatalogueWatch();
    EXPECT_EQ(workspace->tree().nodeAt(0)->caption, "Kept");
}

// The open note's node moved in another copy's catalogue: it stays selected
// and on view as it is, typing included; it is not read again.
TEST_F(WorkspaceTest, AReloadKeepsTheOpenNoteByItsNoteIdWithWhatWasTyped) {
    ASSERT_TRUE(workspace->SelectByIndex(2));
    Type(" typed");
    QSignalSpy kept(workspace.get(), &Workspace::openNodeKept);
    dir.write("test.ids", "00000000000000000000000000000009\r\n" + dir.read("test.ids"));
    dir.write("test.ims", "0\r\n" + dir.read("test.ims"));
    WriteAsAnotherCopy("test.tre", Ansi("Новый\r\n") + dir.read("test.tre"));
    workspace->CatalogueWatch();

    EXPECT_EQ(workspace->tree().count(), 6);
    EXPECT_EQ(Selected(), QString::fromUtf8("Встречи"));
    EXPECT_EQ(opener->opened.size(), 1);
    EXPECT_EQ(kept.size(), 1);
    EXPECT_EQ(document.toPlainText(), "note 2 typed");
    workspace->session().FlushIfEditing();
    EXPECT_EQ(dir.read("base/" + Id(2) + "/start.kvl"), "note 2 typed");
}

// Another copy removed the open note's node and its folder while we typed:
// the words go to the recovery folder under the note's path, and the user is
// told where.
// Another copy removed a node this copy renamed meanwhile: the merge keeps
// the node, and its folder comes back from the archive the removal made.
TEST_F(WorkspaceTest, ANodeRenamedHereAndRemovedElsewhereComesBackWithItsNote) {
    workspace->tree().nodeAt(0)->caption = "Home renamed";  // Дом
    const QString archive = "deleted/" + Id(0) + QString::fromUtf8("_Дом");
    dir.write(archive + "/start.kvl", "note 0");
    dir.write(archive + "/setup.kvl", dir.read("base/" + Id(0) + "/setup.kvl"));
    QDir(dir.file("base/" + Id(0))).removeRecursively();
    QSignalSpy notices(workspace.get(), &Workspace::catalogueNotice);
    dir.write("test.ids", dir.read("test.ids").mid(34));
    dir.write("test.ims", dir.read("test.ims").mid(3));
    WriteAsAnotherCopy("test.tre", dir.read("test.tre").mid(dir.read("test.tre").indexOf('\n') + 1));

    workspace->CatalogueWatch();
    EXPECT_EQ(workspace->tree().count(), 5);
    EXPECT_EQ(workspace->tree().nodeAt(0)->noteId, Id(0));
    EXPECT_EQ(dir.read("base/" + Id(0) + "/start.kvl"), "note 0");
    EXPECT_TRUE(QFile::exists(dir.file(archive + "/start.kvl")));  // the archive stays
    ASSERT_FALSE(notices.isEmpty());
    EXPECT_TRUE(notices.last()[0].toString().contains("Home renamed"));
}

// Another copy removing a node moves its folder into the archive a moment
// before it writes its tree: a look in between must not bring the folder
// back, or it would be left without a node once that tree arrives.
TEST_F(WorkspaceTest, AFolderRemovedJustBeforeTheOtherCopysTreeIsNotBroughtBack) {
    const QString archive = "deleted/" + Id(0) + QString::fromUtf8("_Дом");
    dir.write(archive + "/start.kvl", "note 0");
    dir.write(archive + "/setup.kvl", dir.read("base/" + Id(0) + "/setup.kvl"));
    QDir(dir.file("base/" + Id(0))).removeRecursively();
    workspace->CatalogueWatch();
    EXPECT_FALSE(QFileInfo::exists(dir.file("base/" + Id(0))));

    dir.write("test.ids", dir.read("test.ids").mid(34));
    dir.write("test.ims", dir.read("test.ims").mid(3));
    WriteAsAnotherCopy("test.tre", dir.read("test.tre").mid(dir.read("test.tre").indexOf('\n') + 1));
    workspace->CatalogueWatch();
    workspace->CatalogueWatch();
    bool named = false;
    workspace->tree().forEach([&](const CatalogueNode& node) { named = named || node.noteId == Id(0); });
    EXPECT_FALSE(named);
    EXPECT_FALSE(QFileInfo::exists(dir.file("base/" + Id(0))));
    EXPECT_TRUE(QFile::exists(dir.file(archive + "/start.kvl")));
}

// Another copy removed the node and folder of the note being typed here:
// the node stays (with the nodes above it) and the text is written into the
// folder made again. Without typing here, the note just leaves the editor.
TEST_F(WorkspaceTest, ANoteRemovedElsewhereWhileTypedHereKeepsItsNodeAndText) {
    for (const bool typed : {true, false}) {
        SCOPED_TRACE(typed ? "typed here" : "nothing typed");
        SetUp();
        dialogs.shown.clear();
        ASSERT_TRUE(workspace->SelectByIndex(2));
        if (typed) Type(" typed");
        QSignalSpy forgotten(workspace.get(), &Workspace::noteForgotten);
        QDir(dir.file("base/" + Id(2))).removeRecursively();
        dir.write("test.ids", Id(0).toLatin1() + "\r\n" + Id(1).toLatin1() + "\r\n");
        dir.write("test.ims", "0\r\n0\r\n");
        WriteAsAnotherCopy("test.tre", Ansi("Дом\r\nРабота\r\n"));
        workspace->CatalogueWatch();

        if (typed) {
            EXPECT_EQ(forgotten.size(), 0);
            EXPECT_EQ(workspace->tree().count(), 3);
            EXPECT_EQ(Selected(), QString::fromUtf8("Встречи"));
            workspace->session().FlushIfEditing();
            EXPECT_EQ(dir.read("base/" + Id(2) + "/start.kvl"), "note 2 typed");
            EXPECT_TRUE(QFile::exists(dir.file("base/" + Id(2) + "/setup.kvl")));
        } else {
            EXPECT_EQ(forgotten.size(), 1);
            EXPECT_TRUE(workspace->state().NoteId.isEmpty());
            EXPECT_FALSE(QFile::exists(dir.file("base/" + Id(2))));
        }
        EXPECT_TRUE(QDir(RecoveryFolder()).entryList({"*.kvl"}).isEmpty());
        EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();
        workspace.reset();
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
    }
}

// The neighbour that becomes current during a removal has its note opened
// once the node is gone, never inside the removal.
TEST_F(WorkspaceTest, ARemovalOpensTheNeighboursNoteAfterItOnce) {
    ASSERT_TRUE(workspace->SelectByIndex(4));
    workspace->RemoveNode(workspace->selectedNode());
    EXPECT_EQ(opener->opened, (QStringList{"Korvel", QString::fromUtf8("Проекты")}));
    EXPECT_EQ(opener->treeSizes, (QList<int>{5, 4}));
    EXPECT_EQ(workspace->selection().selectedRows(), QModelIndexList{workspace->selection().currentIndex()});

    // The last node of all: nothing is left to show.
    ASSERT_TRUE(workspace->SelectByIndex(0));
    for (int i = workspace->tree().count() - 1; i >= 1; --i) workspace->model().removeNode(workspace->tree().nodeAt(i));
    QSignalSpy forgotten(workspace.get(), &Workspace::noteForgotten);
    workspace->RemoveNode(workspace->tree().nodeAt(0));
    EXPECT_EQ(forgotten.size(), 1);
    EXPECT_TRUE(workspace->state().NoteId.isEmpty());
}

// An exit that cannot write the note says so and leaves everything as it
// was, reminders included; once the way is clear it writes the note and the
// catalogue.
TEST_F(WorkspaceTest, AnExitThatCannotWriteTheNoteEndsNothing) {
    ASSERT_TRUE(workspace->SelectByIndex(3));
    Type(" typed");
    workspace->tree().nodeAt(4)->icon = 9;
    const QString text = dir.file("base/" + Id(3) + "/start.kvl");
    QFile::remove(text);
    ASSERT_TRUE(QDir().mkpath(text));  // a folder where the file should be
    const QByteArray icons = dir.read("test.ims");
    workspace->timers().reminderScan.start();

    EXPECT_FALSE(workspace->WriteAllForExit());
    EXPECT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dir.read("test.ims"), icons);
    EXPECT_TRUE(workspace->timers().reminderScan.isActive());
    EXPECT_EQ(document.toPlainText(), "note 3 typed");

    ASSERT_TRUE(QDir().rmdir(text));
    EXPECT_TRUE(workspace->WriteAllForExit());
    EXPECT_EQ(dir.read("base/" + Id(3) + "/start.kvl"), "note 3 typed");
    EXPECT_EQ(dir.read("test.ims"), QByteArray("1\r\n2\r\n3\r\n4\r\n9\r\n"));
    EXPECT_EQ(settings::Read(*store, settings::kLastNodeIndex), 3);
    EXPECT_FALSE(workspace->timers().reminderScan.isActive());
}

// At the end of a session nobody answers: a note that cannot be written goes
// to the recovery folder, the catalogue is written all the same, and the
// note is offered again at the next start.
TEST_F(WorkspaceTest, TheSessionEndKeepsWhatCannotBeWrittenAndOffersItLater) {
    ASSERT_TRUE(workspace->SelectByIndex(2));
    Type(" typed");
    workspace->tree().nodeAt(0)->caption = "Home";
    const QString text = dir.file("base/" + Id(2) + "/start.kvl");
    QFile::remove(text);
    ASSERT_TRUE(QDir().mkpath(text));
    workspace->WriteAllUnattended();
    EXPECT_TRUE(dir.read("test.tre").startsWith("Home\r\n"));
    ASSERT_EQ(FindRecoveredNotes().size(), 1);

    ASSERT_TRUE(QDir().rmdir(text));
    dir.write("base/" + Id(2) + "/start.kvl", "older text");
    dialogs.answers = {true};
    workspace->OfferRecoveredNotes(true);
    EXPECT_EQ(dir.read("base/" + Id(2) + "/start.kvl"), "note 2 typed");
    // The note on view is read again: the restored words, not an edit.
    EXPECT_EQ(document.toPlainText(), "note 2 typed");
    EXPECT_FALSE(workspace->session().isEditing());
    EXPECT_TRUE(FindRecoveredNotes().isEmpty());
}

// Another copy's save that lands between our read and our write is merged
// in before the exit's write and before the write after a removal: its node
// and ours are both in the files afterwards.
TEST_F(WorkspaceTest, TheExitAndARemovalMergeAnotherCopysSaveBeforeWriting) {
    enum Path { Exit, Removal };
    for (const Path path : {Exit, Removal}) {
        SCOPED_TRACE(path == Exit ? "exit" : "removal");
        SetUp();
        CatalogueNode* ours = workspace->model().appendNode(workspace->tree().root(), "Ours", 0, Id(7));
        ASSERT_TRUE(ours);
        dir.write("test.ids", dir.read("test.ids") + Id(8).toLatin1() + "\r\n");
        dir.write("test.ims", dir.read("test.ims") + "0\r\n");
        WriteAsAnotherCopy("test.tre", dir.read("test.tre") + Ansi("Theirs\r\n"));

        if (path == Exit) {
            ASSERT_TRUE(workspace->WriteAllForExit());
        } else {
            workspace->RemoveNodeLater(workspace->tree().nodeAt(0));  // Дом
            QCoreApplication::processEvents();
        }
        const QByteArray tre = dir.read("test.tre");
        EXPECT_TRUE(tre.contains("Ours\r\n")) << tre.constData();
        EXPECT_TRUE(tre.contains("Theirs\r\n")) << tre.constData();
        EXPECT_TRUE(dir.read("test.ids").contains(Id(7).toLatin1()));
        EXPECT_TRUE(dir.read("test.ids").contains(Id(8).toLatin1()));
        EXPECT_EQ(tre.contains(Ansi("Дом\r\n")), path == Exit);
        EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();
    }
}

}  // namespace
}  // namespace korvel
