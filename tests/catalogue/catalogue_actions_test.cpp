// The catalogue commands of the main window, driven through its menu items
// and buttons as a user would.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include "app/main_window.h"
#include "workspace/workspace.h"
#include "app/recording_dialogs.h"
#include "catalogue/ui/catalogue_actions.h"
#include "catalogue/catalogue_model.h"
#include "catalogue/catalogue_store.h"
#include "base/message_ids.h"
#include "base/messages.h"
#include "catalogue/ui/icon_picker.h"
#include "catalogue/note_id_maker.h"
#include "platform/clock.h"
#include "platform/code_page.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }
// Pads the number to 32 lowercase hex digits, the length of a generated id: Id(4) is 31 zeros and
// a 4, Id(0xab) ends in "ab". Notes can so be told apart by a small number.
QString Id(int n) { return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0')); }

// Holds the time still, so that what is derived from it can be written out as a literal: the ids
// of new notes and the name of the backup folder, 141215 for 14.12.2015.
class FixedClock : public Clock {
public:
    QDateTime Now() const override { return QDateTime(QDate(2015, 12, 14), QTime(16, 29, 33)); }
};

// 4711 at 14.12.2015 16:29:33.
const QString kFirstNewId = QStringLiteral("7b6b538caf740356740c04729eb2c87b");

// Each test gets its own program folder, settings and visible main window. The tests trigger real
// actions and then compare the tree, the files on disk, the recorded dialogs and the save timer.
class CatalogueActionsTest : public ::testing::Test {
protected:
    // The order matters: the catalogue and note files must be on disk before the window is built,
    // because the window has loaded the five nodes by the time its constructor returns. The clock
    // and the id draw are also replaced before any command can run.
    void SetUp() override {
        // Работа / Проекты / Korvel, Работа / Встречи, Дом: NoteIds 0..4.
        dir.write("test.tre", CodePage::ansi().encode(U("Работа\r\n\tПроекты\r\n\t\tKorvel\r\n\tВстречи\r\nДом\r\n")));
        QByteArray ids, ims;
        // Line i of test.ids and test.ims belongs to the i-th caption of test.tre read from top to
        // bottom, so Korvel, the third line, gets Id(2). Each note's text carries the same number,
        // which lets a test tell whose note it reads.
        for (int i = 0; i < 5; ++i) {
            ids += Id(i).toLatin1() + "\r\n";
            ims += "0\r\n";
            writeNote(Id(i), "text " + QByteArray::number(i));
        }
        dir.write("test.ids", ids);
        dir.write("test.ims", ims);
        store = std::make_unique<SettingsStore>(dir.file("settings.json"));
        settings::WriteFirstRunDefaults(*store, "/opt/korvel/korvel", dir.file("autostart"));
        SetProgramClock(&clock);
        // Counts up from 4711 instead of drawing at random: the first id asked for uses 4711, the
        // next 4712. A test that expects 4712 thereby also proves that one number was used up
        // before.
        SetNoteIdDraw([this] { return draw++; });

        AppServices services;
        services.settings = store.get();
        w = std::make_unique<MainWindow>(services);
        w->show();
        actions = w->features().catalogue;
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use actions
        // without checking it.
        ASSERT_TRUE(actions);
        ASSERT_EQ(w->tree().count(), 5);
        // Starts each test with the save timer idle, so that an active timer later on comes from
        // the command under test and not from starting up.
        w->timers().saveTree.stop();
    }
    // The window goes first, while the clock and the draw are still in place. Both are
    // program-wide and refer to this fixture (the draw captures this, the clock is a member), so
    // they must be taken back before the fixture is destroyed.
    void TearDown() override {
        w.reset();
        SetNoteIdDraw({});
        SetProgramClock(nullptr);
    }

    // Writes a note folder as it looks once opened: the text and a setup.kvl of eleven lines, the
    // id on the second. Tests count those eleven lines to see that a setup file was left alone.
    void writeNote(const QString& id, const QByteArray& text) {
        dir.write("base/" + id + "/start.kvl", text);
        dir.write("base/" + id + "/setup.kvl",
                  "unlock\r\n" + id.toLatin1() + "\r\n8\r\n13027525\r\n2170653\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n");
    }
    // Picks the menu by the last character of the name: "Delete1" is looked up in the menu bar,
    // "Delete2" in the tree's popup menu. EXPECT is used because gtest's ASSERT macros cannot
    // stand in a function that returns a value.
    QAction* item(const char* name) {
        // Main menu items live under the menu bar, tree menu items under PopupMenu1.
        const bool tree = QByteArray(name).endsWith('2');
        QAction* a = tree ? w->findChild<QMenu*>("PopupMenu1")->findChild<QAction*>(name) : w->menuBar()->findChild<QAction*>(name);
        EXPECT_TRUE(a) << name;
        return a;
    }
    // Returns the first node with exactly this caption, in tree order. The pointer lasts no longer
    // than the node: a reload or merge makes the nodes anew, so tests look the node up again
    // instead of keeping it.
    CatalogueNode* node(const char* caption) {
        CatalogueNode* found = nullptr;
        w->tree().forEach([&](CatalogueNode& n) {
            if (!found && n.caption == U(caption)) found = &n;
        });
        EXPECT_TRUE(found) << caption;
        return found;
    }
    // Selects through the workspace, which also opens the node's note, rather than by setting the
    // view's current index. A failed ASSERT here ends this helper but not the test that called it.
    void select(const char* caption) { ASSERT_TRUE(w->workspace().SelectByIndex(w->tree().absoluteIndexOf(node(caption)))); }
    // The note is on view in the editor, as opening an unprotected note leaves it.
    void noteOnView() {
        // Sets the two widgets directly, so that the delete tests start from a note on view
        // whatever selecting the node has led to. After Home() the delete command does nothing,
        // not even ask.
        w->findChild<QWidget*>("sPanel3")->hide();
        w->findChild<QWidget*>("sRichEdit1")->show();
    }
    // Flattens the tree into one list, parents before their children, with one dash per level:
    // Korvel at depth 2 becomes "--Korvel". One comparison thus covers order, nesting and
    // captions.
    QStringList captions() {
        QStringList out;
        w->tree().forEach([&](const CatalogueNode& n) { out << QString(n.depth(), '-') + n.caption; });
        return out;
    }
    // Filters the recorded dialogs by their kind, which starts each entry, as in "error: ..." or
    // "confirm: ...". The order in which they were shown is kept.
    QStringList shown(const char* prefix) const { return dialogs.shown.filter(QRegularExpression(QString("^") + prefix)); }

    // Declared first and so destroyed last: members go in reverse order, and the window and the
    // settings store work on files in this folder.
    test::TempProgramDir dir;
    // Records what would have been shown and answers in the user's place. The entries in answers
    // are used up in the order the questions come, so {true, false} means yes to the delete and no
    // to the backup.
    test::RecordingDialogs dialogs;
    FixedClock clock;
    int draw = 4711;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<MainWindow> w;
    CatalogueActions* actions = nullptr;
    // The tree as SetUp writes it. The siblings are deliberately not in alphabetical order
    // (Проекты before Встречи, Работа before Дом), so an unwanted sort would show.
    const QStringList initial{U("Работа"), U("-Проекты"), U("--Korvel"), U("-Встречи"), U("Дом")};
};

// ---------------------------------------------------------------- create

TEST_F(CatalogueActionsTest, NewCategoryWithoutSelectionAddsTheLastTopLevelNodeAndItsNote) {
    auto* button = w->findChild<QToolButton*>("sSpeedButton1");
    button->click();

    EXPECT_EQ(captions(), initial + QStringList{U("Новая категория")});
    // The loaded nodes have the indexes 0 to 4, so the new last node is number 5.
    CatalogueNode* created = w->tree().nodeAt(5);
    EXPECT_EQ(created->noteId, kFirstNewId);
    EXPECT_EQ(created->icon, 0);
    // A new node is selected and its note opened at once, so the state's NoteId must follow it.
    EXPECT_EQ(w->workspace().selectedNode(), created);
    EXPECT_EQ(w->state().NoteId, kFirstNewId);
    // Creating a node starts the save timer; SetUp had stopped it.
    EXPECT_TRUE(w->timers().saveTree.isActive());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(QFileInfo::exists(dir.file("base/" + kFirstNewId + "/start.kvl")));
    EXPECT_EQ(dir.read("base/" + kFirstNewId + "/start.kvl"), "");
    // Created with eight lines; opening it adds the three picture extensions.
    EXPECT_EQ(dir.read("base/" + kFirstNewId + "/setup.kvl"),
              "unlock\r\n" + kFirstNewId.toLatin1() + "\r\n8\r\n13027525\r\n2170653\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n");
    EXPECT_TRUE(w->editor().isVisible());
}

TEST_F(CatalogueActionsTest, NewNodesGoAfterTheSelectedNodesSiblingsOrUnderIt) {
    // Set after the window was built, so the values must be read at the moment a note is created.
    // They turn up as lines three and four of setup.kvl below, 12 and 255 in place of 8 and
    // 13027525.
    store->WriteInteger(settings::kSection, "NoteFSize", 12);
    store->WriteInteger(settings::kSection, "NoteColorF", 255);
    select("Проекты");
    item("NewCategory1")->trigger();  // a sibling at the end, not sorted in
    // Creating the category has moved the selection to the new node. Without selecting Проекты
    // again the subcategory would end up under Новая категория.
    select("Проекты");
    item("NewSubcategory2")->trigger();  // the last child of the selected node
    EXPECT_EQ(captions(), (QStringList{U("Работа"), U("-Проекты"), U("--Korvel"), U("--Новая подкатегория"), U("-Встречи"),
                                       U("-Новая категория"), U("Дом")}));
    const QString subId = node("Новая подкатегория")->noteId;
    // The category took 4711, so this is the second id: its text is the number 4712, the date
    // 14.12.2015 and the time 16:29:33, joined without separators.
    EXPECT_EQ(subId, NoteIdFromText(u"471214.12.201516:29:33"));
    EXPECT_EQ(dir.read("base/" + subId + "/setup.kvl"),
              "unlock\r\n" + subId.toLatin1() + "\r\n12\r\n255\r\n2170653\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n");

    // Nothing selected: a subcategory is a top-level node too.
    w->treeView().setCurrentIndex(QModelIndex());
    w->findChild<QToolButton*>("sSpeedButton2")->click();
    // No dash in front: the node stands at the top level although the subcategory command made it.
    EXPECT_EQ(captions().last(), U("Новая подкатегория"));
}

TEST_F(CatalogueActionsTest, ANewNoteIdNeverNamesAnExistingFolder) {
    // Occupies the folder that the first draw, 4711, is bound to lead to.
    writeNote(kFirstNewId, "older note");
    item("NewCategory1")->trigger();
    const QString id = w->tree().nodeAt(5)->noteId;
    // The taken id is passed over and the next draw, 4712, is used.
    EXPECT_EQ(id, NoteIdFromText(u"471214.12.201516:29:33"));
    EXPECT_EQ(dir.read("base/" + kFirstNewId + "/start.kvl"), "older note");
    // Still the eleven lines that writeNote put there: neither file of the older note was
    // rewritten.
    EXPECT_EQ(dir.read("base/" + kFirstNewId + "/setup.kvl").count('\n'), 11);
}

TEST_F(CatalogueActionsTest, ACreateThatCannotWriteTheNoteShowsTheErrorAndEnablesTheButton) {
    // Puts a plain file where the folder was, so that no note folder can be made below it. Unlike
    // taking away write permission, this fails for an administrator account too.
    QDir(dir.file("base")).removeRecursively();
    dir.write("base", "a file where the notes folder should be");
    auto* button = w->findChild<QToolButton*>("sSpeedButton2");
    button->click();
    ASSERT_EQ(shown("error").size(), 1);
    EXPECT_TRUE(shown("error").first().contains("base/")) << shown("error").first().toStdString();
    // The button must be usable again on the failure path as well, or the user could not try a
    // second time.
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(captions().last(), U("Новая подкатегория"));  // added before the files failed
    EXPECT_EQ(dir.read("base"), "a file where the notes folder should be");
}

// ---------------------------------------------------------------- rename

TEST_F(CatalogueActionsTest, RenameResortsTheSiblingsOnlyOnARealChange) {
    // setData is the way the tree's in-place editor commits a caption, so calling it tests the
    // rename rules without any key events.
    CatalogueModel& model = w->model();
    // Same caption: the unsorted siblings stay as they are.
    ASSERT_TRUE(model.setData(model.indexFor(node("Встречи")), U("Встречи")));
    // Встречи sorts before Проекты, so a sort would have swapped them. The save timer starts even
    // though the caption is the same.
    EXPECT_EQ(captions(), initial);
    EXPECT_TRUE(w->timers().saveTree.isActive());

    w->timers().saveTree.stop();
    ASSERT_TRUE(model.setData(model.indexFor(node("Проекты")), U("Проекты 2")));
    // Sorting covers the renamed node's own siblings: Проекты 2 moves behind Встречи and takes
    // Korvel along, while Работа stays before Дом at the top level.
    EXPECT_EQ(captions(), (QStringList{U("Работа"), U("-Встречи"), U("-Проекты 2"), U("--Korvel"), U("Дом")}));
    EXPECT_TRUE(w->timers().saveTree.isActive());

    // An emptied caption (or blanks alone) is never committed: the old one stays.
    w->timers().saveTree.stop();
    // A null string, spaces, and a mix of tab and line break all count as empty. setData returns
    // false for them and starts no save.
    for (const QString& empty : {QString(), QString("   "), QString("\t \r\n")}) {
        EXPECT_FALSE(model.setData(model.indexFor(node("Дом")), empty));
        EXPECT_EQ(captions().last(), U("Дом"));
    }
    EXPECT_FALSE(w->timers().saveTree.isActive());
}

TEST_F(CatalogueActionsTest, RenameEditsTheSelectedCaptionInPlace) {
    item("Rename1")->trigger();  // nothing selected: nothing opens
    EXPECT_EQ(w->treeView().findChildren<QLineEdit*>().size(), 0);

    select("Дом");
    item("Rename2")->trigger();
    // Item views create their editor as a child of the viewport, which is where it has to be
    // looked for.
    QLineEdit* editor = w->treeView().viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    editor->setText(U("Архив"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The item delegate commits on Return through a queued call, so the new caption reaches the
    // model only once events are processed.
    QCoreApplication::processEvents();
    // Архив sorts before Работа, so the node moves from the last row to the first. The selection
    // has to follow the node and not stay with the row.
    EXPECT_EQ(captions(), (QStringList{U("Архив"), U("Работа"), U("-Проекты"), U("--Korvel"), U("-Встречи")}));
    EXPECT_EQ(w->workspace().selectedNode(), node("Архив"));
    EXPECT_TRUE(w->timers().saveTree.isActive());
}

TEST_F(CatalogueActionsTest, RenamingTheSelectedNodeOrAnAncestorRenewsTheStatusPath) {
    select("Korvel");
    ASSERT_EQ(w->statusPath(), U("Работа / Проекты / Korvel"));
    // The cases build on each other: each row starts from the captions the row before has left,
    // which is why the second path already says Планы.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"Проекты", "Планы", "Работа / Планы / Korvel"},
        {"Korvel", "Korvel 2", "Работа / Планы / Korvel 2"},
        {"Дом", "Дача", "Работа / Планы / Korvel 2"},  // not on the path
    };
    for (auto [from, to, path] : cases) {
        SCOPED_TRACE(from);
        ASSERT_TRUE(w->model().setData(w->model().indexFor(node(from)), U(to)));
        EXPECT_EQ(w->statusPath(), U(path));
    }
}

// A click on the selected node while the home panel is on view opens its
// note; only a click on a note on view starts the rename.
TEST_F(CatalogueActionsTest, ClickingTheSelectedNodeOnTheHomePanelOpensItsNote) {
    select("Дом");
    // Going home leaves the node selected in the tree, so the click below lands on a node that is
    // already current.
    w->Home();
    ASSERT_TRUE(w->homeShown());
    QTreeView& view = w->treeView();
    const QPoint at = view.visualRect(view.currentIndex()).center();
    // The view waits for the double-click interval before a click opens the editor, so a check
    // without waiting would miss a rename about to start. The wait also keeps the two clicks of
    // this test from counting as one double click.
    auto renameOpen = [&] {
        QTest::qWait(QApplication::doubleClickInterval() + 100);  // a rename starts after this delay
        return view.viewport()->findChild<QLineEdit*>() != nullptr;
    };
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    EXPECT_FALSE(w->homeShown());
    EXPECT_EQ(w->state().NoteId, Id(4));
    EXPECT_EQ(w->editor().toPlainText(), "text 4");
    EXPECT_FALSE(renameOpen());
    EXPECT_EQ(w->workspace().selectedNode(), node("Дом"));

    // The same click at the same place, but now the note is on view, so this time it means rename.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(renameOpen());
}

// ---------------------------------------------------------------- keys

TEST_F(CatalogueActionsTest, KeysRunTheMenuCommandsDeleteOnlyInTheTree) {
    EXPECT_EQ(item("NewCategory1")->shortcut(), QKeySequence(QKeySequence::New));
    EXPECT_EQ(item("Rename1")->shortcut(), QKeySequence(Qt::Key_F2));
    EXPECT_EQ(item("Delete1")->shortcut(), QKeySequence(QKeySequence::Delete));
    w->activateWindow();
    // Shortcuts and focus depend on the window being active, which the window system grants some
    // time after the request.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    QTreeView& view = w->treeView();
    select("Встречи");
    ASSERT_FALSE(w->homeShown());

    // In the note, Delete deletes text.
    w->editor().setFocus();
    // Delete is also the shortcut of Delete1. An empty dialog list shows that the key went to the
    // text and did not ask about the note.
    QTest::keyClick(&w->editor(), Qt::Key_Delete);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();

    view.setFocus();
    // Answering no leaves Встречи in the tree and selected, which the F2 and the new category
    // below rely on.
    dialogs.answers = {false};
    QTest::keyClick(&view, Qt::Key_Delete);
    EXPECT_EQ(dialogs.shown, QStringList{U("confirm: Хотите удалить заметку?")});
    EXPECT_EQ(captions(), initial);

    QTest::keyClick(&view, Qt::Key_F2);
    QLineEdit* editor = view.viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->text(), U("Встречи"));
    QTest::keyClick(editor, Qt::Key_Escape);
    // Escape closes the editor through a queued call too; it must be gone before the next key is
    // sent to the tree.
    QCoreApplication::processEvents();

    QTest::keyClick(&view, Qt::Key_N, Qt::ControlModifier);
    // Встречи is still selected, so the new category becomes the last child of Работа.
    EXPECT_EQ(captions(), (QStringList{U("Работа"), U("-Проекты"), U("--Korvel"), U("-Встречи"), U("-Новая категория"), U("Дом")}));

    // This shortcut is sent to the note editor and still takes the focus to the search field:
    // unlike Delete it is not tied to the tree.
    QTest::keyClick(&w->editor(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), w->findChild<QLineEdit*>("sEdit1"));
}

// ---------------------------------------------------------------- move

TEST_F(CatalogueActionsTest, ChooseAndMoveHereMovesTheSubtree) {
    QAction* choose = item("SelectMove2");
    QAction* moveHere = item("MoveHere2");
    select("Проекты");
    choose->trigger();
    // Both menu items name the chosen node, so the user can see what a later "move here" would
    // move.
    EXPECT_EQ(choose->text(), U("Выбрано Проекты"));
    EXPECT_TRUE(choose->isChecked());
    EXPECT_EQ(moveHere->text(), U("Переместить Проекты сюда"));

    // The choice is kept in the window's state and not in the selection, so selecting the target
    // does not lose it.
    select("Дом");
    moveHere->trigger();
    EXPECT_EQ(captions(), (QStringList{U("Работа"), U("-Встречи"), U("Дом"), U("-Проекты"), U("--Korvel")}));
    // The nodes move with what belongs to them: Korvel keeps its note id and so its folder on
    // disk.
    EXPECT_EQ(node("Korvel")->noteId, Id(2));
    // The target is opened up so that the moved node can be seen under it.
    EXPECT_TRUE(w->treeView().isExpanded(w->model().indexFor(node("Дом"))));
    EXPECT_EQ(w->state().MoveSource, nullptr);
    EXPECT_EQ(choose->text(), U("Выбрать для перемещения"));
    EXPECT_FALSE(choose->isChecked());
    EXPECT_EQ(moveHere->text(), U("Переместить сюда"));
    EXPECT_TRUE(w->timers().saveTree.isActive());
}

TEST_F(CatalogueActionsTest, MovingIntoItsOwnSubtreeLeavesTheTreeButClearsTheChoice) {
    // Two targets that must be refused: the node itself, and Korvel two levels below it. Moving a
    // node under its own descendant would cut the whole branch off from the tree.
    for (const char* target : {"Работа", "Korvel"}) {
        SCOPED_TRACE(target);
        // The previous round leaves the timer running, so it is stopped again for the check at the
        // end to mean something.
        w->timers().saveTree.stop();
        select("Работа");
        item("SelectMove2")->trigger();
        select(target);
        item("MoveHere2")->trigger();
        EXPECT_EQ(captions(), initial);
        EXPECT_EQ(w->state().MoveSource, nullptr);
        EXPECT_FALSE(item("SelectMove2")->isChecked());
        // The save timer starts although nothing moved.
        EXPECT_TRUE(w->timers().saveTree.isActive());
    }
}

TEST_F(CatalogueActionsTest, MoveHereWithoutAChoiceAndCancel) {
    select("Дом");
    item("MoveHere2")->trigger();
    EXPECT_EQ(dialogs.shown, QStringList{U("error: Не выбран обьект для перемещения")});
    // A move that was refused for lack of a choice must not start a save.
    EXPECT_FALSE(w->timers().saveTree.isActive());

    item("SelectMove2")->trigger();
    item("CancelMove2")->trigger();
    EXPECT_EQ(w->state().MoveSource, nullptr);
    EXPECT_EQ(item("SelectMove2")->text(), U("Выбрать для перемещения"));
    EXPECT_FALSE(item("SelectMove2")->isChecked());
    EXPECT_EQ(item("MoveHere2")->text(), U("Переместить сюда"));
}

TEST_F(CatalogueActionsTest, AChosenNodeThatLeavesTheTreeIsForgotten) {
    select("Korvel");
    item("SelectMove2")->trigger();
    noteOnView();
    // Korvel has no children, so the delete goes through; the second answer declines the backup.
    dialogs.answers = {true, false};
    item("Delete2")->trigger();  // deletes Korvel
    // MoveSource is a plain pointer to a node. It has to be cleared when that node is destroyed,
    // or the next "move here" would use freed memory.
    EXPECT_EQ(w->state().MoveSource, nullptr);
    EXPECT_EQ(item("SelectMove2")->text(), U("Выбрать для перемещения"));
    // The check below compares the complete list of dialogs, so the questions of the delete have
    // to be dropped first.
    dialogs.shown.clear();
    select("Дом");
    item("MoveHere2")->trigger();
    EXPECT_EQ(dialogs.shown, QStringList{U("error: Не выбран обьект для перемещения")});

    // A reload of the whole tree (the change watch) forgets it too.
    select("Дом");
    item("SelectMove2")->trigger();
    // A reset with an empty function changes no node, yet the choice is gone: it is the reset
    // itself that clears it.
    w->model().reset([] {});
    EXPECT_EQ(w->state().MoveSource, nullptr);
}

// ---------------------------------------------------------------- search, select, expand

TEST_F(CatalogueActionsTest, SearchFindsTheNextCaptionContainingTheTextIgnoringCase) {
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    item("NewCategory1")->trigger();  // "Новая категория" at the end
    // The text may stand at the start, the middle or the end of a caption and differ in case, for
    // Cyrillic and Latin letters alike: "кат" is found inside "Новая категория", "kORVE" in
    // "Korvel".
    const std::pair<const char*, const char*> cases[] = {
        {"кат", "Новая категория"}, {"kORVE", "Korvel"}, {"ом", "Дом"},
    };
    auto* edit = w->findChild<QLineEdit*>("sEdit1");
    for (auto [text, expected] : cases) {
        SCOPED_TRACE(text);
        select("Работа");
        edit->setText(U(text));
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(w->workspace().selectedNode(), node(expected));
        // After a hit the focus passes from the search field to the tree, so the arrow keys go on
        // from the node found.
        EXPECT_EQ(QApplication::focusWidget(), &w->treeView());
    }
}

// Searching again goes on after the selected node, from the top again past
// the end (the status bar says so); a text no caption holds is said too.
TEST_F(CatalogueActionsTest, SearchingAgainFindsTheNextNodeAndWraps) {
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    QStatusBar* status = w->statusBar();
    const QString wrapped = U("Достигнут конец дерева, поиск продолжен с начала.");
    auto* edit = w->findChild<QLineEdit*>("sEdit1");
    auto* find = w->findChild<QToolButton*>("sSpeedButton3");
    select("Korvel");
    edit->setText(U("Е"));  // Проекты, Встречи
    struct Step {
        const char* node;
        bool wrapped;
    };
    // From Korvel the next match is Встречи. After it comes Дом without a match, then the search
    // starts over at Работа and finds Проекты, now with the message; the third click finds Встречи
    // again.
    for (const Step& step : {Step{"Встречи", false}, Step{"Проекты", true}, Step{"Встречи", false}}) {
        find->click();
        EXPECT_EQ(w->workspace().selectedNode(), node(step.node));
        // A step that does not wrap must also clear the message of the one before it, hence the
        // empty string.
        EXPECT_EQ(status->currentMessage(), step.wrapped ? wrapped : QString());
    }
    // The only match is the selected node itself: found again, round the tree.
    select("Дом");
    edit->setText(U("дом"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(w->workspace().selectedNode(), node("Дом"));
    EXPECT_EQ(status->currentMessage(), wrapped);
    // Nothing selected: from the first node.
    w->workspace().SelectNode(nullptr);
    // Работа, the very first node, contains the letter: with nothing selected the search includes
    // the first node and does not count as wrapped.
    edit->setText(U("о"));
    find->click();
    EXPECT_EQ(w->workspace().selectedNode(), node("Работа"));
    EXPECT_EQ(status->currentMessage(), QString());

    select("Дом");
    EXPECT_FALSE(actions->FindInTree(U("zzz")));
    EXPECT_EQ(w->workspace().selectedNode(), node("Дом"));
    EXPECT_EQ(status->currentMessage(), U("В дереве не найдено: zzz"));
    // After a miss the focus is in the search field, ready for another text, and the selection has
    // not moved.
    EXPECT_EQ(QApplication::focusWidget(), edit);
    status->clearMessage();
    // An empty text is contained in any caption, so it has to be turned away on its own. It also
    // shows no "not found" message.
    EXPECT_FALSE(actions->FindInTree(QString()));
    EXPECT_EQ(w->workspace().selectedNode(), node("Дом"));
    EXPECT_EQ(status->currentMessage(), QString());
}

TEST_F(CatalogueActionsTest, SelectByNoteIdIsExactAndCaseSensitive) {
    ASSERT_TRUE(actions->SelectByNoteId(Id(3)));
    EXPECT_EQ(w->workspace().selectedNode(), node("Встречи"));
    EXPECT_EQ(w->state().NoteId, Id(3));
    // The ids from SetUp consist of digits, for which upper and lower case are the same. This one
    // ends in letters, so a comparison that ignores case would wrongly match.
    node("Дом")->noteId = Id(0xab);
    // The wrong case, one character too few, and an empty id. Each must return false and leave the
    // selection alone.
    for (const QString& miss : {Id(0xab).toUpper(), Id(0xab).left(31), QString()}) {
        SCOPED_TRACE(miss.toStdString());
        EXPECT_FALSE(actions->SelectByNoteId(miss));
        EXPECT_EQ(w->workspace().selectedNode(), node("Встречи"));
    }
}

TEST_F(CatalogueActionsTest, DoubleClickExpandsOneLevel) {
    QTreeView& view = w->treeView();
    view.collapseAll();
    select("Работа");
    // Collapsed a second time, so that the test starts from a closed tree whatever selecting the
    // node has opened.
    view.collapseAll();
    // Emitting the signal runs the connected handler alone. A real double click would also set off
    // the view's own expanding and collapsing and blur the result.
    emit view.doubleClicked(view.currentIndex());
    EXPECT_TRUE(view.isExpanded(w->model().indexFor(node("Работа"))));
    EXPECT_FALSE(view.isExpanded(w->model().indexFor(node("Проекты"))));
    emit view.doubleClicked(view.currentIndex());  // never collapses
    EXPECT_TRUE(view.isExpanded(w->model().indexFor(node("Работа"))));
}

// ---------------------------------------------------------------- icons

TEST_F(CatalogueActionsTest, IconPickerHoldsAllIconsInItsLayoutAndSetsTheSelectedNodesIcon) {
    // Sorted, the layout must read 0 to 44, which proves that each icon number occurs exactly once
    // and none is missing.
    std::vector<int> sorted(IconPicker::Layout().begin(), IconPicker::Layout().end());
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 45; ++i) EXPECT_EQ(sorted[static_cast<size_t>(i)], i);
    EXPECT_EQ(std::vector<int>(IconPicker::Layout().begin(), IconPicker::Layout().begin() + 9),
              (std::vector<int>{0, 1, 2, 15, 17, 22, 24, 27, 30}));
    // The index is the place in the picker and the value is the icon number: icon 3 sits at place
    // 36. The two must not be mixed up when an icon is stored.
    EXPECT_EQ(IconPicker::Layout()[36], 3);
    EXPECT_EQ(IconPicker::Layout()[44], 44);

    IconPicker& picker = actions->iconPicker();
    EXPECT_EQ(picker.windowTitle(), U("Иконки"));
    EXPECT_EQ(picker.findChildren<QToolButton*>().size(), 45);

    int clicked = 33;
    // Runs in place of showing the dialog: it clicks the button of the wanted icon and hands back
    // the dialog's result. As clicked is captured by reference, changing the variable later
    // changes the pick. The cast holds because the picker is the one dialog opened here.
    dialogs.onDialog = [&](QDialog& d) {
        static_cast<IconPicker&>(d).buttonFor(clicked)->click();
        return d.result();
    };
    select("Встречи");
    item("Icon1")->trigger();
    EXPECT_EQ(node("Встречи")->icon, 33);
    EXPECT_FALSE(w->timers().saveTree.isActive());  // saved with the next catalogue write

    w->treeView().setCurrentIndex(QModelIndex());
    clicked = 7;
    item("Icon2")->trigger();
    // With nothing selected the picker still opens, as the count of two below shows, but the
    // choice goes to no node.
    w->tree().forEach([](const CatalogueNode& n) { EXPECT_NE(n.icon, 7); });
    EXPECT_EQ(dialogs.shown.count(U("dialog: Иконки")), 2);
}

// ---------------------------------------------------------------- delete

TEST_F(CatalogueActionsTest, DeleteWithTheHomePanelShownDoesNothing) {
    select("Дом");
    w->Home();
    item("Delete1")->trigger();
    EXPECT_TRUE(dialogs.shown.isEmpty());
    // The node is still selected, yet not even a question appears: after Home() the command ends
    // before asking.
    EXPECT_EQ(captions(), initial);
}

TEST_F(CatalogueActionsTest, DeleteRefusesANodeWithChildrenAndHonoursCancel) {
    select("Проекты");
    noteOnView();
    dialogs.answers = {false};
    item("Delete1")->trigger();
    EXPECT_EQ(dialogs.shown, QStringList{U("confirm: Хотите удалить заметку?")});

    dialogs.shown.clear();
    dialogs.answers = {true};
    item("Delete2")->trigger();
    // The check for children comes after the first question and before the one about the backup.
    // The refusal therefore shows two entries, and nothing has been archived by then.
    EXPECT_EQ(dialogs.shown, (QStringList{U("confirm: Хотите удалить заметку?"), U("error: У категории есть подкатегории!")}));
    EXPECT_EQ(captions(), initial);
    EXPECT_FALSE(QFileInfo::exists(dir.file("deleted")));
}

TEST_F(CatalogueActionsTest, DeleteArchivesTheFolderWithSubFoldersThenRemovesIt) {
    // A file two levels down and an empty folder: a copy that took only the top level, or only
    // files, would lose one of them.
    dir.write("base/" + Id(2) + "/pics/deeper/pic1.jpg", "jpeg");
    QDir().mkpath(dir.file("base/" + Id(2) + "/empty"));
    select("Korvel");
    noteOnView();
    dialogs.answers = {true, false};  // delete: yes; backup: no
    item("Delete1")->trigger();

    EXPECT_EQ(shown("confirm"), (QStringList{U("confirm: Хотите удалить заметку?"), U("confirm: Создать бэкап?")}));
    EXPECT_TRUE(shown("error").isEmpty()) << dialogs.shown.join('\n').toStdString();
    // The archive folder is named after the note id, an underscore and the caption, so that a
    // deleted note can be recognised by its name.
    const QString archive = "deleted/" + Id(2) + "_Korvel/";
    EXPECT_EQ(dir.read(archive + "start.kvl"), "text 2");
    EXPECT_TRUE(QFileInfo::exists(dir.file(archive + "setup.kvl")));
    EXPECT_EQ(dir.read(archive + "pics/deeper/pic1.jpg"), "jpeg");
    EXPECT_TRUE(QFileInfo(dir.file(archive + "empty")).isDir());
    EXPECT_FALSE(QFileInfo::exists(dir.file("base/" + Id(2))));
    EXPECT_FALSE(QFileInfo::exists(dir.file("backups")));
    EXPECT_EQ(captions(), (QStringList{U("Работа"), U("-Проекты"), U("-Встречи"), U("Дом")}));
    // The catalogue is written at once, without the node.
    EXPECT_FALSE(dir.read("test.ids").contains(Id(2).toLatin1()));
    // One line per node: the five of SetUp less the deleted one.
    EXPECT_EQ(dir.read("test.ids").count('\n'), 4);
    EXPECT_TRUE(QFileInfo::exists(dir.file("base/" + Id(1) + "/setup.kvl")));
}

TEST_F(CatalogueActionsTest, DeleteWithBackupAndACaptionThatIsNoFolderName) {
    // The caption tries to leave the folder with "../" and holds a colon and a further slash.
    ASSERT_TRUE(w->model().setData(w->model().indexFor(node("Дом")), U("../Дом: a/b")));
    w->workspace().SaveCatalogueNow();
    select("../Дом: a/b");
    noteOnView();
    dialogs.answers = {true, true};
    item("Delete2")->trigger();
    EXPECT_TRUE(shown("error").isEmpty()) << dialogs.shown.join('\n').toStdString();
    // Each slash and colon becomes an underscore while dots and spaces stay: "../Дом: a/b" gives
    // ".._Дом_ a_b", after the underscore that follows the id.
    EXPECT_EQ(dir.read("deleted/" + Id(4) + U("_.._Дом_ a_b/start.kvl")), "text 4");
    // Exactly one entry: no slash of the caption has made a nested folder or led out of deleted.
    EXPECT_EQ(QDir(dir.file("deleted")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
    // The backup was taken before the note went: it still holds it.
    EXPECT_EQ(dir.read("backups/141215/" + Id(4) + "/start.kvl"), "text 4");
    EXPECT_TRUE(dir.read("backups/141215/test.ids").contains(Id(4).toLatin1()));
    EXPECT_FALSE(QFileInfo::exists(dir.file("base/" + Id(4))));
}

TEST_F(CatalogueActionsTest, ANoteThatCannotBeArchivedIsNotDeleted) {
    // No NoteId: no folder of its own to archive, and base/ is never touched.
    node("Дом")->noteId.clear();
    select("Дом");
    noteOnView();
    dialogs.answers = {true, false};
    item("Delete1")->trigger();
    EXPECT_EQ(shown("error"), QStringList{U("error: Не удалось скопировать заметку в deleted: Дом")});
    EXPECT_EQ(captions(), initial);
    EXPECT_TRUE(QFileInfo::exists(dir.file("base/" + Id(0) + "/setup.kvl")));

    // A note folder that has gone: the same.
    dialogs.shown.clear();
    // Nothing is left to copy here. A failed archive must stop the delete, so the node stays in
    // the tree.
    QDir(dir.file("base/" + Id(3))).removeRecursively();
    select("Встречи");
    noteOnView();
    dialogs.answers = {true, false};
    item("Delete1")->trigger();
    ASSERT_EQ(shown("error").size(), 1);
    EXPECT_TRUE(shown("error").first().startsWith(U("error: Не удалось скопировать заметку в deleted: "))) << dialogs.shown.join('\n').toStdString();
    EXPECT_EQ(captions(), initial);
}

// Replaces the window's catalogue with captions whose notes are Id(0), Id(1)...
void LoadFlatCatalogue(test::TempProgramDir& dir, MainWindow& w, const QStringList& captions) {
    QByteArray tre, ids, ims;
    for (int i = 0; i < captions.size(); ++i) {
        tre += CodePage::ansi().encode(captions[i]) + "\r\n";
        ids += Id(i).toLatin1() + "\r\n";
        ims += "0\r\n";
    }
    dir.write("test.tre", tre);
    dir.write("test.ids", ids);
    dir.write("test.ims", ims);
    w.workspace().catalogue().Load();
}

// The node asked about is the one highlighted; once it is gone, the
// neighbour whose note opened is.
TEST_F(CatalogueActionsTest, TheMissingNoteAskedAboutIsHighlightedThenTheOneOpened) {
    QDir(dir.file("base/" + Id(3))).removeRecursively();
    QTreeView& view = w->treeView();
    // A row inside a closed parent has no rectangle to click on, so the tree is opened before the
    // position of Встречи is asked for.
    view.expandAll();
    select("Дом");
    // Reads the rows selected in the view, which is what the user sees highlighted, and not the
    // node the workspace takes as selected. The two could differ while a question is open.
    auto highlighted = [&] {
        QStringList out;
        for (const QModelIndex& i : view.selectionModel()->selectedRows()) out << w->model().nodeFor(i)->caption;
        return out;
    };
    QStringList whileAsked;
    // Taken while the question is open, since the highlight has moved on by the time the click has
    // been dealt with.
    dialogs.onConfirm = [&] { whileAsked = highlighted(); };
    dialogs.answers = {true};
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(w->model().indexFor(node("Встречи"))).center());
    // The steps after the click are partly queued, and one may queue the next, so the events are
    // processed several times.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(shown("confirm"), QStringList{U("confirm: Файла заметки нет.Удалить запись из дерева?")});
    EXPECT_EQ(whileAsked, QStringList{U("Встречи")});
    EXPECT_EQ(captions(), (QStringList{U("Работа"), U("-Проекты"), U("--Korvel"), U("Дом")}));
    EXPECT_EQ(highlighted(), QStringList{U("Проекты")});
    EXPECT_EQ(w->state().NoteId, Id(1));
    EXPECT_EQ(w->editor().toPlainText(), "text 1");
    EXPECT_FALSE(w->homeShown());
}

TEST_F(CatalogueActionsTest, MissingNotesFoundOneAfterAnotherGoOneAtATime) {
    // Each removal moves the selection to a note whose folder is gone too;
    // every "delete from the tree?" answered OK removes one node, in turn.
    LoadFlatCatalogue(dir, *w, {"A", "B", "C", "D"});
    // The note of A stays, so its delete can archive it; B, C and D lose their folders.
    for (int i = 1; i < 4; ++i) QDir(dir.file("base/" + Id(i))).removeRecursively();
    select("A");
    noteOnView();
    // Yes to deleting A, no to the backup, then one yes for each of the three missing notes: five
    // questions, as counted below.
    dialogs.answers = {true, false, true, true, true};
    item("Delete1")->trigger();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(shown("confirm").size(), 5) << dialogs.shown.join('\n').toStdString();
    EXPECT_TRUE(w->tree().isEmpty());
    EXPECT_EQ(dir.read("test.ids"), "");
    EXPECT_TRUE(w->homeShown());
    EXPECT_TRUE(w->state().NoteTextPath.isEmpty());
}

TEST_F(CatalogueActionsTest, DeletingTheLastNodeWhileEditingArchivesTheLastWords) {
    LoadFlatCatalogue(dir, *w, {U("Один")});
    select("Один");
    ASSERT_FALSE(w->homeShown());
    // Typed but not saved when the delete begins. The archive is the last copy of the note, so the
    // text has to be written out before the folder is copied.
    QTest::keyClicks(&w->editor(), "last words");
    ASSERT_TRUE(w->state().isEditing());
    dialogs.answers = {true, false};
    item("Delete1")->trigger();
    EXPECT_TRUE(shown("error").isEmpty()) << dialogs.shown.join('\n').toStdString();
    EXPECT_TRUE(dir.read("deleted/" + Id(0) + U("_Один/start.kvl")).contains("last words"));
    EXPECT_TRUE(w->tree().isEmpty());
    EXPECT_TRUE(w->homeShown());
    EXPECT_TRUE(w->editor().toPlainText().isEmpty());
    // Nothing is left to autosave into the removed folder.
    QMetaObject::invokeMethod(&w->timers().autosave, "timeout", Qt::DirectConnection);
    EXPECT_TRUE(shown("error").isEmpty()) << dialogs.shown.join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.file("base/" + Id(0))));
}

TEST_F(CatalogueActionsTest, ANoteThatCannotBeReadCanStillBeDeleted) {
    QFile::remove(dir.file("base/" + Id(4) + "/start.kvl"));
    select("Дом");
    // The text file is missing, so the home panel is on view here as well. The delete must still
    // run, unlike after a deliberate Home().
    ASSERT_TRUE(w->homeShown());
    // Drops whatever selecting the unreadable note has shown, so the check for errors covers the
    // delete alone.
    dialogs.shown.clear();
    dialogs.answers = {true, false};
    item("Delete1")->trigger();
    EXPECT_TRUE(shown("error").isEmpty()) << dialogs.shown.join('\n').toStdString();
    EXPECT_EQ(captions(), (QStringList{U("Работа"), U("-Проекты"), U("--Korvel"), U("-Встречи")}));
    // What is left of the note, its setup file, is still archived before the folder goes.
    EXPECT_TRUE(QFileInfo::exists(dir.file("deleted/" + Id(4) + U("_Дом/setup.kvl"))));
    EXPECT_FALSE(QFileInfo::exists(dir.file("base/" + Id(4))));
}

TEST_F(CatalogueActionsTest, DeletingANoteWhoseFolderIsALinkKeepsWhatItPointsTo) {
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString folder = dir.file("base/" + Id(4));
    for (const char* name : {"start.kvl", "setup.kvl"}) ASSERT_TRUE(QFile::copy(folder + "/" + name, outside.filePath(name)));
    QFile unrelated(outside.filePath("unrelated.txt"));
    ASSERT_TRUE(unrelated.open(QIODevice::WriteOnly));
    unrelated.write("not a note");
    unrelated.close();
    // The real folder has to go first, because QFile::link does not replace something that already
    // has the link's name.
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QFile::link(outside.path(), folder));

    select("Дом");
    noteOnView();
    dialogs.answers = {true, false};
    item("Delete1")->trigger();
    EXPECT_TRUE(shown("error").isEmpty()) << dialogs.shown.join('\n').toStdString();
    // The archive holds the content behind the link and not another link, so it stays readable on
    // its own.
    EXPECT_EQ(dir.read("deleted/" + Id(4) + U("_Дом/start.kvl")), "text 4");
    // Asked separately because exists() follows a link and returns false for one whose target is
    // gone, so it could not tell a removed link from a broken one.
    EXPECT_FALSE(QFileInfo(folder).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(folder));
    for (const char* name : {"start.kvl", "setup.kvl", "unrelated.txt"})
        EXPECT_TRUE(QFileInfo::exists(outside.filePath(name))) << name;
}

