#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QColorDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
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

#include "app/main_window.h"
#include "app/recording_dialogs.h"
#include "notes/editor_commands.h"
#include "notes/note_editor.h"
#include "notes/note_settings_dialog.h"
#include "notes/table_dialog.h"
#include "platform/code_page.h"
#include "platform/colour_button.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

const QString kA = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
const QString kB = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
const QString kC = "cccccccccccccccccccccccccccccccc";
const QString kGone = "dddddddddddddddddddddddddddddddd";

// Runs a timer's tick now, as its expiry would.
void Fire(QTimer& timer) { QMetaObject::invokeMethod(&timer, "timeout", Qt::DirectConnection); }

QByteArray Ansi(const char* utf8) { return CodePage::ansi().encode(QString::fromUtf8(utf8)); }
QByteArray Settings(const QString& id, const char* rest = "8\r\n255\r\n16777215\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n") {
    return "unlock\r\n" + id.toLatin1() + "\r\n" + rest;
}

class NoteEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("test.tre", Ansi("Работа\r\n\tПроекты\r\n\t\tKorvel\r\nДом\r\n"));
        dir.write("test.ids", (kA + "\r\n" + kB + "\r\n" + kC + "\r\n" + kGone + "\r\n").toLatin1());
        dir.write("test.ims", "0\r\n0\r\n0\r\n0\r\n");
        dir.write("base/" + kA + "/start.kvl",
                  "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil\\fcharset204 Tahoma;}}\r\n"
                  "\\viewkind4\\uc1\\pard\\f0\\fs16 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2 \\b world\\b0\\par\r\n}\r\n");
        dir.write("base/" + kA + "/setup.kvl", Settings(kA));
        dir.write("base/" + kB + "/start.kvl", Ansi("one two three\r\nsecond line"));
        dir.write("base/" + kB + "/setup.kvl", Settings(kB));
        dir.write("base/" + kC + "/start.kvl", "");
        dir.write("base/" + kC + "/setup.kvl", "unlock\r\n" + kC.toLatin1() + "\r\n");
        store = std::make_unique<SettingsStore>(dir.file("settings.json"));
        settings::WriteFirstRunDefaults(*store, "/opt/korvel/korvel", dir.file("autostart"));
    }
    void Start() {
        AppServices services;
        services.settings = store.get();
        window = std::make_unique<MainWindow>(services);
        window->show();
        QCoreApplication::processEvents();
    }
    QTextEdit& editor() { return window->editor(); }
    QString text() { return editor().toPlainText(); }
    void Click(const QPoint& at) { QTest::mouseClick(editor().viewport(), Qt::LeftButton, {}, at); }
    // The middle of the character at a document position.
    QPoint PointAt(int position) {
        QTextCursor c(editor().document());
        c.setPosition(position);
        const QRect left = editor().cursorRect(c);
        c.setPosition(position + 1);
        const QRect right = editor().cursorRect(c);
        return QPoint((left.x() + right.x()) / 2 + (right.y() != left.y() ? 3 : 0), left.center().y());
    }

    test::TempProgramDir dir;
    test::RecordingDialogs dialogs;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<MainWindow> window;
};

TEST_F(NoteEditorTest, SelectingANodeOpensItsNote) {
    Start();
    ASSERT_TRUE(window->SelectByIndex(0));
    EXPECT_TRUE(editor().isVisible());
    EXPECT_FALSE(window->homeShown());
    EXPECT_EQ(text(), QString::fromUtf8("Привет world"));
    EXPECT_EQ(window->state().NoteId, kA);
    EXPECT_EQ(window->state().NoteSettingsLines.size(), 11);
    EXPECT_EQ(editor().palette().color(QPalette::Base), QColor(255, 255, 255));
    EXPECT_EQ(window->statusPath(), QString::fromUtf8("Работа"));
    ASSERT_TRUE(window->SelectByIndex(2));
    EXPECT_EQ(window->statusPath(), QString::fromUtf8("Работа / Проекты / Korvel"));
    // A two-line settings file was brought to eleven lines and written.
    EXPECT_EQ(dir.read("base/" + kC + "/setup.kvl"),
              "unlock\r\n" + kC.toLatin1() + "\r\n8\r\n13027525\r\n2170653\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n");
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();
}

