/*
 * Drives the main window's note editor from outside and checks what the user sees against what
 * reaches the disk. The fixture lays out a small program folder, Start() builds the window over
 * it, and the tests then select nodes by index, click, type and fire timers by hand. Selecting a
 * node loads its start.kvl and setup.kvl; an edit sets EditorMode to "EDIT", and an autosave tick
 * or a change of note writes the file and clears the mode. Dialogs do not wait for a user: answers
 * are queued in advance and onDialog works the dialog in code. Files and settings that the window
 * should meet at its start have to be written before Start().
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QFile>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleFactory>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QStatusBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextTable>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <clocale>
#include <deque>
#include <string>

#include "app/dark_look.h"
#include "app/main_window.h"
#include "workspace/workspace.h"
#include "app/options_dialog.h"
#include "app/recording_dialogs.h"
#include "notes/ui/editor_commands.h"
#include "notes/ui/note_editor.h"
#include "notes/ui/note_settings_dialog.h"
#include "notes/note_text.h"
#include "notes/ui/table_dialog.h"
#include "notes/text_export.h"
#include "platform/clock.h"
#include "platform/code_page.h"
#include "platform/ui/colour_button.h"
#include "platform/qt_colour.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"
#include "support/qt_print.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

const QString kA = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
const QString kB = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
const QString kC = "cccccccccccccccccccccccccccccccc";
// Listed in test.ids but given no folder under base, so selecting its node finds no note file.
const QString kGone = "dddddddddddddddddddddddddddddddd";

// Runs a timer's tick now, as its expiry would.
void Fire(QTimer& timer) { QMetaObject::invokeMethod(&timer, "timeout", Qt::DirectConnection); }

// The tree and the plain notes are stored in the ANSI code page. A bare Cyrillic literal would put
// UTF-8 bytes into them instead.
QByteArray Ansi(const char* utf8) { return CodePage::ansi().encode(QString::fromUtf8(utf8)); }
// Builds a full settings file of eleven lines: "unlock", the id and nine more. Those nine begin
// with font size, text colour and background, and a colour keeps red in its lowest byte, so 255 is
// pure red and 16777215 is white.
QByteArray Settings(const QString& id, const char* rest = "8\r\n255\r\n16777215\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n") {
    return "unlock\r\n" + id.toLatin1() + "\r\n" + rest;
}

// The program's dark look (palette and style sheet) for one test, as the
// program runs with it; the application's own look comes back afterwards.
class DarkLook {
public:
    // The member initialisers have already run when this body starts, so they hold the look from
    // before the change.
    DarkLook() { ApplyDarkLook(*qApp); }
    ~DarkLook() {
        qApp->setStyleSheet(sheet_);
        QApplication::setStyle(QStyleFactory::create(style_));
        // The palette comes last because setting a style resets the application's palette.
        qApp->setPalette(palette_);
    }

private:
    QString sheet_ = qApp->styleSheet();
    // Kept by name, not by pointer: the application owns its style and deletes it when another is
    // set.
    QString style_ = qApp->style()->name();
    QPalette palette_ = qApp->palette();
};

// True when some pixel is within a few steps of the colour: a glyph's stem
// or a filled area, not the blend at an edge.
bool ShowsColour(const QImage& image, const QColor& colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The differences of the three channels are added up. For pure blue, (8, 8, 247) gives
            // 8 + 8 + 8 = 24 and still counts, while (10, 10, 250) gives 25 and does not.
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) + std::abs(c.blue() - colour.blue()) <= 24)
                return true;
        }
    return false;
}

// The colour far from any text: the bottom right corner.
QColor Corner(const QImage& image) { return image.pixelColor(image.width() - 3, image.height() - 3); }

// The effective look of a piece of text, after defaults are filled in, so that text with its own
// attributes can be compared with the values in the settings.
struct Look {
    QString family;
    double points;
    QColor colour;
};

void ExpectSameLook(const Look& a, const Look& b) {
    EXPECT_EQ(a.family, b.family);
    EXPECT_DOUBLE_EQ(a.points, b.points);
    EXPECT_EQ(a.colour, b.colour);
}

class NoteEditorTest : public ::testing::Test {
protected:
    // Makes four nodes, nested by leading tabs, whose indexes 0 to 3 stand for kA, kB, kC and
    // kGone. No window is built yet, which leaves each test free to change files or settings
    // first.
    void SetUp() override {
        dir.write("test.tre", Ansi("Работа\r\n\tПроекты\r\n\t\tKorvel\r\nДом\r\n"));
        dir.write("test.ids", (kA + "\r\n" + kB + "\r\n" + kC + "\r\n" + kGone + "\r\n").toLatin1());
        dir.write("test.ims", "0\r\n0\r\n0\r\n0\r\n");
        // Reads as "Привет world" with the second word bold. The space is at position 6 and
        // "world" covers 7 to 11, positions that many tests below rely on.
        dir.write("base/" + kA + "/start.kvl",
                  "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil\\fcharset204 Tahoma;}}\r\n"
                  "\\viewkind4\\uc1\\pard\\f0\\fs16 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2 \\b world\\b0\\par\r\n}\r\n");
        dir.write("base/" + kA + "/setup.kvl", Settings(kA));
        // Plain text of 25 positions: the line break is at 13, "second" starts at 14 and "line" at
        // 21.
        dir.write("base/" + kB + "/start.kvl", Ansi("one two three\r\nsecond line"));
        dir.write("base/" + kB + "/setup.kvl", Settings(kB));
        dir.write("base/" + kC + "/start.kvl", "");
        // Just two lines, so that opening the note has to fill in the other nine. The text colour
        // expected then, 13027525, is 197 + 200 * 256 + 198 * 65536, a light grey.
        dir.write("base/" + kC + "/setup.kvl", "unlock\r\n" + kC.toLatin1() + "\r\n");
        store = std::make_unique<SettingsStore>(dir.file("settings.json"));
        settings::WriteFirstRunDefaults(*store, "/opt/korvel/korvel", dir.file("autostart"));
    }
    void Start() {
        AppServices services;
        services.settings = store.get();
        window = std::make_unique<MainWindow>(services);
        window->show();
        // Lets the show and layout events run, because clicks and caret rectangles depend on the
        // final geometry.
        QCoreApplication::processEvents();
    }
    QTextEdit& editor() { return window->editor(); }
    QString text() { return editor().toPlainText(); }
    // The click goes to the viewport, since the editor's caret rectangles are in viewport
    // coordinates.
    void Click(const QPoint& at) { QTest::mouseClick(editor().viewport(), Qt::LeftButton, {}, at); }
    // The middle of the character at a document position.
    QPoint PointAt(int position) {
        // Takes the caret's rectangle before and after the character and aims halfway between
        // them. The position after it must exist too, because a cursor does not move to a position
        // outside the document.
        QTextCursor c(editor().document());
        c.setPosition(position);
        const QRect left = editor().cursorRect(c);
        c.setPosition(position + 1);
        const QRect right = editor().cursorRect(c);
        return QPoint((left.x() + right.x()) / 2 + (right.y() != left.y() ? 3 : 0), left.center().y());
    }

    QImage Shown() { return editor().viewport()->grab().toImage(); }
    // Without an anchor the caret just moves. With one, the text between is selected and the caret
    // stays at the first argument: PutCaret(12, 7) selects positions 7 to 11 and leaves the caret
    // at 12.
    void PutCaret(int position, int anchor = -1) {
        QTextCursor c(editor().document());
        c.setPosition(anchor < 0 ? position : anchor);
        c.setPosition(position, QTextCursor::KeepAnchor);
        editor().setTextCursor(c);
    }
    // Qt reports a focus widget just for the active window, so tests about focus call this first.
    // The assert ends this helper alone, not the calling test.
    void ActivateWindow() {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // What text at a position looks like: its own attributes, else the
    // document's font and the colour the editor paints with.
    Look LookAt(int position) {
        QTextCursor c(editor().document());
        // A cursor reports the format of the character before it, hence the step of one.
        c.setPosition(position + 1);
        const QTextCharFormat f = c.charFormat();
        // Attributes missing from the character format are taken from the document's default font,
        // which gives the font in force and not merely the one stated.
        const QFont font = f.font().resolve(editor().document()->defaultFont());
        // Text without a brush of its own is painted in the palette's text colour, and that is the
        // colour to compare.
        const QColor colour = f.foreground().style() == Qt::NoBrush ? editor().viewport()->palette().color(QPalette::Text)
                                                                     : f.foreground().color();
        return {font.family(), font.pointSizeF(), colour};
    }
    // The attributes that newly typed text should take, read straight from the settings so that no
    // test repeats their values.
    Look TypingLook() {
        return {store->ReadString(settings::kSection, "Note_font", ""),
                double(store->ReadInteger(settings::kSection, "NoteFSize", 0)),
                ToQColor(store->ReadInteger(settings::kSection, "NoteColorF", 0))};
    }

    // Members are destroyed in reverse order and there is no TearDown, so this order matters: the
    // window goes first, then the store it points to, the dialogs and the folder, and the look
    // comes back last.
    DarkLook look;
    test::TempProgramDir dir;
    test::RecordingDialogs dialogs;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<MainWindow> window;
};

TEST_F(NoteEditorTest, SelectingANodeOpensItsNote) {
    Start();
    ASSERT_TRUE(window->workspace().SelectByIndex(0));
    EXPECT_TRUE(editor().isVisible());
    EXPECT_FALSE(window->homeShown());
    EXPECT_EQ(text(), QString::fromUtf8("Привет world"));
    EXPECT_EQ(window->state().NoteId, kA);
    // Note A's settings file already has all eleven lines, so this is the count as read, with
    // nothing filled in.
    EXPECT_EQ(window->state().NoteSettingsLines.size(), 11);
    EXPECT_EQ(editor().palette().color(QPalette::Base), QColor(255, 255, 255));
    EXPECT_EQ(window->statusPath(), QString::fromUtf8("Работа"));
    ASSERT_TRUE(window->workspace().SelectByIndex(2));
    EXPECT_EQ(window->statusPath(), QString::fromUtf8("Работа / Проекты / Korvel"));
    // A two-line settings file was brought to eleven lines and written.
    EXPECT_EQ(dir.read("base/" + kC + "/setup.kvl"),
              "unlock\r\n" + kC.toLatin1() + "\r\n8\r\n13027525\r\n2170653\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n");
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();
}

TEST_F(NoteEditorTest, PlainModeAppliesTheNotesSizeAndColour) {
    // Written before Start() so that the window opens in plain mode. A window already running
    // needs ApplyOptions() to take up a change.
    store->WriteBool(settings::kSection, "FRTF", false);
    Start();
    ASSERT_TRUE(window->workspace().SelectByIndex(1));
    EXPECT_EQ(text(), "one two three\nsecond line");
    // The second settings value, 255, has its bits in the red byte alone, which makes the text
    // red.
    EXPECT_EQ(editor().palette().color(QPalette::Text), QColor(255, 0, 0));
    EXPECT_EQ(editor().document()->defaultFont().pointSize(), 8);
    // Button 4 opens the note's own size and colour settings, which apply to plain text, while
    // button 8 sets bold. Plain mode therefore enables the first and disables the second.
    EXPECT_TRUE(window->findChild<QToolButton*>("sSpeedButton4")->isEnabled());
    EXPECT_FALSE(window->findChild<QToolButton*>("sSpeedButton8")->isEnabled());
    // An RTF file shows its source in plain mode.
    ASSERT_TRUE(window->workspace().SelectByIndex(0));
    EXPECT_TRUE(text().startsWith("{\\rtf1"));
}

// The text mode is switched off and on again with a formatted note open:
// the note is read again each time, and its file is never written as its
// own RTF source, clicked or not.
TEST_F(NoteEditorTest, SwitchingTheTextModeLeavesAnRtfNoteAsItWas) {
    // The exact bytes, not the parsed text: even a harmless rewrite of the RTF would show as a
    // difference.
    const QByteArray original = dir.read("base/" + kA + "/start.kvl");
    auto setMode = [&](bool rich) {
        store->WriteBool(settings::kSection, "FRTF", rich);
        // Makes the running window take up the new value, which includes reading the open note
        // again.
        ApplyOptions(*window);
    };
    auto boldAt = [&](int position) {
        QTextCursor c(editor().document());
        c.setPosition(position + 1);
        return c.charFormat().fontWeight() >= QFont::Bold;
    };
    Start();
    ASSERT_TRUE(window->workspace().SelectByIndex(0));
    setMode(false);
    EXPECT_TRUE(text().startsWith("{\\rtf1")) << text().toStdString();
    Click(PointAt(3));
    // In rich mode a click is enough to set "EDIT". Here it must not be, or the next tick would
    // write the RTF source back as if it were the note's text.
    EXPECT_NE(window->state().EditorMode, "EDIT");
    Fire(window->timers().autosave);
    setMode(true);
    EXPECT_EQ(text(), QString::fromUtf8("Привет world"));
    // Position 8 is the "o" of "world", so the formatting came back together with the text.
    EXPECT_TRUE(boldAt(8));
    Fire(window->timers().autosave);
    EXPECT_EQ(dir.read("base/" + kA + "/start.kvl"), original);

    // Typed in rich mode, then switched: written as RTF before the switch.
    QTest::keyClicks(&editor(), "Z");
    setMode(false);
    // The file is read into a separate document so that the check concerns what it means, whatever
    // way the RTF is worded.
    QTextDocument written;
    LoadNoteText(dir.read("base/" + kA + "/start.kvl"), NoteTextMode::Rich, &written);
    EXPECT_TRUE(written.toPlainText().contains("Z")) << written.toPlainText().toStdString();
    QTextCursor world = written.find("world");
    ASSERT_FALSE(world.isNull());
    EXPECT_GE(world.charFormat().fontWeight(), QFont::Bold);
    EXPECT_TRUE(text().startsWith("{\\rtf1"));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();
}

// Typing into an RTF note shown as its source asks once; Cancel shows the
// file again untouched, OK lets the user write it as plain text.
TEST_F(NoteEditorTest, EditingAnRtfNotesSourceAsksFirst) {
    const QByteArray original = dir.read("base/" + kA + "/start.kvl");
    store->WriteBool(settings::kSection, "FRTF", false);
    Start();
    ASSERT_TRUE(window->workspace().SelectByIndex(0));
    const QString source = text();
    Click(PointAt(2));
    // The answer has to be queued before the keys, because typing is what brings up the question.
    dialogs.answers = {false};
    // Two keys are typed, yet one question is expected. Cancel must undo whatever they put into
    // the text.
    QTest::keyClicks(&editor(), "xy");
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.shown.filter("confirm").size(), 1) << dialogs.shown.join('\n').toStdString();
    EXPECT_EQ(text(), source);
    EXPECT_NE(window->state().EditorMode, "EDIT");
    ASSERT_TRUE(window->workspace().SelectByIndex(1));  // leaving writes nothing
    EXPECT_EQ(dir.read("base/" + kA + "/start.kvl"), original);

    ASSERT_TRUE(window->workspace().SelectByIndex(0));
    dialogs.answers = {true};
    QTest::keyClicks(&editor(), "Q");
    QCoreApplication::processEvents();
    QTest::keyClicks(&editor(), "R");
    // One question from the cancelled attempt and one for "Q". The "R" adds none, because the
    // answer holds for further typing.
    EXPECT_EQ(dialogs.shown.filter("confirm").size(), 2);
    EXPECT_EQ(window->state().EditorMode, "EDIT");
    Fire(window->timers().autosave);
    // The file is decoded and compared as a whole, which shows that the edited source was written
    // as plain text without a second layer of RTF around it.
    EXPECT_EQ(CodePage::ansi().decode(dir.read("base/" + kA + "/start.kvl")), PlainNoteText(*editor().document()));
    EXPECT_TRUE(text().contains("QR")) << text().toStdString();
}

TEST_F(NoteEditorTest, SwitchingNotesWritesTheLeftNoteOnlyWhenEdited) {
    Start();
    ASSERT_TRUE(window->workspace().SelectByIndex(1));
    const QByteArray before = dir.read("base/" + kB + "/start.kvl");
    ASSERT_TRUE(window->workspace().SelectByIndex(0));
    EXPECT_EQ(dir.read("base/" + kB + "/start.kvl"), before);  // not edited: nothing written

    // A plain-text file in rich mode is written back as RTF once edited.
    ASSERT_TRUE(window->workspace().SelectByIndex(1));
    // The click alone already marks the note as edited, before any text has changed.
    Click(PointAt(1));
    EXPECT_EQ(window->state().EditorMode, "EDIT");
    QTest::keyClicks(&editor(), "X");
    // There is no tick here: moving to another node is what writes the note being left.
    ASSERT_TRUE(window->workspace().SelectByIndex(0));
    const QByteArray written = dir.read("base/" + kB + "/start.kvl");
    EXPECT_TRUE(written.startsWith("{\\rtf1\\ansi\\ansicpg1251")) << written.constData();
    // The mode belongs to the note on view, so the newly opened one must not inherit "EDIT".
    EXPECT_NE(window->state().EditorMode, "EDIT");
    ASSERT_TRUE(window->workspace().SelectByIndex(1));
    EXPECT_TRUE(text().contains("X")) << text().toStdString();
}

TEST_F(NoteEditorTest, AutosaveStartsWithTheFirstInteractionAndIsNotPostponed) {
    Start();
    ASSERT_TRUE(window->workspace().SelectByIndex(0));
    QTimer& autosave = window->timers().autosave;
    EXPECT_FALSE(autosave.isActive());
    Click(PointAt(2));
    ASSERT_TRUE(autosave.isActive());
    // Remembers the time left. A restart by the later key or click would put it back near the full
    // interval, above this value, in spite of the 30 ms wait.
    const int left = autosave.remainingTime();
    QTest::qWait(30);
    QTest::keyClick(&editor(), Qt::Key_Right);
    Click(PointAt(3));
    EXPECT_LT(autosave.remainingTime(), left);  // later interactions do not restart it

    // The tick writes the note and shows the indicator for a second.
    QTest::keyClicks(&editor(), "Z");
    Fire(autosave);
    EXPECT_TRUE(dir.read("base/" + kA + "/start.kvl").contains("Z"));
    EXPECT_TRUE(window->autosavePanel().isVisible());
    EXPECT_TRUE(window->timers().autosaveShown.isActive());
    // The save clears the mode, which is how the tick further down knows that there is nothing to
    // write.
    EXPECT_EQ(window->state().EditorMode, "");
    Fire(window->timers().autosaveShown);
    EXPECT_FALSE(window->autosavePanel().isVisible());

    // A tick without edits only shows the indicator.
    dir.write("base/" + kA + "/start.kvl", "untouched");
    // The file was replaced behind the editor's back, so any write by this tick would wipe out
    // "untouched".
    Fire(autosave);
    EXPECT_EQ(dir.read("base/" + kA + "/start.kvl"), "untouched");
}

TEST_F(NoteEditorTest, VanishedNoteAsksAndShowsTheHomePanel) {
    Start();
    ASSERT_TRUE(window->workspace().SelectByIndex(0));
    const QByteArray ids = dir.read("test.ids");
    // The first round answers no: the node and test.ids must stay, with the home panel shown
    // because there is no note to display.
    dialogs.answers = {false};
    ASSERT_TRUE(window->workspace().SelectByIndex(3));
    EXPECT_EQ(dialogs.shown, QStringList{QString::fromUtf8("confirm: Файла заметки нет.Удалить запись из дерева?")});
    EXPECT_TRUE(window->homeShown());
    EXPECT_EQ(window->tree().count(), 4);
    EXPECT_EQ(dir.read("test.ids"), ids);

    dialogs.answers = {true};
    // Moves off the missing node first. Selecting index 3 again would otherwise be no change of
    // selection and would not ask.
    ASSERT_TRUE(window->workspace().SelectByIndex(0));
    ASSERT_TRUE(window->workspace().SelectByIndex(3));
    // The node goes once the selection change that found it missing is over.
    QCoreApplication::processEvents();
    EXPECT_EQ(window->tree().count(), 3);
    EXPECT_FALSE(dir.read("test.ids").contains(kGone.toLatin1()));
    // The selection moved on, and the note on view is the selected node's.
    ASSERT_NE(window->workspace().selectedNode(), nullptr);
    EXPECT_FALSE(window->homeShown());
    // Compared with the node selected now, not with a fixed id, because the test does not depend
    // on which neighbour the selection moves to.
    EXPECT_EQ(window->state().NoteId, window->workspace().selectedNode()->noteId);
    EXPECT_TRUE(window->state().NoteTextPath.contains(window->workspace().selectedNode()->noteId));
}

// The search in the note finds hit after hit, goes on from the top past the
// end and says so, and says when the text is not there.
TEST_F(NoteEditorTest, SearchFindsTheNextHitAndWrapsSayingSo) {
    // The hits are at 0 and 11 whatever the case, and "text" covers 31 to 34, right up to the end.
    dir.write("base/" + kB + "/start.kvl", "Apple pie, apple tart and more text");
    Start();
    ASSERT_TRUE(window->workspace().SelectByIndex(1));
    auto* box = window->findChild<QLineEdit*>("sEdit2");
    auto* find = window->findChild<QToolButton*>("sSpeedButton16");
    QStatusBar* status = window->statusBar();
    const QString wrapped = QString::fromUtf8("Достигнут конец заметки, поиск продолжен с начала.");
    box->setText("APPLE");
    struct Step {
        int at;
        bool wrapped;
    };
    // The third search finds nothing after 11 and wraps to 0 with the message. The fourth is an
    // ordinary hit again, and its empty status shows that the message was taken away.
    for (const Step& step : {Step{0, false}, Step{11, false}, Step{0, true}, Step{11, false}}) {
        find->click();
        EXPECT_EQ(editor().textCursor().selectionStart(), step.at);
        EXPECT_EQ(editor().textCursor().selectedText().toLower(), "apple");
        EXPECT_EQ(status->currentMessage(), step.wrapped ? wrapped : QString());
    }
    // A new search text starts at the top again.
    box->setText("Apple");
    find->click();
    EXPECT_EQ(editor().textCursor().selectionStart(), 0);
    // A hit that ends the note: the next search wraps.
    box->setText("TEXT");
    find->click();
    EXPECT_EQ(editor().textCursor().selectionStart(), 31);
    find->click();
    // The word occurs once, so wrapping from the end leads back to the same place and the message
    // is the only sign of it.
    EXPECT_EQ(editor().textCursor().selectionStart(), 31);
    EXPECT_EQ(status->currentMessage(), wrapped);
    // Not there: said, and the selection stays.
    box->setText("pear");
    find->click();
    EXPECT_EQ(status->currentMessage(), QString::fromUtf8("В заметке не найдено: pear"));
    EXPECT_EQ(editor().textCursor().selectionStart(), 31);
    EXPECT_EQ(text(), "Apple pie, apple tart and more text");
}

// Enter in the search box searches and leaves the focus there, so that the
// next Enter finds the next hit instead of typing into the note.
TEST_F(NoteEditorTest, EnterInTheSearchBoxFindsTheNextHit) {
    dir.write("base/" + kB + "/start.kvl", "Apple pie, apple tart and more text");
    Start();
    ActivateWindow();
    ASSERT_TRUE(window->workspace().SelectByIndex(1));
    auto* box = window->findChild<QLineEdit*>("sEdit2");
    box->setFocus();
    QTest::keyClicks(box, "apple");
    // The third Enter wraps. Had the focus moved to the editor after the first, the second Enter
    // would have replaced the selected hit with a line break.
    for (int expected : {0, 11, 0}) {
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(editor().textCursor().selectionStart(), expected);
        EXPECT_EQ(editor().textCursor().selectedText().toLower(), "apple");
        EXPECT_EQ(QApplication::focusWidget(), box);
    }
    EXPECT_EQ(text(), "Apple pie, apple tart and more text");
    // Selecting a hit moves the caret in the note, but that must not count as editing.
    EXPECT_NE(window->state().EditorMode, "EDIT");
    // The button hands the hit to the editor, as before.
    window->findChild<QToolButton*>("sSpeedButton16")->click();
    EXPECT_EQ(editor().textCursor().selectionStart(), 11);
    EXPECT_EQ(QApplication::focusWidget(), &editor());
}

// Cut and Select all in the editor's menu, beside Copy and Paste, with the
// platform's keys shown; Cut takes plain text and counts as an edit.
TEST_F(NoteEditorTest, TheEditorMenuCutsAndSelectsAll) {
    Start();
    ASSERT_TRUE(window->workspace().SelectByIndex(0));
    // Clears "EDIT" after the opening, so that the mode seen below can come from Cut alone.
    Fire(window->timers().autosave);
    auto* menu = window->findChild<QMenu*>("PopupMenu2");
    ASSERT_TRUE(menu);
    QStringList names;
    for (QAction* a : menu->actions()) names << a->objectName();
    // Checks the order as well as the presence of the first five entries, since the position in
    // the menu is part of what the user gets.
    EXPECT_EQ(names.mid(0, 5), QStringList({"CutItem", "N12", "N13", "SelectAllItem", "N14"}));
    QAction* cut = menu->findChild<QAction*>("CutItem");
    QAction* selectAll = menu->findChild<QAction*>("SelectAllItem");
    EXPECT_EQ(cut->text(), QString::fromUtf8("Вырезать"));
    EXPECT_EQ(selectAll->text(), QString::fromUtf8("Выделить всё"));
    EXPECT_EQ(cut->shortcut(), QKeySequence(QKeySequence::Cut));
    EXPECT_EQ(selectAll->shortcut(), QKeySequence(QKeySequence::SelectAll));

    const QString whole = text();  // "Привет world"
    selectAll->trigger();
    EXPECT_EQ(editor().textCursor().selectedText(), whole);
    PutCaret(6);  // nothing selected: nothing cut
    cut->trigger();
    EXPECT_EQ(text(), whole);
    EXPECT_EQ(window->state().EditorMode, "");
    PutCaret(12, 7);  // "world", bold
    cut->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "world");
    // The word was bold, so the editor's own cut would have offered HTML too. The clipboard must
    // carry the bare text.
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasHtml());
    EXPECT_EQ(text(), QString::fromUtf8("Привет "));
    EXPECT_EQ(window->state().EditorMode, "EDIT");
    EXPECT_TRUE(window->timers().autosave.isActive());
}

TEST_F(NoteEditorTest, InsertsAreExact) {
    Start();
    ASSERT_TRUE(window->workspace().SelectByIndex(2));
    window->findChild<QToolButton*>("sSpeedButton10")->click();
    EXPECT_EQ(text(), QString(113, '-'));
    // Empties the note between inserts, so that each comparison covers one insert and nothing left
    // over.
    editor().clear();
    window->findChild<QAction*>("N24")->trigger();
    EXPECT_EQ(text(), QString::fromUtf8("(\\ /)\n( . .) ¦ \nc(')(')"));
    // toPlainText() shows paragraph ends and soft line breaks alike as "\n". The block count tells
    // them apart: each line has to be a paragraph.
    EXPECT_EQ(editor().document()->blockCount(), 3);
    editor().clear();
    window->findChild<QAction*>("R2")->trigger();
    EXPECT_EQ(text(), "( . /\\_ /\\\n.) >^,^<\n(__(__)");
    editor().clear();
    window->findChild<QAction*>("G3")->trigger();
    EXPECT_EQ(text(), "  /|,,/|  \n  ( 'v' )  \n<('\"\"')>\n    \" \"    ");
    // Spaces at the line ends count as well: 10 + 11 + 8 + 11 characters and three line breaks
    // make 43.
    EXPECT_EQ(text().size(), 43);
}

TEST_F(NoteEditorTest, WordUnderTheClickGoesToTheLabel) {
    dir.write("base/" + kB + "/start.kvl", "alpha beta gamma");
    Start();
    ASSERT_TRUE(window->workspace().SelectByIndex(1));
    QLabel& label = window->wordLabel();
    // Position 7 is the "e" of "beta", and position 5 below is the space before it, where the
    // label has to be emptied and not keep the previous word.
    Click(PointAt(7));
    EXPECT_EQ(label.text(), "beta");
    Click(PointAt(5));
    EXPECT_EQ(label.text(), "");
    // A click to the right of the text puts the caret after the last letter, and the word that
    // ends there still counts.
    Click(QPoint(editor().viewport()->width() - 10, PointAt(1).y()));
    EXPECT_EQ(label.text(), "gamma");
    window->findChild<QToolButton*>("sBitBtn1")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "gamma");
}

TEST_F(NoteEditorTest, BackgroundPickerWritesTheSettingsEvenForTheSameColour) {
    Start();
    ASSERT_TRUE(window->workspace().SelectByIndex(0));
    auto* picker = window->findChild<ColourButton*>("sColorSelect2");
    // A marker in place of the settings. White is already the note's background, so a picker that
    // skipped equal colours would leave this text in the file.
    dir.write("base/" + kA + "/setup.kvl", "overwritten by the picker");
    dialogs.onDialog = [](QDialog& d) {
        static_cast<QColorDialog&>(d).setCurrentColor(QColor(255, 255, 255));
        return int(QDialog::Accepted);
    };
    picker->click();
    EXPECT_EQ(dir.read("base/" + kA + "/setup.kvl"), Settings(kA));
    dialogs.onDialog = [](QDialog& d) {
        static_cast<QColorDialog&>(d).setCurrentColor(QColor(1, 2, 3));
        return int(QDialog::Accepted);
    };
    window->findChild<QAction*>("N25")->trigger();
    // 197121 is 1 + 2 * 256 + 3 * 65536, the picked colour with red in the lowest byte.
    EXPECT_TRUE(dir.read("base/" + kA + "/setup.kvl").contains("\r\n197121\r\n"));
    EXPECT_EQ(editor().palette().color(QPalette::Base), QColor(1, 2, 3));
}

TEST_F(NoteEditorTest, NoteSettingsDialogOkWritesCancelDoesNot) {
    store->WriteBool(settings::kSection, "FRTF", false);
    Start();
    ASSERT_TRUE(window->workspace().SelectByIndex(1));
    const QByteArray before = dir.read("base/" + kB + "/setup.kvl");
    // Used for both the cancelled and the accepted run. Its first checks therefore also prove, on
    // the second run, that Cancel left the note's values as they were.
    auto change = [](QDialog& d) {
        auto& dialog = static_cast<NoteSettingsDialog&>(d);
        EXPECT_EQ(dialog.fontSize(), 8);
        EXPECT_EQ(dialog.fontColour(), QColor(255, 0, 0));
        dialog.sizeBox().setValue(14);
        dialog.fontColourPicker().setColour(QColor(0, 0, 255));
        dialog.backgroundPicker().setColour(QColor(0, 255, 0));
    };
    dialogs.onDialog = [&](QDialog& d) {
        change(d);
        return int(QDialog::Rejected);
    };
    window->findChild<QToolButton*>("sSpeedButton4")->click();
    EXPECT_EQ(dir.read("base/" + kB + "/setup.kvl"), before);
    EXPECT_EQ(editor().document()->defaultFont().pointSize(), 8);

    dialogs.onDialog = [&](QDialog& d) {
        change(d);
        return int(QDialog::Accepted);
    };
    window->findChild<QToolButton*>("sSpeedButton4")->click();
    // Blue is 255 * 65536 = 16711680 and green is 255 * 256 = 65280. The six remaining lines must
    // come through unchanged.
    EXPECT_EQ(dir.read("base/" + kB + "/setup.kvl"), Settings(kB, "14\r\n16711680\r\n65280\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n"));
    EXPECT_EQ(editor().document()->defaultFont().pointSize(), 14);
    EXPECT_EQ(editor().palette().color(QPalette::Base), QColor(0, 255, 0));
}

TEST_F(NoteEditorTest, ACancelledTableLeavesTheNoteAsItWas) {
    Start();
    ASSERT_TRUE(window->workspace().SelectByIndex(0));
    const QString before = text();
    dialogs.onDialog = [](QDialog&) { return int(QDialog::Rejected); };
    window->findChild<QToolButton*>("sSpeedButton15")->click();
    EXPECT_EQ(text(), before);
    // Gives a change left by the cancelled dialog its chance to reach the file before the file is
    // checked.
    Fire(window->timers().autosave);
    EXPECT_FALSE(dir.read("base/" + kA + "/start.kvl").contains("&&&table&&&"));
}

TEST_F(NoteEditorTest, TableButtonPutsARealTableIntoTheNote) {
    Start();
    ASSERT_TRUE(window->workspace().SelectByIndex(0));
    Click(PointAt(3));
    // The click gives the editor a caret and End takes it behind "world", so the table is added
    // after the text and does not split it.
    QTest::keyClick(&editor(), Qt::Key_End);
    dialogs.onDialog = [](QDialog& d) {
        auto& dialog = static_cast<TableDialog&>(d);
        while (dialog.grid().columnCount() > 2) dialog.RemoveColumn();
        while (dialog.rowCount() > 3) dialog.RemoveRow();
        // Braces and the backslash are control characters in RTF. A cell that was not escaped on
        // its way into the note would lose them or break the table.
        dialog.grid().setItem(1, 0, new QTableWidgetItem(QString::fromUtf8("ячейка {1}")));
        dialog.grid().setItem(2, 1, new QTableWidgetItem("b\\2"));
        dialog.accept();
        return int(QDialog::Accepted);
    };
    window->findChild<QToolButton*>("sSpeedButton15")->click();
    QTextDocument* doc = editor().document();
    QTextTable* table = nullptr;
    // currentTable() is null outside a table, so the loop stops at the first block that lies in
    // one and leaves null if the note has none.
    for (QTextBlock b = doc->begin(); b.isValid() && !table; b = b.next())
        table = QTextCursor(b).currentTable();
    ASSERT_NE(table, nullptr) << text().toStdString();
    EXPECT_EQ(table->rows(), 3);
    EXPECT_EQ(table->columns(), 2);
    auto cellText = [&](int r, int c) {
        QTextTableCell cell = table->cellAt(r, c);
        QTextCursor cursor = cell.firstCursorPosition();
        // Selects from the cell's first to its last position, which keeps the neighbouring cells
        // out of the text.
        cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
        return cursor.selectedText();
    };
    EXPECT_EQ(cellText(1, 0), QString::fromUtf8("ячейка {1}"));
    EXPECT_EQ(cellText(2, 1), "b\\2");
    EXPECT_TRUE(text().contains(QString::fromUtf8("Привет world")));
    EXPECT_FALSE(text().contains("&&&table&&&"));
}

TEST_F(NoteEditorTest, ChangesWithoutAClickOrKeyAreSavedToo) {
    // Long after the last click or key the autosave has reset the mode; a
    // tool bar command or a table must still reach the file.
    Start();
    ASSERT_TRUE(window->workspace().SelectByIndex(0));
    Fire(window->timers().autosave);
    ASSERT_EQ(window->state().EditorMode, "");

    editor().selectAll();
    window->findChild<QToolButton*>("sSpeedButton11")->click();  // underline
    // Underlining changes the format but not a single character, and it must still count as an
    // edit.
    EXPECT_EQ(window->state().EditorMode, "EDIT");
    EXPECT_TRUE(window->timers().autosave.isActive());
    Fire(window->timers().autosave);
    EXPECT_TRUE(dir.read("base/" + kA + "/start.kvl").contains("\\ul")) << dir.read("base/" + kA + "/start.kvl").constData();

    dialogs.onDialog = [](QDialog& d) {
        auto& dialog = static_cast<TableDialog&>(d);
        dialog.grid().setItem(0, 0, new QTableWidgetItem("cell"));
        dialog.accept();
        return int(QDialog::Accepted);
    };
    // Moves to the end to drop the selection left by selectAll(), so that the table is added to
    // the text and does not act on it.
    QTextCursor end = editor().textCursor();
    end.movePosition(QTextCursor::End);
    editor().setTextCursor(end);
    window->findChild<QToolButton*>("sSpeedButton15")->click();
    EXPECT_TRUE(dialogs.shown.filter("error").isEmpty()) << dialogs.shown.join('\n').toStdString();
    // No timer was fired after the button, so the table command itself has to write the note. The
    // control word is the one that begins an RTF table row.
    EXPECT_TRUE(dir.read("base/" + kA + "/start.kvl").contains("\\trowd"));
    EXPECT_TRUE(text().contains("cell"));
}

TEST_F(NoteEditorTest, ANoteChangedByAnotherCopyIsReloaded) {
    Start();
    ASSERT_TRUE(window->workspace().SelectByIndex(1));
    dir.write("base/" + kB + "/start.kvl", "changed elsewhere");
    QFile file(dir.file("base/" + kB + "/start.kvl"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Puts the file's time half a minute ahead, so that it differs from the one seen at opening
    // even where time stamps are coarse.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(30), QFileDevice::FileModificationTime));
    file.close();
    // The watch is called directly, which spares the test a wait for its timer.
    window->workspace().CatalogueWatch();
    EXPECT_EQ(text(), "changed elsewhere");
    // Seen once: the next tick leaves the editor alone.
    editor().setPlainText("mine");
    window->workspace().CatalogueWatch();
    EXPECT_EQ(text(), "mine");
}

TEST_F(NoteEditorTest, PrintsTheNoteToPdf) {
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
    ASSERT_FALSE(pdftoppm.isEmpty()) << "pdftoppm comes with pdftotext in poppler-utils";
    Start();
    ASSERT_TRUE(window->workspace().SelectByIndex(0));
    // Typed where the caret waits, in the screen's light grey typing colour.
    QTest::keyClicks(&editor(), " typed");
    QTextCursor typedAt(editor().document());
    typedAt.movePosition(QTextCursor::End);
    // A precondition for the last check on the page: if the typed word were not in the screen's
    // colour, finding it black on paper would prove nothing.
    ASSERT_EQ(typedAt.charFormat().foreground().color(), TypingLook().colour);
    const QString pdf = dir.file("note.pdf");
    dialogs.onDialog = [&](QDialog& d) {
        QPrinter* printer = static_cast<QPrintDialog&>(d).printer();
        // The hook turns the dialog's printer into a PDF writer before accepting, so the print
        // goes to a file in the test folder.
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        return int(QDialog::Accepted);
    };
    window->findChild<QToolButton*>("sSpeedButton12")->click();
    EXPECT_TRUE(dialogs.shown.filter("error").isEmpty()) << dialogs.shown.join('\n').toStdString();
    QProcess p;
    // With -bbox the tool writes each word together with its rectangle, so one run gives both the
    // printed words and their places.
    p.start(pdftotext, {"-bbox", pdf, "-"});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString boxes = QString::fromUtf8(p.readAllStandardOutput());
    QStringList words;
    QList<QRectF> places;  // in points from the top left of the page
    static const QRegularExpression word(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
    for (auto it = word.globalMatch(boxes); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        words << m.captured(5);
        places << QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                         QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
    }
    // The note's words and nothing else: no page number.
    EXPECT_EQ(words, (QStringList{QString::fromUtf8("Привет"), "world", "typed"})) << boxes.toStdString();
    ASSERT_GE(places.size(), 3);
    // Points per millimetre, about 2.83. The 20 mm margin is then about 56.7 points, and the
    // tolerance of 1.5 mm is about 4.3.
    const double mm = 72 / 25.4;
    EXPECT_NEAR(places[0].left(), 20 * mm, 1.5 * mm);
    EXPECT_GE(places[0].top(), 19 * mm);
    EXPECT_LT(places[0].top(), 25 * mm);
    EXPECT_EQ(boxes.count("<page "), 1);

    // Black on the white paper, not the screen's grey.
    QProcess render;
    // At 72 dots per inch one pixel is one point, so the word rectangles found above can be used
    // on the image without scaling.
    render.start(pdftoppm, {"-r", "72", "-f", "1", "-l", "1", "-gray", "-png", pdf, dir.file("page")});
    ASSERT_TRUE(render.waitForFinished(30000));
    QImage page(dir.file("page-1.png"));
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(Corner(page), QColor(255, 255, 255));
    int darkest = 255;
    // Rounded outwards to whole pixels and cut to the page, so that the loop reads no pixel
    // outside the image.
    const QRect typed = places[2].toAlignedRect() & page.rect();
    for (int y = typed.top(); y <= typed.bottom(); ++y)
        for (int x = typed.left(); x <= typed.right(); ++x) darkest = std::min(darkest, qGray(page.pixel(x, y)));
    // The darkest pixel is tested because the glyph edges blend into the white paper. Text in
    // light grey would stay well above 60.
    EXPECT_LT(darkest, 60);

    QProcess info;
    info.start(QStandardPaths::findExecutable("pdfinfo"), {pdf});
    ASSERT_TRUE(info.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains("Korvel note"));
}

TEST(HtmlExport, BlackOnWhiteWithATitle) {
    QTextDocument document;
    QTextCursor cursor(&document);
    // Three runs tell the cases apart: no colour at all, the screen's typing colour and a colour
    // chosen by the user. The export turns the second into black and leaves the red.
    QTextCharFormat screen, red;
    screen.setForeground(ScreenTextColour());
    red.setForeground(QColor(200, 0, 0));
    cursor.insertText("plain ");
    cursor.insertText("typed ", screen);
    cursor.insertText("red", red);
    const QString page = ToHtml(document, QString::fromUtf8("Дом & <сад>"));
    EXPECT_EQ(page.count("<title>"), 1);
    // The title is put into markup, so "&", "<" and ">" have to be escaped there.
    EXPECT_TRUE(page.contains(QString::fromUtf8("<title>Дом &amp; &lt;сад&gt;</title>"))) << page.toStdString();
    EXPECT_TRUE(page.contains("<body style=\" color:#000000; background-color:#ffffff;")) << page.toStdString();
    EXPECT_FALSE(page.contains(ScreenTextColour().name())) << page.toStdString();
    EXPECT_TRUE(page.contains("<span style=\" color:#000000;\">typed </span>")) << page.toStdString();
    EXPECT_TRUE(page.contains("<span style=\" color:#c80000;\">red</span>")) << page.toStdString();
    EXPECT_TRUE(ToHtml(document).contains("<title>Korvel</title>"));
    // The document itself keeps its screen colours.
    EXPECT_EQ(document.toHtml().count(ScreenTextColour().name()), 1);
}

TEST_F(NoteEditorTest, TheNotesBackgroundIsWhatTheEditorShows) {
    Start();
    ASSERT_TRUE(window->workspace().SelectByIndex(0));
    EXPECT_EQ(Corner(Shown()), QColor(255, 255, 255));  // line 4 of its settings
    dialogs.onDialog = [](QDialog& d) {
        static_cast<QColorDialog&>(d).setCurrentColor(QColor(40, 160, 90));
        return int(QDialog::Accepted);
    };
    window->findChild<ColourButton*>("sColorSelect2")->click();
    // Reads a pixel that was really drawn. The dark look's style sheet could cover the palette,
    // and a check of the palette alone would miss that.
    EXPECT_EQ(Corner(Shown()), QColor(40, 160, 90));
    // Each note shows its own, also when opened again.
    ASSERT_TRUE(window->workspace().SelectByIndex(1));
    EXPECT_EQ(Corner(Shown()), QColor(255, 255, 255));
    ASSERT_TRUE(window->workspace().SelectByIndex(0));
    EXPECT_EQ(Corner(Shown()), QColor(40, 160, 90));
}

TEST_F(NoteEditorTest, PlainNoteSettingsShowInThePreviewAndTheEditor) {
    store->WriteBool(settings::kSection, "FRTF", false);
    Start();
    ASSERT_TRUE(window->workspace().SelectByIndex(1));
    const QColor text(0, 0, 255), paper(250, 240, 120);
    // Taken from the front, so the order has to match the clicks below: text colour first, then
    // background.
    std::deque<QColor> picks{text, paper};
    QImage preview;
    dialogs.onDialog = [&](QDialog& d) {
        // The hook is entered again from within itself: clicking a picker in the settings dialog
        // opens a colour dialog, which arrives here too. The cast tells the two apart.
        if (auto* colours = qobject_cast<QColorDialog*>(&d)) {
            colours->setCurrentColor(picks.front());
            picks.pop_front();
            return int(QDialog::Accepted);
        }
        auto& dialog = static_cast<NoteSettingsDialog&>(d);
        // Large glyphs have stems wide enough to show the pure colour. At a small size, blending
        // at the edges might leave no pixel close to it.
        dialog.sizeBox().setValue(40);
        dialog.fontColourPicker().click();
        dialog.backgroundPicker().click();
        // Grabbed while the dialog is still open, so the preview has to follow the pickers before
        // anything is accepted.
        preview = dialog.findChild<QTextEdit*>("sRichEdit1")->viewport()->grab().toImage();
        return int(QDialog::Accepted);
    };
    window->findChild<QToolButton*>("sSpeedButton4")->click();
    EXPECT_TRUE(picks.empty());
    EXPECT_EQ(Corner(preview), paper);
    EXPECT_TRUE(ShowsColour(preview, text));
    const QImage shown = Shown();
    EXPECT_EQ(Corner(shown), paper);
    EXPECT_TRUE(ShowsColour(shown, text));
}

TEST_F(NoteEditorTest, FontDialogChangesOnlyTheSizeWhenOnlyTheSizeIsChanged) {
    Start();
    ASSERT_TRUE(window->workspace().SelectByIndex(0));
    QTest::keyClicks(&editor(), " typed");  // where the caret waits, in the typing attributes
    ASSERT_EQ(text(), QString::fromUtf8("Привет world typed"));
    auto formatAt = [&](int position) {
        QTextCursor at(editor().document());
        // One step further, because the format reported is that of the character before the
        // cursor.
        at.setPosition(position + 1);
        return at.charFormat();
    };
    ASSERT_EQ(formatAt(14).fontFamilies().toStringList(), QStringList{"DejaVu Sans Mono"});
    struct Case {
        const char* name;
        // The end is exclusive: 13 to 18 is "typed" and 7 to 12 is "world".
        int from, to;
        bool bold, italic;
        bool restyle;  // false: as the note has it
    };
    const Case cases[] = {
        {"regular", 13, 18, false, false, true},    {"bold", 13, 18, true, false, true},
        {"italic", 13, 18, false, true, true},      {"bold italic", 13, 18, true, true, true},
        {"bold in a family this system lacks (Tahoma)", 7, 12, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PutCaret(c.to, c.from);
        if (c.restyle) {
            // Weight and slant are both set in each of these cases, so that nothing is carried
            // over from the case before on the same word.
            QTextCharFormat style;
            style.setFontWeight(c.bold ? QFont::Bold : QFont::Normal);
            style.setFontItalic(c.italic);
            editor().mergeCurrentCharFormat(style);
        }
        // Read after the restyling and before the dialog opens, so that the comparison below shows
        // what the dialog alone changed.
        const QStringList family = formatAt(c.from).fontFamilies().toStringList();
        dialogs.onDialog = [](QDialog& d) {
            auto& dialog = static_cast<QFontDialog&>(d);
            QFont font = dialog.currentFont();
            font.setPointSize(17);
            dialog.setCurrentFont(font);
            dialog.accept();
            return int(QDialog::Accepted);
        };
        window->findChild<QToolButton*>("sSpeedButton9")->click();
        // Checked for each character, since a change that covered part of the selection could pass
        // at a single position.
        for (int position = c.from; position < c.to; ++position) {
            const QTextCharFormat format = formatAt(position);
            EXPECT_EQ(format.fontFamilies().toStringList(), family);
            EXPECT_DOUBLE_EQ(format.fontPointSize(), 17.0);
            EXPECT_EQ(format.fontWeight() >= QFont::Bold, c.bold);
            EXPECT_EQ(format.fontItalic(), c.italic);
            // And the face the editor draws it with.
            const QFontInfo drawn(format.font());
            // QFontInfo describes the font that was matched, not the one asked for. A family or
            // style name that does not fit would lose the bold here although the format still
            // claims it.
            EXPECT_EQ(drawn.bold(), c.bold);
            EXPECT_EQ(drawn.italic(), c.italic);
        }
    }
    EXPECT_NE(formatAt(2).fontPointSize(), 17.0);  // the rest is untouched
}

TEST_F(NoteEditorTest, ToolbarShowsTheFormatWhereTheCaretIsNow) {
    dir.write("base/" + kB + "/start.kvl",
              "{\\rtf1\\ansi{\\fonttbl{\\f0 Tahoma;}}{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
              "\\pard\\f0\\fs24 plainword \\b boldword\\b0  \\ul underword\\ulnone  \\cf1 redword\\cf0  lastword\\par\r\n}\r\n");
    Start();
    ASSERT_TRUE(window->workspace().SelectByIndex(1));
    const QString line = text();
    auto* bold = window->findChild<QToolButton*>("sSpeedButton8");
    auto* underline = window->findChild<QToolButton*>("sSpeedButton11");
    auto* colour = window->findChild<ColourButton*>("sColorSelect1");
    // What the colour button should show for words that have no colour of their own.
    const QColor plain = editor().viewport()->palette().color(QPalette::Text);
    struct Case {
        const char* word;
        bool bold, underline;
        QColor colour;
    };
    // Each word differs from the one before it in at least one respect, and "boldword" comes
    // twice, so a tool bar that kept an old state would be caught in both directions.
    const Case cases[] = {{"boldword", true, false, plain},       {"plainword", false, false, plain},
                          {"underword", false, true, plain},      {"redword", false, false, QColor(255, 0, 0)},
                          {"lastword", false, false, plain},      {"boldword", true, false, plain}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        // Three letters into the word, so that the characters on both sides of the caret have the
        // same format.
        Click(PointAt(line.indexOf(c.word) + 3));
        EXPECT_EQ(bold->isChecked(), c.bold);
        EXPECT_EQ(underline->isChecked(), c.underline);
        EXPECT_EQ(colour->colour(), c.colour);
    }
    // Keys move the caret too.
    QTest::keyClick(&editor(), Qt::Key_End);
    EXPECT_FALSE(bold->isChecked());
    QTest::keyClick(&editor(), Qt::Key_Home);
    // "boldword" starts at 10, so twelve steps leave the caret after "bo", inside the bold run.
    for (int i = 0; i < line.indexOf("boldword") + 2; ++i) QTest::keyClick(&editor(), Qt::Key_Right);
    EXPECT_TRUE(bold->isChecked());
}

// Accepts the table dialog with a grid of rows by two columns, "r0c0"...
std::function<int(QDialog&)> TableOf(int rows) {
    // The row count is captured by value because the hook runs after the function that made it has
    // returned.
    return [rows](QDialog& d) {
        auto& dialog = static_cast<TableDialog&>(d);
        while (dialog.grid().columnCount() > 2) dialog.RemoveColumn();
        while (dialog.rowCount() > rows) dialog.RemoveRow();
        while (dialog.rowCount() < rows) dialog.AddRow();
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < 2; ++c) dialog.grid().setItem(r, c, new QTableWidgetItem(QString("r%1c%2").arg(r).arg(c)));
        dialog.accept();
        return int(QDialog::Accepted);
    };
}

TEST_F(NoteEditorTest, TableGoesBetweenTheTextBeforeAndAfterTheCaret) {
    struct Case {
        const char* name;
        // The caret counts positions in the whole note: 4 is after "one ", 21 after "second ", 14
        // is the start of the second line and 25 the end.
        int caret, rows;
        const char* note;  // afterwards, as plain text
    };
    // The saved note has "one two three" on line 1 of its file.
    const Case cases[] = {
        {"middle of the first line, one row", 4, 1, "one \nr0c0\tr0c1\ntwo three\nsecond line\n"},
        {"middle of a later line, two rows", 21, 2, "one two three\nsecond \nr0c0\tr0c1\nr1c0\tr1c1\nline\n"},
        {"start of a line", 14, 1, "one two three\nr0c0\tr0c1\nsecond line\n"},
        {"end of the note", 25, 1, "one two three\nsecond line\nr0c0\tr0c1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous window goes before its file is rewritten, so that it cannot save the last
        // case's text over the fresh note.
        window.reset();
        dir.write("base/" + kB + "/start.kvl", Ansi("one two three\r\nsecond line"));
        Start();
        ASSERT_TRUE(window->workspace().SelectByIndex(1));
        PutCaret(c.caret);
        dialogs.onDialog = TableOf(c.rows);
        window->findChild<QToolButton*>("sSpeedButton15")->click();
        // The export writes a row as cells joined by a tab. The whole text is compared, so an
        // empty line left above or below the table would fail too.
        EXPECT_EQ(ToPlainText(*editor().document()), QString::fromLatin1(c.note));
    }
    EXPECT_TRUE(dialogs.shown.filter("error").isEmpty()) << dialogs.shown.join('\n').toStdString();
}

TEST_F(NoteEditorTest, TextTypedAfterATableTakesTheTypingAttributes) {
    Start();
    // Right after the insert the caret waits after the table.
    ASSERT_TRUE(window->workspace().SelectByIndex(1));
    PutCaret(25);
    dialogs.onDialog = TableOf(1);
    window->findChild<QToolButton*>("sSpeedButton15")->click();
    // No click or key moves the caret first: this tests where the insert itself leaves it.
    QTest::keyClicks(&editor(), "next");
    EXPECT_EQ(ToPlainText(*editor().document()), "one two three\nsecond line\nr0c0\tr0c1\nnext\n");
    ExpectSameLook(LookAt(text().indexOf("next") + 1), TypingLook());

    // A note that ends with a table, opened again.
    ASSERT_TRUE(window->workspace().SelectByIndex(2));
    // The hook from above is still set, so the empty note gets the same table of one row.
    window->findChild<QToolButton*>("sSpeedButton15")->click();
    // Leaving the note writes it and coming back reads it from the file, so the place after the
    // table has to survive the way through RTF.
    ASSERT_TRUE(window->workspace().SelectByIndex(0));
    ASSERT_TRUE(window->workspace().SelectByIndex(2));
    QTest::keyClick(&editor(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(&editor(), "later");
    EXPECT_EQ(ToPlainText(*editor().document()), "r0c0\tr0c1\nlater\n");
    ExpectSameLook(LookAt(text().indexOf("later") + 1), TypingLook());
    EXPECT_TRUE(dialogs.shown.filter("error").isEmpty()) << dialogs.shown.join('\n').toStdString();
}

TEST_F(NoteEditorTest, EachAutosaveEndsAnUndoStep) {
    Start();
    ASSERT_TRUE(window->workspace().SelectByIndex(1));
    QTest::keyClick(&editor(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(&editor(), " first");
    // Without a break at the save, the editor would join both pieces of typing into one step and
    // the first undo would remove " first" too.
    Fire(window->timers().autosave);
    QTest::keyClicks(&editor(), " second");
    QTest::keyClick(&editor(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(), "one two three\nsecond line first");
    QTest::keyClick(&editor(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(), "one two three\nsecond line");
}

TEST_F(NoteEditorTest, DateIsInsertedAsDayMonthYearUnderAnyLocale) {
    // Day 15 cannot be taken for a month, so a swapped order of day and month would show.
    struct FixedClock : Clock {
        QDateTime Now() const override { return QDateTime(QDate(2026, 12, 15), QTime(9, 30)); }
    } clock;
    // The C locale writes "15 Dec 2026" for a short date.
    struct CLocale {
        // Both the Qt locale and the C library's are changed, because a date could be formatted
        // through either. The members below have already saved the old ones.
        CLocale() {
            QLocale::setDefault(QLocale::c());
            std::setlocale(LC_ALL, "C");
        }
        ~CLocale() {
            QLocale::setDefault(qt);
            std::setlocale(LC_ALL, c.c_str());
            // The clock is a local of the test while the window lives on in the fixture. This
            // object is declared after the clock and so is destroyed before it, which lets the
            // program drop the clock in time.
            SetProgramClock(nullptr);
        }
        QLocale qt;
        // Copied into a string because the pointer that setlocale() returns may be overwritten by
        // the next call.
        std::string c = std::setlocale(LC_ALL, nullptr);
    } locale;
    SetProgramClock(&clock);
    Start();
    ASSERT_TRUE(window->workspace().SelectByIndex(2));
    window->findChild<QAction*>("L1")->trigger();
    EXPECT_EQ(text(), "15.12.2026");
}

TEST_F(NoteEditorTest, StandardKeysWorkAnywhereInTheWindow) {
    Start();
    ActivateWindow();
    ASSERT_TRUE(window->workspace().SelectByIndex(0));
    editor().setFocus();
    // Starts from a cleared mode, so the "EDIT" seen after the first key comes from the
    // formatting.
    Fire(window->timers().autosave);
    ASSERT_EQ(window->state().EditorMode, "");
    PutCaret(6, 0);  // "Привет"
    struct Case {
        Qt::Key key;
        std::function<bool(const QTextCharFormat&)> on;
    };
    const Case cases[] = {
        {Qt::Key_B, [](const QTextCharFormat& f) { return f.fontWeight() >= QFont::Bold; }},
        {Qt::Key_U, [](const QTextCharFormat& f) { return f.fontUnderline(); }},
        {Qt::Key_I, [](const QTextCharFormat& f) { return f.fontItalic(); }},
    };
    auto formatAt = [&](int position) {
        QTextCursor c(editor().document());
        // No step of one here: position 3 reports the third letter of "Привет", well inside the
        // selection.
        c.setPosition(position);
        return c.charFormat();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
        QTest::keyClick(&editor(), c.key, Qt::ControlModifier);
        EXPECT_TRUE(c.on(formatAt(3)));
        EXPECT_EQ(window->state().EditorMode, "EDIT");
        EXPECT_TRUE(window->timers().autosave.isActive());
        // The same key again has to take the format away, so each case leaves the word as it found
        // it for the next.
        QTest::keyClick(&editor(), c.key, Qt::ControlModifier);
        EXPECT_FALSE(c.on(formatAt(3)));
    }

    // From the tree too: undo and redo of the note, the search field, saving.
    window->treeView().setFocus();
    QTest::keyClick(&window->treeView(), Qt::Key_Z, Qt::ControlModifier);
    // The last change was switching italic off, so undo brings it back and redo removes it once
    // more. The keys go to the tree, which shows that they work on the note without the editor's
    // focus.
    EXPECT_TRUE(formatAt(3).fontItalic());
    QTest::keyClick(&window->treeView(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(formatAt(3).fontItalic());
    QTest::keyClick(&window->treeView(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), window->findChild<QLineEdit*>("sEdit2"));

    // Ctrl+S writes the note even when nothing is marked as edited.
    Fire(window->timers().autosave);
    ASSERT_EQ(window->state().EditorMode, "");
    dir.write("base/" + kA + "/start.kvl", "stale");
    // The mode is empty and the file holds a marker, so a save that looked at the mode first would
    // leave "stale" in place.
    QTest::keyClick(&window->treeView(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(dir.read("base/" + kA + "/start.kvl").startsWith("{\\rtf1")) << dir.read("base/" + kA + "/start.kvl").constData();
    // The note has just been written, so no autosave tick should remain pending.
    EXPECT_FALSE(window->timers().autosave.isActive());
    EXPECT_EQ(window->statusBar()->currentMessage(), QString::fromUtf8("Сохранено"));

    QTest::keyClick(&window->treeView(), Qt::Key_P, Qt::ControlModifier);
    // Ctrl+P must bring up exactly one dialog. Two entries would mean that the key is bound twice.
    EXPECT_EQ(dialogs.shown.filter("dialog:").size(), 1) << dialogs.shown.join('\n').toStdString();

    // The context menu shows the key beside its item.
    EXPECT_EQ(window->findChild<QAction*>("J1")->shortcut(), QKeySequence(QKeySequence::Undo));
    EXPECT_TRUE(dialogs.shown.filter("error").isEmpty()) << dialogs.shown.join('\n').toStdString();
}

TEST_F(NoteEditorTest, FormattingKeysLeaveAPlainNoteAlone) {
    store->WriteBool(settings::kSection, "FRTF", false);
    Start();
    ActivateWindow();
    ASSERT_TRUE(window->workspace().SelectByIndex(1));
    editor().setFocus();
    // A selection is needed for the test to mean anything: without one, a formatting key would
    // change no existing text even in rich mode.
    PutCaret(3, 0);
    for (Qt::Key key : {Qt::Key_B, Qt::Key_U, Qt::Key_I}) QTest::keyClick(&editor(), key, Qt::ControlModifier);
    QTextCursor c(editor().document());
    // Reports the second letter, which lies inside the selected "one".
    c.setPosition(2);
    EXPECT_FALSE(c.charFormat().fontUnderline());
    EXPECT_FALSE(c.charFormat().fontItalic());
    EXPECT_LT(c.charFormat().fontWeight(), QFont::Bold);
}

}  // namespace
}  // namespace korvel
