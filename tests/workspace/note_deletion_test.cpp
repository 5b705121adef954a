// Deleting a note as one workspace command, with another copy of the
// program at work on the same folder: a merge while the question is open,
// the node gone meanwhile, and the other copy's save landing in the note
// folder while the neighbour's note is being opened.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <functional>

#include "app/recording_dialogs.h"
#include "base/message_ids.h"
#include "base/messages.h"
#include "catalogue/catalogue_store.h"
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
QString U(const char* text) { return QString::fromUtf8(text); }

// Opens notes as the note editor does; beforeOpen runs first (a password
// question that stays open while another copy works).
class RecordingOpener : public NoteOpener {
public:
    explicit RecordingOpener(Workspace& workspace) : workspace_(workspace) {}
    void OpenNote(CatalogueNode& node) override {
        opened << node.caption;
        if (beforeOpen) beforeOpen(node);
        NoteSession& session = workspace_.session();
        if (session.Begin(node.noteId) != NoteSession::Kind::Clear) throw SilentAbort();
        session.ReadClearText();
        session.RecordFileTime();
    }
    QStringList opened;
    std::function<void(CatalogueNode&)> beforeOpen;

private:
    Workspace& workspace_;
};

// One running copy of the program over the shared data folder.
struct Copy {
    explicit Copy(SettingsStore& store) : workspace(store, nullptr), opener(workspace) {
        document.documentLayout();
        workspace.AttachDocument(document);
        workspace.SetNoteOpener(&opener);
        workspace.catalogue().Load();
    }
    void Type(const QString& text) {
        QTextCursor cursor(&document);
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
    }
    QStringList Captions() {
        QStringList out;
        workspace.tree().forEach([&](const CatalogueNode& n) { out << QString(n.depth(), '-') + n.caption; });
        return out;
    }
    bool Names(const QString& noteId) { return workspace.NodeForNoteId(noteId) != nullptr; }
    QTextDocument document;
    Workspace workspace;
    RecordingOpener opener;
};

//   0 Дом
//   1 Работа
//   2   Встречи
//   3   Проекты
//   4     Korvel
class NoteDeletionTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("test.tre", Ansi("Дом\r\nРабота\r\n\tВстречи\r\n\tПроекты\r\n\t\tKorvel\r\n"));
        QByteArray ids, icons;
        for (int i = 0; i < 5; ++i) {
            ids += Id(i).toLatin1() + "\r\n";
            icons += "0\r\n";
            dir.write("base/" + Id(i) + "/start.kvl", "note " + QByteArray::number(i));
            dir.write("base/" + Id(i) + "/setup.kvl",
                      "unlock\r\n" + Id(i).toLatin1() + "\r\n8\r\n0\r\n0\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n");
        }
        dir.write("test.ids", ids);
        dir.write("test.ims", icons);
        QFile::remove(dir.file("test.sum"));  // a sidecar of an earlier round's files
        store = std::make_unique<SettingsStore>(dir.file("settings.json"));
        settings::WriteFirstRunDefaults(*store, "/opt/korvel/korvel", dir.file("autostart"));
        store->WriteBool(settings::kSection, "FRTF", false);
        a = std::make_unique<Copy>(*store);
    }
    // Another copy's save of the catalogue (with the sidecar it writes), a
    // little newer than ours.
    void WriteCatalogueAsAnotherCopy(const QByteArray& tre, const QStringList& noteIds) {
        QByteArray ids, icons;
        for (const QString& id : noteIds) {
            ids += id.toLatin1() + "\r\n";
            icons += "0\r\n";
        }
        dir.write("test.ids", ids);
        dir.write("test.ims", icons);
        dir.write("test.tre", tre);
        dir.write("test.sum", CatalogueSumText(tre, ids, icons, noteIds.size()));
        for (const char* name : {"test.tre", "test.ids", "test.ims", "test.sum"}) {
            QFile f(dir.file(name));
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(30), QFileDevice::FileModificationTime));
        }
    }
    QStringList Deleted() const { return QDir(dir.file("deleted")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name); }
    // What the controller does: the NoteId kept across the question, which
    // runs `meanwhile` while it is open.
    QString AskThenDelete(Copy& copy, int index, const std::function<void()>& meanwhile) {
        const CatalogueNode* node = copy.workspace.tree().nodeAt(index);
        EXPECT_TRUE(node);
        const QString noteId = node->noteId, caption = node->caption;
        dialogs.onConfirm = meanwhile;
        dialogs.answers = {true};
        EXPECT_TRUE(UserDialogs().Confirm(ResString(msg::kDeleteNote)));
        dialogs.onConfirm = nullptr;
        return copy.workspace.DeleteNote(noteId, caption);
    }

    test::TempProgramDir dir;
    test::RecordingDialogs dialogs;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<Copy> a;
};