TEST_F(NoteEditorTest, PlainModeAppliesTheNotesSizeAndColour) {
    store->WriteBool(settings::kSection, "FRTF", false);
    Start();
    ASSERT_TRUE(window->SelectByIndex(1));
    EXPECT_EQ(text(), "one two three\nsecond line");
    EXPECT_EQ(editor().palette().color(QPalette::Text), QColor(255, 0, 0));
    EXPECT_EQ(editor().document()->defaultFont().pointSize(), 8);
    EXPECT_TRUE(window->findChild<QToolButton*>("sSpeedButton4")->isEnabled());
    EXPECT_FALSE(window->findChild<QToolButton*>("sSpeedButton8")->isEnabled());
    // An RTF file shows its source in plain mode.
    ASSERT_TRUE(window->SelectByIndex(0));
    EXPECT_TRUE(text().startsWith("{\\rtf1"));
}

TEST_F(NoteEditorTest, SwitchingNotesWritesTheLeftNoteOnlyWhenEdited) {
    Start();
    ASSERT_TRUE(window->SelectByIndex(1));
    const QByteArray before = dir.read("base/" + kB + "/start.kvl");
    ASSERT_TRUE(window->SelectByIndex(0));
    EXPECT_EQ(dir.read("base/" + kB + "/start.kvl"), before);  // not edited: nothing written

    // A plain-text file in rich mode is written back as RTF once edited.
    ASSERT_TRUE(window->SelectByIndex(1));
    Click(PointAt(1));
    EXPECT_EQ(window->state().EditorMode, "EDIT");
    QTest::keyClicks(&editor(), "X");
    ASSERT_TRUE(window->SelectByIndex(0));
    const QByteArray written = dir.read("base/" + kB + "/start.kvl");
    EXPECT_TRUE(written.startsWith("{\\rtf1\\ansi\\ansicpg1251")) << written.constData();
    EXPECT_NE(window->state().EditorMode, "EDIT");
    ASSERT_TRUE(window->SelectByIndex(1));
    EXPECT_TRUE(text().contains("X")) << text().toStdString();
}

TEST_F(NoteEditorTest, AutosaveStartsWithTheFirstInteractionAndIsNotPostponed) {
    Start();
    ASSERT_TRUE(window->SelectByIndex(0));
    QTimer& autosave = window->timer("SaveTimer1");
    EXPECT_FALSE(autosave.isActive());
    Click(PointAt(2));
    ASSERT_TRUE(autosave.isActive());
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
    EXPECT_TRUE(window->timer("Timer1").isActive());
    EXPECT_EQ(window->state().EditorMode, "");
    Fire(window->timer("Timer1"));
    EXPECT_FALSE(window->autosavePanel().isVisible());

    // A tick without edits only shows the indicator.
    dir.write("base/" + kA + "/start.kvl", "untouched");
    Fire(autosave);
    EXPECT_EQ(dir.read("base/" + kA + "/start.kvl"), "untouched");
}

TEST_F(NoteEditorTest, VanishedNoteAsksAndShowsTheHomePanel) {
    Start();
    ASSERT_TRUE(window->SelectByIndex(0));
    const QByteArray ids = dir.read("test.ids");
    dialogs.answers = {false};
    ASSERT_TRUE(window->SelectByIndex(3));
    EXPECT_EQ(dialogs.shown, QStringList{QString::fromUtf8("confirm: Файла заметки нет.Удалить запись из дерева?")});
    EXPECT_TRUE(window->homeShown());
    EXPECT_EQ(window->tree().count(), 4);
    EXPECT_EQ(dir.read("test.ids"), ids);

    dialogs.answers = {true};
    ASSERT_TRUE(window->SelectByIndex(0));
    ASSERT_TRUE(window->SelectByIndex(3));
    // The node goes once the selection change that found it missing is over.
    QCoreApplication::processEvents();
    EXPECT_EQ(window->tree().count(), 3);
    EXPECT_FALSE(dir.read("test.ids").contains(kGone.toLatin1()));
    // The selection moved on, and the note on view is the selected node's.
    ASSERT_NE(window->selectedNode(), nullptr);
    EXPECT_FALSE(window->homeShown());
    EXPECT_EQ(window->state().NoteId, window->selectedNode()->noteId);
    EXPECT_TRUE(window->state().NoteTextPath.contains(window->selectedNode()->noteId));
}

