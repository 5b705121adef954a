// The trash: notes deleted through the main window come back to their
// places, with everything their folders held.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "app/main_window.h"
#include "app/recording_dialogs.h"
#include "catalogue/catalogue_model.h"
#include "catalogue/trash.h"
#include "catalogue/ui/trash_window.h"
#include "notes/note_history.h"
#include "notes/note_protection.h"
#include "platform/line_file.h"
#include "protection/note_cipher.h"
#include "platform/clock.h"
#include "platform/code_page.h"
#include "platform/error.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"
#include "support/file_state.h"
#include "support/temp_program_dir.h"
#include "workspace/workspace.h"

namespace korvel {
namespace {

// Drives the main window over a scratch program folder: notes are deleted through its menu, then
// restored or removed for good by direct calls or by acting in the trash window, and the tree, the
// catalogue files and the note folders are compared with what they should be. The tests share a
// fixture with one window, a settable clock and scripted dialog answers. Deletion times decide the
// order of the trash, so each deletion through the helper moves the clock on. Where a subtree is
// deleted, its children go before their parent and come back after it, last deleted first, which
// puts the old positions right.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }
QString Id(int n) { return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0')); }

// Time stands still until a test changes now, so deletion times can be compared to the second. The
// program holds a pointer to this object, so a change takes effect at once.
class SettableClock : public Clock {
public:
    QDateTime Now() const override { return now; }
    QDateTime now{QDate(2026, 3, 14), QTime(16, 29, 33)};
};

class TrashTest : public ::testing::Test {
protected:
    // The data files and settings must be there before the window is made, since it loads the
    // catalogue as it opens; the count of 6 confirms that it did.
    void SetUp() override {
        // Работа / Проекты / Korvel, Работа / Проекты / Отчёт, Работа / Встречи, Дом: NoteIds 0..5.
        dir.write("test.tre", CodePage::ansi().encode(U("Работа\r\n\tПроекты\r\n\t\tKorvel\r\n\t\tОтчёт\r\n\tВстречи\r\nДом\r\n")));
        QByteArray ids, ims;
        for (int i = 0; i < 6; ++i) {
            ids += Id(i).toLatin1() + "\r\n";
            ims += QByteArray::number(10 + i) + "\r\n";
            writeNote(Id(i), "text " + QByteArray::number(i));
        }
        dir.write("test.ids", ids);
        dir.write("test.ims", ims);
        // A reminder and a picture go and come back with the note.
        dir.write("base/" + Id(2) + "/remind.kvl", "reminder lines\r\n");
        dir.write("base/" + Id(2) + "/pic1.jpg", "jpeg bytes");
        store = std::make_unique<SettingsStore>(dir.file("settings.json"));
        settings::WriteFirstRunDefaults(*store, "/opt/korvel/korvel", dir.file("autostart"));
        SetProgramClock(&clock);
        AppServices services;
        // The window gets a bare pointer, so store has to outlive it.
        services.settings = store.get();
        w = std::make_unique<MainWindow>(services);
        w->show();
        ASSERT_EQ(w->tree().count(), 6);
        // Keeps a save that opening the window may have scheduled from writing the catalogue in
        // the middle of a test.
        w->timers().saveTree.stop();
    }
    void TearDown() override {
        // The window goes first, while the clock it may still ask is alive. Then the program's
        // pointer is cleared, as the clock dies with the fixture.
        w.reset();
        SetProgramClock(nullptr);
    }
    // Makes an unprotected note folder in base/ and leaves the catalogue alone, so tests also use
    // it for a folder that no node refers to.
    void writeNote(const QString& id, const QByteArray& text) {
        dir.write("base/" + id + "/start.kvl", text);
        dir.write("base/" + id + "/setup.kvl",
                  "unlock\r\n" + id.toLatin1() + "\r\n8\r\n13027525\r\n2170653\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n");
    }
    // The first node with this caption in tree order, or null. Look it up again after a deletion
    // or restore instead of keeping the pointer.
    CatalogueNode* node(const char* caption) {
        CatalogueNode* found = nullptr;
        w->tree().forEach([&](CatalogueNode& n) {
            if (!found && n.caption == U(caption)) found = &n;
        });
        return found;
    }
    // Deletes a node as the user does: selected, "Удалить", yes, no backup.
    void deleteNode(const char* caption) {
        // An ASSERT in here ends only this helper and the calling test goes on, so after a failure
        // look at the first message.
        ASSERT_TRUE(node(caption)) << caption;
        ASSERT_TRUE(w->workspace().SelectByIndex(w->tree().absoluteIndexOf(node(caption))));
        w->findChild<QWidget*>("sPanel3")->hide();
        w->findChild<QWidget*>("sRichEdit1")->show();
        // The answers stand in the order of the questions: yes to deleting, no to the backup.
        dialogs.answers = {true, false};
        w->menuBar()->findChild<QAction*>("Delete1")->trigger();
        ASSERT_TRUE(dialogs.shown.filter("error").isEmpty()) << dialogs.shown.join('\n').toStdString();
        ASSERT_FALSE(node(caption));
        // Gives the next deletion a later time. Three in a row are stamped 16:29:33, 16:30:33 and
        // 16:31:33, which makes newest first a definite order.
        clock.now = clock.now.addSecs(60);
    }
    QStringList captions() {
        QStringList out;
        // One dash per level, then caption and icon, as in "--Korvel:12"; a single list comparison
        // thus covers order, depth and icons.
        w->tree().forEach([&](const CatalogueNode& n) { out << QString(n.depth(), '-') + n.caption + ':' + QString::number(n.icon); });
        return out;
    }
    // Returns a copy of the first entry listed for the NoteId, so where the trash holds two of one
    // note this is just one of them. Without a match the test is marked failed and the empty entry
    // lets it run on.
    TrashEntry entry(int id) {
        for (const TrashEntry& e : ListTrash())
            if (e.noteId == Id(id)) return e;
        ADD_FAILURE() << "no trash entry for " << id;
        return {};
    }
    // The catalogue files as written agree with the tree shown.
    QStringList captionsOnDisk() {
        QStringList out;
        // Empty lines are dropped from the three files separately, so the rows stay matched only
        // while no caption, NoteId or icon line is blank.
        const QStringList lines = CodePage::ansi().decode(dir.read("test.tre")).split("\r\n", Qt::SkipEmptyParts);
        const QStringList ids = QString::fromLatin1(dir.read("test.ids")).split("\r\n", Qt::SkipEmptyParts);
        const QStringList ims = QString::fromLatin1(dir.read("test.ims")).split("\r\n", Qt::SkipEmptyParts);
        for (int i = 0; i < lines.size(); ++i) {
            QString line = lines[i];
            int depth = 0;
            while (line.startsWith('\t')) line.remove(0, 1), ++depth;
            out << QString(depth, '-') + line + ':' + ims.value(i);
            // Checks the NoteId here because the returned strings do not carry it. The node is
            // found by caption, so captions must be unique; one that the tree lacks is compared
            // with an empty string and fails.
            EXPECT_EQ(ids.value(i), node(line.toUtf8().constData()) ? node(line.toUtf8().constData())->noteId : QString());
        }
        return out;
    }

    test::TempProgramDir dir;
    test::RecordingDialogs dialogs;
    SettableClock clock;
    // Members are destroyed in reverse order, so store, declared before w, also outlives the
    // window when TearDown is not what ends it.
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<MainWindow> w;
    // Row i is the note Id(i) with icon 10 + i, written as captions() writes it.
    const QStringList initial{U("Работа:10"), U("-Проекты:11"), U("--Korvel:12"), U("--Отчёт:13"), U("-Встречи:14"),
                              U("Дом:15")};
};

TEST_F(TrashTest, ADeletedSubtreeComesBackWholeAtItsOldPlace) {
    deleteNode("Korvel");
    deleteNode("Отчёт");
    deleteNode("Проекты");
    EXPECT_EQ(captions(), (QStringList{U("Работа:10"), U("-Встречи:14"), U("Дом:15")}));

    const QList<TrashEntry> trash = ListTrash();
    ASSERT_EQ(trash.size(), 3);
    EXPECT_EQ(trash[0].noteId, Id(1));  // newest first
    ASSERT_TRUE(trash[0].origin);
    EXPECT_EQ(trash[0].origin->parentId, Id(0));
    EXPECT_EQ(trash[0].origin->captionPath, QStringList{U("Работа")});
    // The third deletion, two steps of 60 seconds after 16:29:33.
    EXPECT_EQ(trash[0].deleted, QDateTime(QDate(2026, 3, 14), QTime(16, 31, 33)));
    EXPECT_EQ(entry(3).origin->captionPath, (QStringList{U("Работа"), U("Проекты")}));
    EXPECT_EQ(entry(3).origin->position, 0);  // Korvel was gone already

    // What was deleted from under it, last deleted first.
    const QList<TrashEntry> children = ArchivedChildren(trash, Id(1));
    ASSERT_EQ(children.size(), 2);
    EXPECT_EQ(children[0].noteId, Id(3));
    EXPECT_EQ(children[1].noteId, Id(2));
    // The parent comes first so that its children find it in the tree. Both children recorded
    // position 0 or the first place: Отчёт goes in at 0, then Korvel goes in at 0 and pushes it to
    // 1, which is the old order.
    w->workspace().RestoreFromTrash(trash[0]);
    for (const TrashEntry& child : children) w->workspace().RestoreFromTrash(child);

    EXPECT_EQ(captions(), initial);
    EXPECT_EQ(captionsOnDisk(), initial);
    EXPECT_TRUE(ListTrash().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.file("deleted/" + Id(2) + "_Korvel")));
    EXPECT_EQ(dir.read("base/" + Id(2) + "/start.kvl"), "text 2");
    EXPECT_EQ(dir.read("base/" + Id(2) + "/remind.kvl"), "reminder lines\r\n");
    EXPECT_EQ(dir.read("base/" + Id(2) + "/pic1.jpg"), "jpeg bytes");
    // origin.kvl describes the place in the trash entry and must not stay in a live note folder.
    EXPECT_FALSE(QFileInfo::exists(dir.file("base/" + Id(2) + "/origin.kvl")));
}

TEST_F(TrashTest, WithoutTheOldParentOrOriginTheNoteGoesToTheTopLevel) {
    deleteNode("Встречи");
    // The parent is gone by other means: Встречи goes to the top level.
    w->workspace().RemoveNode(node("Работа"));
    // Puts the removal into the catalogue files as well, so that neither the tree nor the disk
    // still has the old parent when the restore looks for it.
    w->workspace().SaveCatalogueNow();
    w->workspace().RestoreFromTrash(entry(4));
    // Встречи is added after the last top-level node but keeps its own icon 14.
    EXPECT_EQ(captions(), (QStringList{U("Дом:15"), U("Встречи:14")}));

    // An entry the original program made: no origin.kvl, the folder name's caption.
    dir.write("deleted/" + Id(9) + U("_Старое_ имя/start.kvl"), "old text");
    const TrashEntry old = entry(9);
    EXPECT_FALSE(old.origin);
    // Only the underscore right after the NoteId separates it from the caption; the later one
    // belongs to the caption.
    EXPECT_EQ(old.caption, U("Старое_ имя"));
    w->workspace().RestoreFromTrash(old);
    EXPECT_EQ(captions(), (QStringList{U("Дом:15"), U("Встречи:14"), U("Старое_ имя:0")}));
    EXPECT_EQ(dir.read("base/" + Id(9) + "/start.kvl"), "old text");
    EXPECT_EQ(captionsOnDisk(), captions());
}

TEST_F(TrashTest, ANoteIdInUseIsNeverRestoredOver) {
    deleteNode("Дом");
    // Another copy of the note came back by other means (a second archive
    // entry of it, or a sync tool): base/ has it again.
    dir.write("deleted/" + Id(5) + U("_Дом копия/start.kvl"), "older copy");
    writeNote(Id(5), "the one in use");
    // Both entries carry the NoteId whose folder is in base/ again, so each must be refused;
    // reaching ADD_FAILURE means that a restore went through.
    for (const TrashEntry& e : ListTrash()) {
        try {
            w->workspace().RestoreFromTrash(e);
            ADD_FAILURE() << "restored over " << e.name.toStdString();
        } catch (const Error& error) {
            EXPECT_TRUE(error.message().contains(Id(5))) << error.message().toStdString();
        }
    }
    EXPECT_EQ(dir.read("base/" + Id(5) + "/start.kvl"), "the one in use");
    EXPECT_EQ(ListTrash().size(), 2);
    EXPECT_FALSE(node("Дом"));
    // The same NoteId in the tree while its folder is gone: refused too.
    QDir(dir.file("base/" + Id(5))).removeRecursively();
    // Now only the tree knows the NoteId, as its folder was just removed, so this refusal cannot
    // come from the check of base/.
    w->model().appendNode(w->tree().root(), "again", 0, Id(5));
    EXPECT_THROW(w->workspace().RestoreFromTrash(ListTrash().first()), Error);
    EXPECT_EQ(ListTrash().size(), 2);
}

TEST_F(TrashTest, DeleteForGoodRemovesOnlyTheEntryAndSyncCopiesAreNoEntries) {
    deleteNode("Дом");
    dir.write("deleted/sync-conflicts/test.sync-conflict-20260101-000000-ABC.tre", "x");
    QTemporaryDir outside;
    QFile(outside.filePath("keep")).open(QIODevice::WriteOnly);
    const TrashEntry e = entry(5);
    // The link sits inside the entry and points to a folder outside. Deleting the entry has to
    // remove the link without going through it, which the file "keep" shows afterwards.
    ASSERT_TRUE(QFile::link(outside.path(), e.folder + "link"));
    ASSERT_EQ(ListTrash().size(), 1);
    DeleteTrashEntry(e);
    EXPECT_TRUE(ListTrash().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(e.folder));
    EXPECT_TRUE(QFileInfo::exists(outside.filePath("keep")));
    EXPECT_TRUE(QFileInfo::exists(dir.file("deleted/sync-conflicts/test.sync-conflict-20260101-000000-ABC.tre")));
}

// The window, opened from the tree's context menu and driven by keys.
TEST_F(TrashTest, TheWindowSearchesPreviewsRestoresWithChildrenAndDeletesForGood) {
    deleteNode("Korvel");
    deleteNode("Отчёт");
    deleteNode("Проекты");
    deleteNode("Дом");
    int opened = 0;
    // This runs in place of the user once the dialog is opened, and its return value is the
    // dialog's result. The counter proves that it ran, since otherwise none of the checks inside
    // would count.
    dialogs.onDialog = [&](QDialog& dialog) {
        ++opened;
        auto* list = dialog.findChild<QTreeWidget*>("TrashList");
        auto* search = dialog.findChild<QLineEdit*>("TrashSearch");
        auto* preview = dialog.findChild<QPlainTextEdit*>("TrashPreview");
        EXPECT_EQ(dialog.windowTitle(), U("Корзина"));
        EXPECT_EQ(list->topLevelItemCount(), 4);
        // Newest deletion first; the old place is shown.
        EXPECT_EQ(list->topLevelItem(0)->text(0), U("Дом"));
        EXPECT_EQ(list->topLevelItem(1)->text(4), U("Работа"));
        EXPECT_EQ(list->topLevelItem(3)->text(4), U("Работа / Проекты"));
        // Nothing was clicked yet, so the newest entry is previewed from the start.
        EXPECT_EQ(preview->toPlainText(), "text 5");

        // Mixed case must still match Проекты. Korvel and Отчёт have that word in their old place
        // but are not listed, so the search does not look there.
        search->setText(U("прОе"));
        EXPECT_EQ(list->topLevelItemCount(), 1);
        EXPECT_EQ(preview->toPlainText(), "text 1");
        // Enter on the entry restores it; the children come too when asked.
        dialogs.answers = {true};
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Return);
        // The filter still holds the old word, so the list is empty now. Clearing it leaves one
        // entry, Дом, which shows that both children left the trash too.
        EXPECT_EQ(list->topLevelItemCount(), 0);
        search->clear();
        EXPECT_EQ(list->topLevelItemCount(), 1);

        // Delete for good asks first; "no" keeps the entry.
        dialogs.answers = {false};
        dialog.findChild<QPushButton*>("TrashDelete")->click();
        EXPECT_EQ(list->topLevelItemCount(), 1);
        dialogs.answers = {true};
        dialog.findChild<QPushButton*>("TrashDelete")->click();
        EXPECT_EQ(list->topLevelItemCount(), 0);
        EXPECT_FALSE(dialog.findChild<QPushButton*>("TrashRestore")->isEnabled());
        return QDialog::Accepted;
    };
    w->findChild<QMenu*>("PopupMenu1")->findChild<QAction*>("Trash2")->trigger();
    EXPECT_EQ(opened, 1);
    // The deletions at the start asked questions as well, so only the last three are compared. The
    // first names the children last deleted first, the order in which they are restored.
    EXPECT_EQ(dialogs.shown.filter("confirm: ").mid(dialogs.shown.filter("confirm: ").size() - 3),
              (QStringList{U("confirm: Вместе с «Проекты» были удалены вложенные заметки (Отчёт, Korvel). Восстановить и их?"),
                           U("confirm: Удалить «Дом» из корзины навсегда?"), U("confirm: Удалить «Дом» из корзины навсегда?")}));
    EXPECT_EQ(captions(), initial.mid(0, 5));
    // After a restore with children the selection is on the parent and not on the child that came
    // last.
    EXPECT_EQ(w->workspace().selectedNode(), node("Проекты"));
    EXPECT_FALSE(QFileInfo::exists(dir.file("base/" + Id(5))));
    EXPECT_TRUE(ListTrash().isEmpty());
    EXPECT_TRUE(dialogs.shown.filter("error").isEmpty()) << dialogs.shown.join('\n').toStdString();
    // The "Заметка" menu opens it too.
    dialogs.onDialog = [&](QDialog& dialog) {
        ++opened;
        EXPECT_EQ(dialog.findChild<QTreeWidget*>("TrashList")->topLevelItemCount(), 0);
        return QDialog::Accepted;
    };
    w->menuBar()->findChild<QAction*>("Trash1")->trigger();
    EXPECT_EQ(opened, 2);
}

// A protected entry stays sealed until its password is given; the opened
// text is shown, never written anywhere.
TEST_F(TrashTest, AProtectedEntryOpensInThePreviewOnlyWithItsPassword) {
    // The word is unlikely to occur in any other file, so finding it in the sweep at the end would
    // mean that this note's text was written out.
    writeNote(Id(9), "secret zebrafish words");
    const LineList setup = ReadLineFile(dir.file("base/" + Id(9) + "/setup.kvl"));
    NoteCipher cipher;
    ProtectNoteFolder(Id(9), {setup.lines, setup.encoding}, "pw", cipher);
    ASSERT_TRUE(QDir().mkpath(dir.file("deleted")));
    // Moves the sealed folder straight into the trash without the main window, so the entry has no
    // origin.kvl.
    ASSERT_TRUE(QDir().rename(dir.file("base/" + Id(9)), dir.file("deleted/" + Id(9) + "_Sealed")));
    const QByteArray sealed = dir.read("deleted/" + Id(9) + "_Sealed/start.kvl");
    // Without this the search at the end would prove nothing about the dialog, as the text would
    // have been readable beforehand.
    ASSERT_FALSE(sealed.contains("zebrafish"));
    dialogs.onDialog = [&](QDialog& dialog) {
        auto* preview = dialog.findChild<QPlainTextEdit*>("TrashPreview");
        auto* password = dialog.findChild<QLineEdit*>("TrashPassword");
        EXPECT_EQ(preview->toPlainText(), U("Заметка защищена паролем. Введите пароль, чтобы увидеть текст."));
        EXPECT_EQ(dialog.findChild<QTreeWidget*>("TrashList")->topLevelItem(0)->text(3), U("да"));
        // The wrong password is sent with Enter and the right one with the button, so both ways of
        // asking are covered.
        password->setText("wrong");
        QTest::keyClick(password, Qt::Key_Return);
        EXPECT_EQ(preview->toPlainText(), U("Неверный пароль"));
        password->setText("pw");
        dialog.findChild<QPushButton*>("TrashShowText")->click();
        EXPECT_EQ(preview->toPlainText().trimmed(), "secret zebrafish words");
        EXPECT_TRUE(password->text().isEmpty());
        return QDialog::Accepted;
    };
    w->menuBar()->findChild<QAction*>("Trash1")->trigger();
    EXPECT_EQ(dir.read("deleted/" + Id(9) + "_Sealed/start.kvl"), sealed);
    // Looks through the whole program folder after the dialog has closed, hidden files included,
    // so a temporary copy left behind would be found too.
    QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains("zebrafish")) << path.toStdString();
    }
}