// The folder moves into the archive, with the last words typed; the
// catalogue is written; only then does the neighbour's note open.
TEST_F(NoteDeletionTest, TheFolderMovesTheCatalogueIsWrittenThenTheNeighbourOpens) {
    ASSERT_TRUE(a->workspace.SelectByIndex(2));
    a->Type(" typed");
    QStringList seenAtOpen;
    a->opener.beforeOpen = [&](CatalogueNode& node) {
        seenAtOpen << node.caption << QString::number(dir.read("test.ids").contains(Id(2).toLatin1()))
                   << QString::number(QFileInfo::exists(dir.file("base/" + Id(2))));
    };
    const QString archive = a->workspace.DeleteNote(Id(2), U("Встречи"));
    EXPECT_EQ(QDir::cleanPath(archive), dir.file("deleted/" + Id(2) + U("_Встречи")));
    EXPECT_EQ(seenAtOpen, (QStringList{U("Проекты"), "0", "0"}));
    EXPECT_EQ(dir.read("deleted/" + Id(2) + U("_Встречи/start.kvl")), "note 2 typed");
    EXPECT_EQ(a->Captions(), (QStringList{U("Дом"), U("Работа"), U("-Проекты"), U("--Korvel")}));
    EXPECT_EQ(a->workspace.state().NoteId, Id(3));
    EXPECT_EQ(a->document.toPlainText(), "note 3");
    EXPECT_TRUE(dialogs.shown.filter("error").isEmpty()) << dialogs.shown.join('\n').toStdString();
}

// Another copy's tree merged while the question is open rebuilds every node:
// the node asked about is the one deleted, the other copy's node stays.
TEST_F(NoteDeletionTest, AMergeWhileTheQuestionIsOpenDeletesTheNodeAskedAbout) {
    ASSERT_TRUE(a->workspace.SelectByIndex(4));
    dir.write("base/" + Id(9) + "/start.kvl", "note 9");
    dir.write("base/" + Id(9) + "/setup.kvl", "unlock\r\n" + Id(9).toLatin1() + "\r\n");
    AskThenDelete(*a, 4, [&] {
        WriteCatalogueAsAnotherCopy(Ansi("Новый\r\nДом\r\nРабота\r\n\tВстречи\r\n\tПроекты\r\n\t\tKorvel\r\n"),
                                    {Id(9), Id(0), Id(1), Id(2), Id(3), Id(4)});
        a->workspace.CatalogueWatch();
        ASSERT_EQ(a->workspace.tree().count(), 6);
    });
    EXPECT_EQ(a->Captions(), (QStringList{U("Новый"), U("Дом"), U("Работа"), U("-Встречи"), U("-Проекты")}));
    EXPECT_EQ(Deleted(), QStringList{Id(4) + "_Korvel"});
    EXPECT_FALSE(QFileInfo::exists(dir.file("base/" + Id(4))));
    EXPECT_TRUE(dir.read("test.ids").contains(Id(9).toLatin1()));
    EXPECT_FALSE(dir.read("test.ids").contains(Id(4).toLatin1()));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dir.read("base/" + Id(i) + "/start.kvl"), "note " + QByteArray::number(i));
}