TEST_F(CatalogueActionsTest, ANoteWithAVeryLongCaptionCanBeDeleted) {
    // 300 Cyrillic letters take 600 bytes in UTF-8, while common file systems allow 255 bytes for
    // a name.
    const QString caption(300, QChar(0x0416));
    ASSERT_TRUE(w->model().setData(w->model().indexFor(node("Дом")), caption));
    select(caption.toUtf8().constData());
    noteOnView();
    dialogs.answers = {true, false};
    item("Delete1")->trigger();
    EXPECT_TRUE(shown("error").isEmpty()) << dialogs.shown.join('\n').toStdString();
    const QStringList archived = QDir(dir.file("deleted")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(archived.size(), 1);
    EXPECT_TRUE(archived[0].startsWith(Id(4) + "_" + QString(10, QChar(0x0416))));
    // The limit is measured in bytes and not in letters. The id and the underscore take 33 of the
    // 200, which leaves room for at most 83 of these two-byte letters.
    EXPECT_LE(archived[0].toUtf8().size(), 200);
    EXPECT_EQ(dir.read("deleted/" + archived[0] + "/start.kvl"), "text 4");
    EXPECT_FALSE(QFileInfo::exists(dir.file("base/" + Id(4))));
}

// Another copy's save of the catalogue (with its sidecar), the files a
// little newer than ours. Id(9) is a note of its own.
void WriteAnotherCopysCatalogue(test::TempProgramDir& dir, const QString& captions, const QList<int>& ids) {
    // ids needs one entry per line of captions, in the same order. The sum in test.sum is taken
    // over exactly the bytes written to the three files, so the four belong together.
    const QByteArray tre = CodePage::ansi().encode(captions);
    QByteArray idLines, ims;
    for (const int i : ids) {
        idLines += Id(i).toLatin1() + "\r\n";
        ims += "0\r\n";
    }
    dir.write("base/" + Id(9) + "/start.kvl", "text 9");
    dir.write("base/" + Id(9) + "/setup.kvl", "unlock\r\n" + Id(9).toLatin1() + "\r\n");
    dir.write("test.tre", tre);
    dir.write("test.ids", idLines);
    dir.write("test.ims", ims);
    dir.write("test.sum", CatalogueSumText(tre, idLines, ims, int(ids.size())));
    for (const char* name : {"test.tre", "test.ids", "test.ims", "test.sum"}) {
        QFile f(dir.file(name));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Set 30 seconds ahead by the computer's clock, not the fixed one. Files written in quick
        // succession could otherwise carry the same time and not be noticed as changed.
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(30), QFileDevice::FileModificationTime));
    }
}