TEST_F(NoteEditorTest, SearchFindsHitsInOrderAndWraps) {
    dir.write("base/" + kB + "/start.kvl", "Apple pie, apple tart and more text");
    Start();
    ASSERT_TRUE(window->SelectByIndex(1));
    window->findChild<QLineEdit*>("sEdit2")->setText("APPLE");
    auto* find = window->findChild<QToolButton*>("sSpeedButton16");
    const int hits[] = {0, 11, -1, 0};
    for (int expected : hits) {
        const int before = editor().textCursor().selectionStart();
        find->click();
        if (expected < 0) {
            EXPECT_EQ(editor().textCursor().selectionStart(), before);
        } else {
            EXPECT_EQ(editor().textCursor().selectionStart(), expected);
            EXPECT_EQ(editor().textCursor().selectedText().toLower(), "apple");
        }
    }
    // A new search text starts at the top again.
    find->click();
    EXPECT_EQ(editor().textCursor().selectionStart(), 11);
    window->findChild<QLineEdit*>("sEdit2")->setText("Apple");
    find->click();
    EXPECT_EQ(editor().textCursor().selectionStart(), 0);
}

TEST_F(NoteEditorTest, InsertsAreExact) {
    Start();
    ASSERT_TRUE(window->SelectByIndex(2));
    window->findChild<QToolButton*>("sSpeedButton10")->click();
    EXPECT_EQ(text(), QString(113, '-'));
    editor().clear();
    window->findChild<QAction*>("N24")->trigger();
    EXPECT_EQ(text(), QString::fromUtf8("(\\ /)\n( . .) ¦ \nc(')(')"));
    EXPECT_EQ(editor().document()->blockCount(), 3);
    editor().clear();
    window->findChild<QAction*>("R2")->trigger();
    EXPECT_EQ(text(), "( . /\\_ /\\\n.) >^,^<\n(__(__)");
    editor().clear();
    window->findChild<QAction*>("G3")->trigger();
    EXPECT_EQ(text(), "  /|,,/|  \n  ( 'v' )  \n<('\"\"')>\n    \" \"    ");
    EXPECT_EQ(text().size(), 43);
}

TEST_F(NoteEditorTest, WordUnderTheClickGoesToTheLabel) {
    dir.write("base/" + kB + "/start.kvl", "alpha beta gamma");
    Start();
    ASSERT_TRUE(window->SelectByIndex(1));
    QLabel& label = window->wordLabel();
    Click(PointAt(7));
    EXPECT_EQ(label.text(), "beta");
    Click(PointAt(5));
    EXPECT_EQ(label.text(), "");
    Click(QPoint(editor().viewport()->width() - 10, PointAt(1).y()));
    EXPECT_EQ(label.text(), "gamma");
    window->findChild<QToolButton*>("sBitBtn1")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "gamma");
}

TEST_F(NoteEditorTest, BackgroundPickerWritesTheSettingsEvenForTheSameColour) {
    Start();
    ASSERT_TRUE(window->SelectByIndex(0));
    auto* picker = window->findChild<ColourButton*>("sColorSelect2");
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
    EXPECT_TRUE(dir.read("base/" + kA + "/setup.kvl").contains("\r\n197121\r\n"));
    EXPECT_EQ(editor().palette().color(QPalette::Base), QColor(1, 2, 3));
}

TEST_F(NoteEditorTest, NoteSettingsDialogOkWritesCancelDoesNot) {
    store->WriteBool(settings::kSection, "FRTF", false);
    Start();
    ASSERT_TRUE(window->SelectByIndex(1));
    const QByteArray before = dir.read("base/" + kB + "/setup.kvl");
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
    EXPECT_EQ(dir.read("base/" + kB + "/setup.kvl"), Settings(kB, "14\r\n16711680\r\n65280\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n"));
    EXPECT_EQ(editor().document()->defaultFont().pointSize(), 14);
    EXPECT_EQ(editor().palette().color(QPalette::Base), QColor(0, 255, 0));
}