// The node went while the question was open (another copy deleted it), or
// got a child there: the user is told, and nothing is deleted here.
TEST_F(NoteDeletionTest, ANodeGoneOrWithChildrenAfterTheQuestionDeletesNothing) {
    // Deleted by the other copy: its folder is in its archive already.
    QString message;
    try {
        AskThenDelete(*a, 4, [&] {
            ASSERT_TRUE(QDir().mkpath(dir.file("deleted")));
            ASSERT_TRUE(QDir().rename(dir.file("base/" + Id(4)), dir.file("deleted/" + Id(4) + "_Korvel")));
            WriteCatalogueAsAnotherCopy(Ansi("Дом\r\nРабота\r\n\tВстречи\r\n\tПроекты\r\n"), {Id(0), Id(1), Id(2), Id(3)});
            a->workspace.CatalogueWatch();
        });
    } catch (const Error& e) {
        message = e.message();
    }
    EXPECT_EQ(message, ResString(msg::kNodeGoneMeanwhile).arg("Korvel"));
    EXPECT_EQ(Deleted(), QStringList{Id(4) + "_Korvel"});
    EXPECT_EQ(a->Captions(), (QStringList{U("Дом"), U("Работа"), U("-Встречи"), U("-Проекты")}));
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(QFileInfo::exists(dir.file("base/" + Id(i) + "/start.kvl")));

    // Встречи got a child from the other copy meanwhile.
    message.clear();
    dir.write("base/" + Id(8) + "/start.kvl", "note 8");
    dir.write("base/" + Id(8) + "/setup.kvl", "unlock\r\n" + Id(8).toLatin1() + "\r\n");
    try {
        AskThenDelete(*a, 2, [&] {
            WriteCatalogueAsAnotherCopy(Ansi("Дом\r\nРабота\r\n\tВстречи\r\n\t\tНовая\r\n\tПроекты\r\n"),
                                        {Id(0), Id(1), Id(2), Id(8), Id(3)});
            a->workspace.CatalogueWatch();
        });
    } catch (const Error& e) {
        message = e.message();
    }
    EXPECT_EQ(message, ResString(msg::kHasSubcategories));
    EXPECT_EQ(dir.read("base/" + Id(2) + "/start.kvl"), "note 2");
    EXPECT_EQ(Deleted(), QStringList{Id(4) + "_Korvel"});
}

// The open note that cannot be written is not deleted: its folder, its node
// and the typing stay.
TEST_F(NoteDeletionTest, AnOpenNoteThatCannotBeWrittenIsNotDeleted) {
    ASSERT_TRUE(a->workspace.SelectByIndex(4));
    a->Type(" typed");
    const QString text = dir.file("base/" + Id(4) + "/start.kvl");
    ASSERT_TRUE(QFile::remove(text));
    ASSERT_TRUE(QDir().mkpath(text));  // a folder where the file should be
    EXPECT_THROW(a->workspace.DeleteNote(Id(4), "Korvel"), Error);
    EXPECT_TRUE(Deleted().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(dir.file("base/" + Id(4) + "/setup.kvl")));
    EXPECT_TRUE(a->Names(Id(4)));
    EXPECT_EQ(a->document.toPlainText(), "note 4 typed");
    EXPECT_TRUE(a->workspace.session().isEditing());
}

// Copy B types into Korvel and autosaves while copy A, deleting Korvel,
// opens the neighbour (whose password question may stay open for long).
// B's text is never deleted: it makes the folder again, B keeps the node it
// wrote, and A takes the node back from B's tree; the archive keeps A's
// older copy beside it. The same when B's save came just before the move:
// then the text is in the archive, and B brings the folder back from it.
TEST_F(NoteDeletionTest, AnotherCopysSaveDuringTheDeletionIsNeverLost) {
    for (const bool beforeTheMove : {false, true}) {
        SCOPED_TRACE(beforeTheMove ? "B saved just before the move" : "B saved while A opened the neighbour");
        if (beforeTheMove) {
            a.reset();
            QDir(dir.path()).removeRecursively();
            QDir().mkpath(dir.path());
            SetUp();
        }
        Copy b(*store);
        ASSERT_TRUE(b.workspace.SelectByIndex(4));
        b.Type(" B-PWRACE");
        ASSERT_TRUE(a->workspace.SelectByIndex(4));
        if (beforeTheMove) b.workspace.session().Save();
        a->opener.beforeOpen = [&](CatalogueNode&) {
            if (!beforeTheMove) b.workspace.session().Save();
        };
        a->workspace.DeleteNote(Id(4), "Korvel");
        a->opener.beforeOpen = nullptr;
        EXPECT_EQ(a->opener.opened.last(), U("Проекты"));
        EXPECT_FALSE(a->Names(Id(4)));

        // B's next tick merges A's tree: the node B wrote stays.
        b.workspace.CatalogueWatch();
        EXPECT_TRUE(b.Names(Id(4)));
        b.workspace.SaveCatalogueNow();
        // A's next tick merges B's tree: the node is back.
        a->workspace.CatalogueWatch();
        EXPECT_TRUE(a->Names(Id(4)));
        b.workspace.CatalogueWatch();
        a->workspace.CatalogueWatch();

        EXPECT_EQ(dir.read("base/" + Id(4) + "/start.kvl"), "note 4 B-PWRACE");
        EXPECT_EQ(b.document.toPlainText(), "note 4 B-PWRACE");
        EXPECT_EQ(dir.read("deleted/" + Id(4) + "_Korvel/start.kvl"), beforeTheMove ? "note 4 B-PWRACE" : "note 4");
        EXPECT_TRUE(a->Names(Id(4)));
        EXPECT_TRUE(b.Names(Id(4)));
        EXPECT_TRUE(dir.read("test.ids").contains(Id(4).toLatin1()));
    }
}