// The change watch merges another copy's tree while "delete?" is open, which
// makes every node anew: the node asked about is found again by its NoteId
// and is the one deleted (no node is kept across the question).
TEST_F(CatalogueActionsTest, AMergeWhileTheDeleteQuestionIsOpenDeletesTheNodeAskedAbout) {
    select("Korvel");
    noteOnView();
    int asked = 0;
    dialogs.onConfirm = [&] {
        // The hook runs at each question, but the merge belongs to the first one; the question
        // about the backup must pass without a second merge.
        if (asked++ > 0) return;
        // Новый comes in at the top and moves the rest down by one: Korvel goes from index 2 to 3,
        // and index 2 is now Проекты. Deleting by a remembered position would hit the wrong node.
        WriteAnotherCopysCatalogue(dir, U("Новый\r\nРабота\r\n\tПроекты\r\n\t\tKorvel\r\n\tВстречи\r\nДом\r\n"), {9, 0, 1, 2, 3, 4});
        w->workspace().CatalogueWatch();
        ASSERT_EQ(w->tree().count(), 6);
    };
    dialogs.answers = {true, false};
    item("Delete1")->trigger();
    EXPECT_TRUE(shown("error").isEmpty()) << dialogs.shown.join('\n').toStdString();
    EXPECT_EQ(captions(), (QStringList{U("Новый"), U("Работа"), U("-Проекты"), U("-Встречи"), U("Дом")}));
    EXPECT_EQ(dir.read("deleted/" + Id(2) + "_Korvel/start.kvl"), "text 2");
    EXPECT_FALSE(QFileInfo::exists(dir.file("base/" + Id(2))));
    // The save after the delete must keep the node that came from the other copy and leave out the
    // deleted one.
    EXPECT_TRUE(dir.read("test.ids").contains(Id(9).toLatin1()));
    EXPECT_FALSE(dir.read("test.ids").contains(Id(2).toLatin1()));
}