// A note's versions stay beside base/ while it is in the trash and are its
// history again when it comes back; an entry made before versions left the
// note folders brings them inside, and they move out. "Удалить навсегда"
// of its last entry takes them too.
TEST_F(TrashTest, VersionsWaitForTheNoteInTheTrashAndGoWithItsLastEntry) {
    // Reads the versions anew at each call, in the order NoteVersions gives them, which the
    // expected lists show to be newest first.
    auto texts = [&] {
        QStringList out;
        for (const NoteVersion& v : NoteVersions(Id(5))) out << QString::fromUtf8(ReadVersionBytes(v));
        return out;
    };
    ASSERT_TRUE(KeepNoteVersion(Id(5), clock.now, KeepWhen::Always));
    // Not moved out yet when the note is deleted: it is then.
    dir.write("base/" + Id(5) + "/history/20260101-090000.kvl", "left by an earlier build");
    deleteNode("Дом");
    // The history folder is no longer in the entry; its version is found through texts() while the
    // note is still in the trash.
    EXPECT_EQ(test::Names(entry(5).folder), (QStringList{"origin.kvl", "setup.kvl", "start.kvl"}));
    const QStringList both{"text 5", "left by an earlier build"};
    EXPECT_EQ(texts(), both);
    w->workspace().RestoreFromTrash(entry(5));
    EXPECT_EQ(texts(), both);

    deleteNode("Дом");
    // Written after the deletion, so this version can only be moved out by the restore.
    dir.write("deleted/" + entry(5).name + "/history/20260101-100000.kvl", "an earlier build's");
    w->workspace().RestoreFromTrash(entry(5));
    EXPECT_EQ(test::Names(dir.file("base/" + Id(5))), (QStringList{"node.kvl", "setup.kvl", "start.kvl"}));
    // The version just brought in is from 10:00, so it sorts between the one of March and the one
    // from 09:00 of the same January day.
    EXPECT_EQ(texts(), (QStringList{"text 5", "an earlier build's", "left by an earlier build"}));

    // Two entries of the note: the versions stay until the second goes.
    deleteNode("Дом");
    dir.write("deleted/" + Id(5) + U("_Старый/start.kvl"), "older");
    int opened = 0;
    dialogs.onDialog = [&](QDialog& dialog) {
        ++opened;
        auto* list = dialog.findChild<QTreeWidget*>("TrashList");
        EXPECT_EQ(list->topLevelItemCount(), 2);
        dialogs.answers = {true};
        dialog.findChild<QPushButton*>("TrashDelete")->click();
        EXPECT_EQ(list->topLevelItemCount(), 1);
        // One entry of the note is still in the trash, so all three versions must remain.
        EXPECT_EQ(texts().size(), 3);
        dialogs.answers = {true};
        dialog.findChild<QPushButton*>("TrashDelete")->click();
        EXPECT_EQ(list->topLevelItemCount(), 0);
        return QDialog::Accepted;
    };
    w->menuBar()->findChild<QAction*>("Trash1")->trigger();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(texts().isEmpty());
    // With the last version gone, the history folder itself is removed as well.
    EXPECT_FALSE(QFileInfo::exists(dir.file("history")));
    EXPECT_TRUE(dialogs.shown.filter("error").isEmpty()) << dialogs.shown.join('\n').toStdString();
}

}  // namespace
}  // namespace korvel