// The missing-note question: the node is found again by its NoteId once it
// is answered; gone meanwhile, or its folder back, nothing is removed.
TEST_F(NoteDeletionTest, AMissingNotesNodeIsRemovedOnlyWhileItIsStillMissing) {
    struct Case {
        const char* what;
        bool folderBack;
        bool removed;
    };
    for (const Case& c : {Case{"still missing", false, true}, Case{"its folder came back", true, false}}) {
        SCOPED_TRACE(c.what);
        const QString folder = dir.file("base/" + Id(2));
        const QString aside = dir.file("aside");
        ASSERT_TRUE(QDir().rename(folder, aside));
        a->workspace.RemoveMissingNoteLater(Id(2));
        // Meanwhile another copy's tree rebuilds every node.
        dir.write("base/" + Id(9) + "/start.kvl", "note 9");
        dir.write("base/" + Id(9) + "/setup.kvl", "unlock\r\n" + Id(9).toLatin1() + "\r\n");
        WriteCatalogueAsAnotherCopy(Ansi("Новый\r\nДом\r\nРабота\r\n\tВстречи\r\n\tПроекты\r\n\t\tKorvel\r\n"),
                                    {Id(9), Id(0), Id(1), Id(2), Id(3), Id(4)});
        a->workspace.CatalogueWatch();
        ASSERT_EQ(a->workspace.tree().count(), 6);
        if (c.folderBack) ASSERT_TRUE(QDir().rename(aside, folder));
        QCoreApplication::processEvents();
        EXPECT_EQ(a->Names(Id(2)), !c.removed);
        EXPECT_EQ(a->workspace.tree().count(), c.removed ? 5 : 6);
        EXPECT_EQ(dir.read("test.ids").contains(Id(2).toLatin1()), !c.removed);
        EXPECT_TRUE(a->Names(Id(3)));
        EXPECT_TRUE(a->Names(Id(4)));
        if (c.removed) ASSERT_TRUE(QDir().rename(aside, folder));
        a.reset();
        SetUp();
    }
}

// The change watch's own question (here: another copy's tree drops most
// nodes, apply it?) runs the timers on; the watch's next tick then waits
// instead of running its steps under the question still open (here it
// would read the open note again, changed on disk meanwhile).
TEST_F(NoteDeletionTest, AWatchTickDuringTheWatchsOwnQuestionWaits) {
    QByteArray tre;
    QStringList ids;
    for (int i = 0; i < 30; ++i) {
        const QString id = QStringLiteral("%1").arg(100 + i, 32, 10, QLatin1Char('0'));
        tre += "Note " + QByteArray::number(i) + "\r\n";
        ids << id;
        dir.write("base/" + id + "/start.kvl", "text");
        dir.write("base/" + id + "/setup.kvl", "unlock\r\n" + id.toLatin1() + "\r\n");
    }
    WriteCatalogueAsAnotherCopy(tre, ids);
    a = std::make_unique<Copy>(*store);
    ASSERT_EQ(a->workspace.tree().count(), 30);
    ASSERT_TRUE(a->workspace.SelectByIndex(0));
    WriteCatalogueAsAnotherCopy("Note 0\r\n", {ids.first()});
    QTimer& watch = a->workspace.timers().changeWatch;
    int asked = 0;
    qsizetype opensWhileAsked = -1;
    dialogs.onConfirm = [&] {
        if (++asked > 1) return;
        dir.write("base/" + ids.first() + "/start.kvl", "changed elsewhere");
        const qsizetype before = a->opener.opened.size();
        QMetaObject::invokeMethod(&watch, "timeout", Qt::DirectConnection);
        opensWhileAsked = a->opener.opened.size() - before;
    };
    dialogs.answers = {false, false};
    QMetaObject::invokeMethod(&watch, "timeout", Qt::DirectConnection);
    EXPECT_EQ(asked, 1) << dialogs.shown.join('\n').toStdString();
    EXPECT_EQ(opensWhileAsked, 0);
    EXPECT_EQ(a->workspace.tree().count(), 30);
    // Once the question is answered the tick goes on: the note is read again.
    EXPECT_EQ(a->document.toPlainText(), "changed elsewhere");
}

}  // namespace
}  // namespace korvel