// The node went while the question was open (another copy deleted it): the
// user is told and nothing is done to the node that took its place. The
// same for the icon picker.
TEST_F(CatalogueActionsTest, ANodeGoneWhileAskedIsToldAndNoOtherNodeIsTouched) {
    // Дом goes; Новый comes at its place.
    select("Дом");
    noteOnView();
    dialogs.onConfirm = [&] {
        dialogs.onConfirm = nullptr;
        QDir(dir.file("base/" + Id(4))).removeRecursively();
        WriteAnotherCopysCatalogue(dir, U("Работа\r\n\tПроекты\r\n\t\tKorvel\r\n\tВстречи\r\nНовый\r\n"), {0, 1, 2, 3, 9});
        w->workspace().CatalogueWatch();
    };
    // A second yes is ready on purpose: had the backup question been asked, a backups folder would
    // exist and the check below would fail.
    dialogs.answers = {true, true};
    item("Delete1")->trigger();
    EXPECT_EQ(shown("error"), QStringList{U("error: ") + ResString(msg::kNodeGoneMeanwhile).arg(U("Дом"))});
    EXPECT_EQ(shown("confirm").size(), 1);  // no backup question either
    EXPECT_FALSE(QFileInfo::exists(dir.file("deleted")));
    EXPECT_FALSE(QFileInfo::exists(dir.file("backups")));
    EXPECT_EQ(captions(), (QStringList{U("Работа"), U("-Проекты"), U("--Korvel"), U("-Встречи"), U("Новый")}));
    EXPECT_EQ(dir.read("base/" + Id(9) + "/start.kvl"), "text 9");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dir.read("base/" + Id(i) + "/start.kvl"), "text " + QByteArray::number(i));

    // Встречи goes while the icon picker is open; Новый is at its place.
    dialogs.shown.clear();
    select("Встречи");
    dialogs.onDialog = [&](QDialog& d) {
        QDir(dir.file("base/" + Id(3))).removeRecursively();
        WriteAnotherCopysCatalogue(dir, U("Работа\r\n\tПроекты\r\n\t\tKorvel\r\nНовый\r\n"), {0, 1, 2, 9});
        w->workspace().CatalogueWatch();
        // The icon is picked after the merge, when Встречи no longer exists. The choice must be
        // dropped and not given to Новый, which now follows Korvel.
        static_cast<IconPicker&>(d).buttonFor(33)->click();
        return d.result();
    };
    item("Icon1")->trigger();
    EXPECT_EQ(shown("error"), QStringList{U("error: ") + ResString(msg::kNodeGoneMeanwhile).arg(U("Встречи"))});
    EXPECT_EQ(captions(), (QStringList{U("Работа"), U("-Проекты"), U("--Korvel"), U("Новый")}));
    w->tree().forEach([](const CatalogueNode& n) { EXPECT_NE(n.icon, 33) << n.caption.toStdString(); });
}