TEST_F(NoteEditorTest, TableButtonPutsARealTableIntoTheNote) {
    Start();
    ASSERT_TRUE(window->SelectByIndex(0));
    Click(PointAt(3));
    QTest::keyClick(&editor(), Qt::Key_End);
    dialogs.onDialog = [](QDialog& d) {
        auto& dialog = static_cast<TableDialog&>(d);
        while (dialog.grid().columnCount() > 2) dialog.RemoveColumn();
        while (dialog.rowCount() > 3) dialog.RemoveRow();
        dialog.grid().setItem(1, 0, new QTableWidgetItem(QString::fromUtf8("ячейка {1}")));
        dialog.grid().setItem(2, 1, new QTableWidgetItem("b\\2"));
        dialog.accept();
        return int(QDialog::Accepted);
    };
    window->findChild<QToolButton*>("sSpeedButton15")->click();
    QTextDocument* doc = editor().document();
    QTextTable* table = nullptr;
    for (QTextBlock b = doc->begin(); b.isValid() && !table; b = b.next())
        table = QTextCursor(b).currentTable();
    ASSERT_NE(table, nullptr) << text().toStdString();
    EXPECT_EQ(table->rows(), 3);
    EXPECT_EQ(table->columns(), 2);
    auto cellText = [&](int r, int c) {
        QTextTableCell cell = table->cellAt(r, c);
        QTextCursor cursor = cell.firstCursorPosition();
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
    ASSERT_TRUE(window->SelectByIndex(0));
    Fire(window->timer("SaveTimer1"));
    ASSERT_EQ(window->state().EditorMode, "");

    editor().selectAll();
    window->findChild<QToolButton*>("sSpeedButton11")->click();  // underline
    EXPECT_EQ(window->state().EditorMode, "EDIT");
    EXPECT_TRUE(window->timer("SaveTimer1").isActive());
    Fire(window->timer("SaveTimer1"));
    EXPECT_TRUE(dir.read("base/" + kA + "/start.kvl").contains("\\ul")) << dir.read("base/" + kA + "/start.kvl").constData();

    dialogs.onDialog = [](QDialog& d) {
        auto& dialog = static_cast<TableDialog&>(d);
        dialog.grid().setItem(0, 0, new QTableWidgetItem("cell"));
        dialog.accept();
        return int(QDialog::Accepted);
    };
    QTextCursor end = editor().textCursor();
    end.movePosition(QTextCursor::End);
    editor().setTextCursor(end);
    window->findChild<QToolButton*>("sSpeedButton15")->click();
    EXPECT_TRUE(dialogs.shown.filter("error").isEmpty()) << dialogs.shown.join('\n').toStdString();
    EXPECT_TRUE(dir.read("base/" + kA + "/start.kvl").contains("\\trowd"));
    EXPECT_TRUE(text().contains("cell"));
}

TEST_F(NoteEditorTest, ANoteChangedByAnotherCopyIsReloaded) {
    Start();
    ASSERT_TRUE(window->SelectByIndex(1));
    dir.write("base/" + kB + "/start.kvl", "changed elsewhere");
    QFile file(dir.file("base/" + kB + "/start.kvl"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(30), QFileDevice::FileModificationTime));
    file.close();
    window->CatalogueWatch();
    EXPECT_EQ(text(), "changed elsewhere");
    // Seen once: the next tick leaves the editor alone.
    editor().setPlainText("mine");
    window->CatalogueWatch();
    EXPECT_EQ(text(), "mine");
}

TEST_F(NoteEditorTest, PrintsTheNoteToPdf) {
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    Start();
    ASSERT_TRUE(window->SelectByIndex(0));
    const QString pdf = dir.file("note.pdf");
    dialogs.onDialog = [&](QDialog& d) {
        QPrinter* printer = static_cast<QPrintDialog&>(d).printer();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        return int(QDialog::Accepted);
    };
    window->findChild<QToolButton*>("sSpeedButton12")->click();
    QProcess p;
    p.start(pdftotext, {pdf, "-"});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).contains(QString::fromUtf8("Привет world")));
    QProcess info;
    info.start(QStandardPaths::findExecutable("pdfinfo"), {pdf});
    ASSERT_TRUE(info.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains("Korvel note"));
}

}  // namespace
}  // namespace korvel
