/*
 * Drives the paragraph commands of the editor's popup menu through a real MainWindow and checks
 * lists, alignment, saving and undo. The fixture writes a data folder with a rich note and a plain
 * one, Start() builds the window on it, and Choose() triggers a menu item on whatever
 * SelectParagraphs() has selected. Paragraphs() flattens the document to text, so one string
 * comparison covers list membership, markers and alignment together. The autosave timer is fired
 * by hand, which both writes the note and brings the edit state back to a known start.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextList>
#include <QTimer>

#include <memory>

#include "app/main_window.h"
#include "app/recording_dialogs.h"
#include "notes/rtf_writer.h"
#include "platform/code_page.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"
#include "support/temp_program_dir.h"
#include "workspace/workspace.h"

namespace korvel {
namespace {

// The ids name the folders under base/ and stand in test.ids in tree order, so SelectByIndex(0)
// opens kA and SelectByIndex(1) opens kB.
const QString kA = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
const QString kB = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";

// QTimer::timeout is a private signal, so it is raised by name. The direct connection type emits
// it before the call returns, whether or not the timer is running.
void Fire(QTimer& timer) { QMetaObject::invokeMethod(&timer, "timeout", Qt::DirectConnection); }

QByteArray Settings(const QString& id) {
    return "unlock\r\n" + id.toLatin1() + "\r\n8\r\n255\r\n16777215\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n";
}

// The paragraphs of the editor: "<list> <marker>|<alignment> text", the list
// counted as lists first appear, "-" for a paragraph that is no list item.
QString Paragraphs(const QTextDocument& doc) {
    QList<QTextList*> lists;
    QString out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        // Null for a paragraph outside any list; items of one list return the same pointer, which
        // is what the numbering by position in `lists` rests on.
        QTextList* list = b.textList();
        if (list && !lists.contains(list)) lists.append(list);
        out += list ? QStringLiteral("L%1 %2").arg(lists.indexOf(list) + 1).arg(ListMarker(b)) : QStringLiteral("-");
        // The mask drops vertical flags. Left alignment and no alignment both add nothing, so the
        // first item of the second list, centred, gives "L2 1.|c" and a left one just "L2 1.".
        const Qt::Alignment a = b.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        out += a & Qt::AlignHCenter ? "|c" : a & Qt::AlignRight ? "|r" : a & Qt::AlignJustify ? "|j" : "";
        out += " " + b.text() + "\n";
    }
    return out;
}

class ParagraphCommandsTest : public ::testing::Test {
protected:
    // Builds the folder and the settings but no window, so a test can still change a setting
    // before Start().
    void SetUp() override {
        dir.write("test.tre", "A\r\nB\r\n");
        dir.write("test.ids", (kA + "\r\n" + kB + "\r\n").toLatin1());
        dir.write("test.ims", "0\r\n0\r\n");
        // Four paragraphs: the tests expect no empty fifth one after the last \par.
        dir.write("base/" + kA + "/start.kvl",
                  "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil\\fcharset204 Tahoma;}}\r\n"
                  "\\viewkind4\\uc1\\pard\\f0\\fs16 one\\par two\\par three\\par four\\par\r\n}\r\n");
        dir.write("base/" + kA + "/setup.kvl", Settings(kA));
        dir.write("base/" + kB + "/start.kvl", "plain one\r\nplain two");
        dir.write("base/" + kB + "/setup.kvl", Settings(kB));
        store = std::make_unique<SettingsStore>(dir.file("settings.json"));
        settings::WriteFirstRunDefaults(*store, "/opt/korvel/korvel", dir.file("autostart"));
    }
    // A failed ASSERT here returns from Start() alone; the calling test would go on with a null
    // menu.
    void Start() {
        AppServices services;
        services.settings = store.get();
        window = std::make_unique<MainWindow>(services);
        window->show();
        QCoreApplication::processEvents();
        menu = window->findChild<QMenu*>("PopupMenu2");
        ASSERT_TRUE(menu);
    }
    QTextEdit& editor() { return window->editor(); }
    // Selects from the start of paragraph `from` into paragraph `to`.
    void SelectParagraphs(int from, int to) {
        // Paragraphs count from 0. The selection ends one character into `to`, so (2, 2) selects
        // the first letter of the third paragraph. An empty `to` would push the end into the
        // paragraph after it.
        QTextCursor c(editor().document()->findBlockByNumber(from));
        c.setPosition(editor().document()->findBlockByNumber(to).position() + 1, QTextCursor::KeepAnchor);
        editor().setTextCursor(c);
    }
    // An item of the menu's "Абзац" submenu, as the menu shows it now.
    QAction* Item(const char* name) {
        // The menu is not popped up in the tests, so the signal is sent by hand to let the items
        // take their current state.
        emit menu->aboutToShow();
        QAction* paragraph = menu->findChild<QAction*>("ParagraphMenu");
        if (!paragraph || !paragraph->menu()) return nullptr;
        return paragraph->menu()->findChild<QAction*>(name);
    }
    void Choose(const char* name) {
        QAction* item = Item(name);
        ASSERT_TRUE(item) << name;
        item->trigger();
    }

    // Members are destroyed in reverse order: the window goes before the store it holds a pointer
    // to, and before the folder.
    test::TempProgramDir dir;
    test::RecordingDialogs dialogs;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<MainWindow> window;
    QMenu* menu = nullptr;
};

TEST_F(ParagraphCommandsTest, ListsAndAlignmentFromTheMenuAreSavedAndComeBack) {
    Start();
    ASSERT_TRUE(window->workspace().SelectByIndex(0));
    // Gives a clean start, so the EDIT expected below can come from the list command alone.
    Fire(window->timers().autosave);
    ASSERT_EQ(window->state().EditorMode, "");
    QAction* paragraph = menu->findChild<QAction*>("ParagraphMenu");
    ASSERT_TRUE(paragraph);
    EXPECT_EQ(paragraph->text(), QString::fromUtf8("Абзац"));
    QStringList captions;
    for (QAction* a : paragraph->menu()->actions())
        if (!a->isSeparator()) captions << a->text();
    EXPECT_EQ(captions.join('/').toStdString(),
              "Маркированный список/Нумерованный список/По левому краю/По центру/По правому краю/По ширине");

    SelectParagraphs(0, 1);
    Choose("BulletListItem");
    // A change of the document is an edit: the autosave will write it.
    EXPECT_EQ(window->state().EditorMode, "EDIT");
    EXPECT_TRUE(window->timers().autosave.isActive());
    SelectParagraphs(2, 2);
    Choose("NumberedListItem");
    // Saves between the two commands; otherwise the EDIT checked next could be left over from the
    // numbered list.
    Fire(window->timers().autosave);
    SelectParagraphs(3, 3);
    Choose("AlignCenterItem");
    EXPECT_EQ(window->state().EditorMode, "EDIT");  // so is an alignment alone
    SelectParagraphs(1, 1);
    Choose("AlignRightItem");  // a list item stays in its list
    const QString made = QString::fromUtf8("L1 • one\nL1 •|r two\nL2 1. three\n-|c four\n");
    EXPECT_EQ(Paragraphs(*editor().document()).toStdString(), made.toStdString());
    // The menu shows what the caret's paragraph is.
    EXPECT_TRUE(Item("BulletListItem")->isChecked());
    EXPECT_FALSE(Item("NumberedListItem")->isChecked());
    EXPECT_TRUE(Item("AlignRightItem")->isChecked());

    Fire(window->timers().autosave);
    const QByteArray saved = dir.read("base/" + kA + "/start.kvl");
    EXPECT_TRUE(saved.startsWith("{\\rtf1"));
    // The bullet is byte 0x95 in code page 1251, hence \'95 in its marker text.
    for (const char* part : {"\\listtable", "\\ls1\\ilvl0", "{\\pntext \\'95\\tab}one", "{\\pntext 1.\\tab}three", "\\qc four", "\\qr"})
        EXPECT_TRUE(saved.contains(part)) << part << "\n" << saved.constData();

    // Opened again, the note has its lists and alignment back.
    ASSERT_TRUE(window->workspace().SelectByIndex(1));
    // Going through the other note makes this one load from its saved file.
    ASSERT_TRUE(window->workspace().SelectByIndex(0));
    EXPECT_EQ(Paragraphs(*editor().document()).toStdString(), made.toStdString());
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();
}

TEST_F(ParagraphCommandsTest, AListGoesOnAndComesOffInOneUndoStep) {
    Start();
    ASSERT_TRUE(window->workspace().SelectByIndex(0));
    SelectParagraphs(0, 1);
    Choose("NumberedListItem");
    // A selection that starts in a numbered list adds to it.
    SelectParagraphs(1, 2);
    Choose("NumberedListItem");
    // "two" was numbered already and "three" was not, so the command adds the missing item rather
    // than switching the list off.
    EXPECT_EQ(Paragraphs(*editor().document()).toStdString(), "L1 1. one\nL1 2. two\nL1 3. three\n- four\n");
    // Bullets over numbers: a list of bullets instead.
    SelectParagraphs(2, 3);
    Choose("BulletListItem");
    // "three" leaves the numbered list and joins "four" in a new one, while the first two keep
    // their numbers.
    EXPECT_EQ(Paragraphs(*editor().document()).toStdString(), "L1 1. one\nL1 2. two\nL2 • three\nL2 • four\n");
    // Chosen again over items that all are bullets: plain paragraphs, not indented.
    Choose("BulletListItem");
    EXPECT_EQ(Paragraphs(*editor().document()).toStdString(), "L1 1. one\nL1 2. two\n- three\n- four\n");
    const QTextBlockFormat plain = editor().document()->findBlockByNumber(3).blockFormat();
    EXPECT_EQ(plain.indent(), 0);
    EXPECT_EQ(plain.leftMargin(), 0.0);
    // One undo step brings the list back whole.
    editor().undo();
    EXPECT_EQ(Paragraphs(*editor().document()).toStdString(), "L1 1. one\nL1 2. two\nL2 • three\nL2 • four\n");
}

TEST_F(ParagraphCommandsTest, PlainModeLeavesTheCommandsOff) {
    // Written before Start(), so the window comes up in plain mode.
    store->WriteBool(settings::kSection, "FRTF", false);
    Start();
    ASSERT_TRUE(window->workspace().SelectByIndex(1));
    Fire(window->timers().autosave);
    SelectParagraphs(0, 1);
    for (const char* name : {"BulletListItem", "NumberedListItem", "AlignLeftItem", "AlignCenterItem", "AlignRightItem",
                             "AlignJustifyItem"}) {
        QAction* item = Item(name);
        ASSERT_TRUE(item) << name;
        EXPECT_FALSE(item->isEnabled()) << name;
        // Triggered although disabled: neither the text nor the edit state may change.
        item->trigger();
    }
    EXPECT_EQ(Paragraphs(*editor().document()).toStdString(), "- plain one\n- plain two\n");
    EXPECT_EQ(window->state().EditorMode, "");
    // Rich mode again: on.
    store->WriteBool(settings::kSection, "FRTF", true);
    // The setting was changed under a running window; opening a note is enough to bring the
    // commands back.
    ASSERT_TRUE(window->workspace().SelectByIndex(0));
    EXPECT_TRUE(Item("BulletListItem")->isEnabled());
}

}  // namespace
}  // namespace korvel