// ---------------------------------------------------------------- backup

TEST_F(CatalogueActionsTest, BackupAsksThenCopiesNotesAndCatalogue) {
    dialogs.answers = {false};
    item("Backup1")->trigger();
    EXPECT_FALSE(QFileInfo::exists(dir.file("backups")));

    dialogs.answers = {true};
    item("Backup1")->trigger();
    // One question for each of the two runs; the first was answered no and left no backups folder.
    EXPECT_EQ(dialogs.shown, (QStringList{U("confirm: Создать бэкап?"), U("confirm: Создать бэкап?")}));
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(QFileInfo::exists(dir.file("backups/141215/" + Id(i) + "/setup.kvl")));
    EXPECT_EQ(dir.read("backups/141215/test.tre"), dir.read("test.tre"));
}

TEST_F(CatalogueActionsTest, ABackupCutShortSaysWhichEntryFailed) {
    // A link whose target does not exist cannot be copied, which makes the backup fail at one
    // known entry inside the folder of note 1.
    ASSERT_TRUE(QFile::link(dir.file("nowhere"), dir.file("base/" + Id(1) + "/pic1.jpg")));
    dialogs.answers = {true};
    item("Backup1")->trigger();
    ASSERT_EQ(shown("error").size(), 1);
    EXPECT_TRUE(shown("error").first().contains(Id(1) + "/pic1.jpg")) << shown("error").first().toStdString();
    // The three catalogue files are in the backup even though copying the notes has failed.
    for (const char* f : {"test.tre", "test.ids", "test.ims"})
        EXPECT_TRUE(QFileInfo::exists(dir.file(QString("backups/141215/") + f))) << f;
}

}  // namespace
}  // namespace korvel
