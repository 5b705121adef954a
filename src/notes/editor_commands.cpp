/*
 * Ties the main window's buttons, colour pickers, search box and editor context menu to work on
 * the open note. The constructor makes the connections, and each command then reaches the editor,
 * the shared ProgramState and NoteEditor through the window. Character formatting and inserts
 * change only the document in the editor, while background, note settings and tables also go to
 * the note's files. Search keeps its place in ProgramState between presses, and a click in the
 * editor leads through PickWord to SyncToolbar. InsertTable depends on order: the marker must be
 * saved to the file before the grid opens, because the table is put into the file and the note is
 * opened again.
 */
#include "notes/editor_commands.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include "app/main_window.h"
#include "notes/note_editor.h"
#include "notes/note_files.h"
#include "notes/note_settings_dialog.h"
#include "notes/table_dialog.h"
#include "notes/table_text.h"
#include "notes/text_pictures.h"
#include "notes/word_pick.h"
#include "platform/clock.h"
#include "platform/colour_button.h"
#include "platform/dialogs.h"
#include "platform/app_dir.h"
#include "platform/error.h"
#include "platform/qt_colour.h"

namespace korvel {

namespace {

// Searches the window's whole child tree for an exact name and type, and gives null when there is
// none. Callers test the result, so a missing control only loses its connection.
template <typename T>
T* Find(MainWindow& window, const char* name) {
    return window.findChild<T*>(QString::fromLatin1(name));
}

// The object name identifies the item apart from its caption, so the caption can be translated
// while lookups by name still work.
QAction* AddItem(QMenu* menu, const char* name, const QString& caption) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

}  // namespace

// The window is the QObject parent and deletes this object with itself. Named controls are looked
// up here once for their connections, so they must exist before construction.
EditorCommands::EditorCommands(MainWindow& window, NoteEditor& notes) : QObject(&window), window_(window), notes_(notes) {
    // The wrapper takes no arguments, so Qt drops whatever the signal carries. Commands that need
    // the signal's value, such as the two toggles, are connected directly instead.
    auto guarded = [](auto command) {
        return [command] { RunCommand(command); };
    };
    auto button = [&](const char* name, auto command) {
        if (auto* b = Find<QToolButton>(window_, name)) connect(b, &QToolButton::clicked, this, guarded(command));
    };
    if (auto* b = Find<QToolButton>(window_, "sSpeedButton8"))
        connect(b, &QToolButton::clicked, this, [this](bool down) { ToggleBold(down); });
    if (auto* b = Find<QToolButton>(window_, "sSpeedButton11"))
        connect(b, &QToolButton::clicked, this, [this](bool down) { ToggleUnderline(down); });
    button("sSpeedButton9", [this] { ChooseFont(); });
    button("sSpeedButton10", [this] { Insert(inserts::Line()); });
    button("sSpeedButton12", [this] { Print(); });
    button("sSpeedButton15", [this] { InsertTable(); });
    button("sSpeedButton4", [this] { OpenNoteSettings(); });
    button("sSpeedButton16", [this] { Search(); });
    button("sBitBtn1", [this] { CopyWord(); });
    if (auto* picker = Find<ColourButton>(window_, "sColorSelect1"))
        connect(picker, &ColourButton::colourChanged, this, [this](const QColor& c) { SetSelectionColour(c); });
    // The wrapped command gets no colour from the signal, so it asks the picker for its current
    // one.
    if (auto* picker = Find<ColourButton>(window_, "sColorSelect2"))
        connect(picker, &ColourButton::colourChanged, this, guarded([this, picker] { SetBackground(picker->colour()); }));
    // A changed search text starts again from the top of the note, since the stored offset belongs
    // to the previous text.
    if (auto* search = Find<QLineEdit>(window_, "sEdit2"))
        connect(search, &QLineEdit::textChanged, this, [this] { window_.state().SearchStart = 0; });

    // A click needs no SyncToolbar connection of its own, because PickWord ends with it; a key
    // press leaves the word label alone.
    connect(&notes_, &NoteEditor::editorClicked, this, [this] { PickWord(); });
    connect(&notes_, &NoteEditor::editorKeyPressed, this, [this] { SyncToolbar(); });

    // The editor's context menu.
    menu_ = new QMenu(&window_);
    menu_->setObjectName(QStringLiteral("PopupMenu2"));
    connect(AddItem(menu_, "N12", QStringLiteral("Копировать")), &QAction::triggered, this, [this] { Copy(); });
    connect(AddItem(menu_, "N13", QStringLiteral("Вставить")), &QAction::triggered, this, [this] { Paste(); });
    menu_->addSeparator()->setObjectName(QStringLiteral("N14"));
    QMenu* insertMenu = menu_->addMenu(QStringLiteral("Вставка"));
    // A submenu's caption belongs to its menuAction, so the name goes on that action and not on
    // the QMenu.
    insertMenu->menuAction()->setObjectName(QStringLiteral("N21"));
    connect(AddItem(insertMenu, "N23", QStringLiteral("Линия ---")), &QAction::triggered, this, [this] { Insert(inserts::Line()); });
    connect(AddItem(insertMenu, "L1", QStringLiteral("Дата")), &QAction::triggered, this, [this] { InsertDate(); });
    QMenu* pictures = insertMenu->addMenu(QStringLiteral("Символьные рисунки"));
    pictures->menuAction()->setObjectName(QStringLiteral("C1"));
    connect(AddItem(pictures, "N24", QStringLiteral("Кролик 1")), &QAction::triggered, this, [this] { Insert(inserts::Rabbit()); });
    connect(AddItem(pictures, "R2", QStringLiteral("Кот 1")), &QAction::triggered, this, [this] { Insert(inserts::Cat()); });
    connect(AddItem(pictures, "G3", QStringLiteral("Птица 1")), &QAction::triggered, this, [this] { Insert(inserts::Bird()); });
    menu_->addSeparator()->setObjectName(QStringLiteral("N20"));
    // Sets no colour itself: a change reaches SetBackground through the picker's colourChanged
    // signal.
    connect(AddItem(menu_, "N25", QStringLiteral("Фон заметки")), &QAction::triggered, this, [this] {
        if (auto* picker = Find<ColourButton>(window_, "sColorSelect2")) picker->pick();
    });
    connect(AddItem(menu_, "J1", QStringLiteral("Назад")), &QAction::triggered, this, [this] { Undo(); });
    menu_->addSeparator()->setObjectName(QStringLiteral("N22"));
    AddItem(menu_, "N15", QStringLiteral("Зашифровать"))->setCheckable(true);
    QTextEdit& editor = window_.editor();
    // Replaces QTextEdit's built-in menu. For a scroll area the requested position is in viewport
    // coordinates, hence the mapping through viewport() below.
    editor.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&editor, &QWidget::customContextMenuRequested, this,
            [this, &editor](const QPoint& pos) { menu_->popup(editor.viewport()->mapToGlobal(pos)); });
}

// ---------------------------------------------------------------- formatting

void EditorCommands::ToggleBold(bool down) {
    // Only the weight is set, so the merge keeps family, size and colour. With a selection it
    // changes the selected text, without one the text typed next.
    QTextCharFormat format;
    format.setFontWeight(down ? QFont::Bold : QFont::Normal);
    window_.editor().mergeCurrentCharFormat(format);
}

void EditorCommands::ToggleUnderline(bool down) {
    QTextCharFormat format;
    format.setFontUnderline(down);
    window_.editor().mergeCurrentCharFormat(format);
}

void EditorCommands::ChooseFont() {
    QTextEdit& editor = window_.editor();
    QFontDialog dialog(editor.currentFont(), &window_);
    dialog.setObjectName(QStringLiteral("FontDialog1"));
    if (UserDialogs().ExecModal(dialog) != QDialog::Accepted) return;
    QTextCharFormat format;
    // Unlike the toggles, this sets the font's full set of properties, so the merge replaces
    // weight and underline along with family and size.
    format.setFont(dialog.selectedFont());
    editor.mergeCurrentCharFormat(format);
}

void EditorCommands::SetSelectionColour(const QColor& colour) {
    QTextCharFormat format;
    format.setForeground(colour);
    window_.editor().mergeCurrentCharFormat(format);
}

void EditorCommands::SyncToolbar() {
    const QTextCharFormat format = window_.editor().currentCharFormat();
    if (auto* picker = Find<ColourButton>(window_, "sColorSelect1")) {
        // Text without a colour of its own has no foreground brush; the picker then shows the
        // palette's text colour, which is what the user sees.
        const QBrush brush = format.foreground();
        picker->setColour(brush.style() == Qt::NoBrush ? window_.editor().palette().color(QPalette::Text) : brush.color());
    }
    // Weights heavier than Bold also count as bold, so the button is down for them too.
    if (auto* b = Find<QToolButton>(window_, "sSpeedButton8")) b->setChecked(format.fontWeight() >= QFont::Bold);
    if (auto* b = Find<QToolButton>(window_, "sSpeedButton11")) b->setChecked(format.fontUnderline());
}

// ---------------------------------------------------------------- inserts and clipboard

void EditorCommands::Insert(const QString& text) { window_.editor().textCursor().insertText(text); }

void EditorCommands::InsertDate() {
    // Uses the system locale's short format and the program's clock.
    Insert(QLocale::system().toString(ProgramClock().Now().date(), QLocale::ShortFormat));
}

void EditorCommands::Copy() {
    // Qt separates paragraphs with U+2029 and line breaks with U+2028 in selectedText. Both become
    // newlines, so paragraphs "a" and "b" reach the clipboard as "a\nb".
    QString text = window_.editor().textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    QApplication::clipboard()->setText(text);
}

// Takes plain text only, which gets the format at the caret and replaces a selection if there is
// one.
void EditorCommands::Paste() { window_.editor().textCursor().insertText(QApplication::clipboard()->text()); }

void EditorCommands::Undo() { window_.editor().undo(); }

// ---------------------------------------------------------------- search

void EditorCommands::Search() {
    QTextEdit& editor = window_.editor();
    ProgramState& state = window_.state();
    auto* box = Find<QLineEdit>(window_, "sEdit2");
    const QString text = box ? box->text() : QString();
    QTextDocument* document = editor.document();
    // characterCount includes the final paragraph separator, so an empty document has length 0.
    const int length = document->characterCount() - 1;
    if (state.SearchStart >= length) state.SearchStart = 0;
    // An empty search text gives a null cursor and so takes the same path as a miss: the caret
    // stays, and the next press starts from the top.
    const QTextCursor found = text.isEmpty() ? QTextCursor() : document->find(text, state.SearchStart);
    if (found.isNull()) {
        state.SearchStart = 0;
        return;
    }
    editor.setTextCursor(found);
    editor.setFocus();
    // Continues after the match, so matches do not overlap: "aa" in "aaaa" is found at 0, then at
    // 2. The offset is then 4, the document's length, and the next press wraps to 0.
    state.SearchStart = found.selectionStart() + static_cast<int>(text.size());
}

// ---------------------------------------------------------------- printing

void EditorCommands::Print() {
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, &window_);
    if (UserDialogs().ExecModal(dialog) != QDialog::Accepted) return;
    PrintTo(printer);
}

void EditorCommands::PrintTo(QPrinter& printer) {
    printer.setDocName(QStringLiteral("Korvel note"));
    // 20 mm on every side.
    printer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    // Prints a clone, so laying out pages does not touch the document shown in the editor.
    std::unique_ptr<QTextDocument> copy(window_.editor().document()->clone());
    copy->print(&printer);
}

// ---------------------------------------------------------------- appearance

void EditorCommands::SetBackground(const QColor& colour) {
    ProgramState& state = window_.state();
    // Without a background line in the loaded settings there is nothing to replace, and the
    // command does nothing.
    if (state.NoteSettingsLines.size() <= setup::kBackground) return;
    const int value = ToColourValue(colour);
    state.NoteSettingsLines[setup::kBackground] = QString::number(value);
    // WriteSettingsLines takes no arguments, so the new value must be in the state's lines before
    // this call.
    notes_.WriteSettingsLines();
    notes_.ApplyBackground(value);
}

void EditorCommands::OpenNoteSettings() {
    ProgramState& state = window_.state();
    // The font lines are read under this same check, so their indices must not be above
    // kBackground.
    if (state.NoteSettingsLines.size() <= setup::kBackground) return;
    // Made once and reused; the window owns it, and Preset refills it at each opening.
    if (!settingsDialog_) settingsDialog_ = new NoteSettingsDialog(&window_);
    QStringList& lines = state.NoteSettingsLines;
    bool ok = false;
    const int size = lines[setup::kFontSize].trimmed().toInt(&ok);
    const int fontColour = lines[setup::kFontColour].trimmed().toInt(&ok);
    // A colour line that is no integer stops the command before the dialog opens, with nothing
    // changed or written yet.
    if (!ok) throw Error(QStringLiteral("\"%1\" не является целым числом.").arg(lines[setup::kFontColour]));
    const int background = lines[setup::kBackground].trimmed().toInt(&ok);
    if (!ok) throw Error(QStringLiteral("\"%1\" не является целым числом.").arg(lines[setup::kBackground]));
    settingsDialog_->Preset(size, ToQColor(fontColour), ToQColor(background));
    if (UserDialogs().ExecModal(*settingsDialog_) != QDialog::Accepted) return;
    // lines refers to the state's own list, so these assignments are what the write at the end
    // relies on. A cancelled dialog returns before them.
    lines[setup::kFontSize] = settingsDialog_->fontSizeText();
    lines[setup::kFontColour] = QString::number(ToColourValue(settingsDialog_->fontColour()));
    lines[setup::kBackground] = QString::number(ToColourValue(settingsDialog_->background()));
    notes_.ApplyBaseFont(settingsDialog_->fontSize(), ToColourValue(settingsDialog_->fontColour()));
    notes_.ApplyBackground(ToColourValue(settingsDialog_->background()));
    notes_.WriteSettingsLines();
}

// ---------------------------------------------------------------- word label

void EditorCommands::PickWord() {
    QTextEdit& editor = window_.editor();
    const QPoint pointer = window_.state().MousePos;
    QTextCursor cursor = editor.cursorForPosition(pointer);
    if (cursor.isNull()) return;
    // The editor gives the nearest gap between characters. Over the right half of "c" in "cat"
    // that is gap 1, drawn to the right of the pointer, so it steps back to 0. At a block's start
    // there is no step, which would land in the previous paragraph.
    int position = cursor.position();
    // The character under the pointer, not the caret gap nearest to it.
    if (pointer.x() < editor.cursorRect(cursor).x() && position > cursor.block().position()) --position;
    const QTextBlock block = editor.document()->findBlock(position);
    if (!block.isValid()) return;
    const QString line = block.text();
    if (!line.isEmpty()) {
        // WordAt wants an offset within the line: position 25 in a block that starts at 20 becomes
        // 5. On an empty line the label keeps its last word.
        const QString word = WordAt(line, position - block.position());
        window_.wordLabel().setText(word);
        window_.wordLabel().setToolTip(word);
    }
    SyncToolbar();
}

// Copies the word last shown in the label, whatever is selected in the editor.
void EditorCommands::CopyWord() { QApplication::clipboard()->setText(window_.wordLabel().text()); }

// ---------------------------------------------------------------- tables

void EditorCommands::InsertTable() {
    ProgramState& state = window_.state();
    // Marks the caret's place in the text itself, because the accept handler works on the file and
    // cannot see the caret.
    window_.editor().textCursor().insertText(kTableMarker);
    window_.timer(QStringLiteral("SaveTimer1")).stop();
    if (state.isEditing()) notes_.SaveNote();
    if (!tableDialog_) {
        tableDialog_ = new TableDialog(&window_);
        // Set once with the dialog, so it fetches the state anew at each accept and uses the path
        // of the note open at that moment.
        tableDialog_->onAccept = [this] {
            ProgramState& s = window_.state();
            LineList file = ReadLineFile(s.NoteTextPath);
            const QString table = BuildTableText(tableDialog_->columnWidths(), tableDialog_->cells());
            // The marker reached the file with the save before the grid opened.
            if (!InsertTableAtMarker(file.lines, table, tableDialog_->rowCount()))
                throw Error(QStringLiteral("Таблица не вставлена: в файле заметки нет места вставки. Сохраните заметку и повторите."));
            CheckInsideDataFolder(s.NoteTextPath);
            // Written back in the encoding the file was read with.
            WriteLineFile(s.NoteTextPath, file.lines, file.encoding);
            // Until OpenNote runs, the editor still holds the text with the marker and not the
            // table, so both timers are stopped before the note is opened again.
            window_.timer(QStringLiteral("SaveTimer1")).stop();
            window_.timer(QStringLiteral("locktimer")).stop();
            if (CatalogueNode* node = window_.selectedNode()) window_.OpenNote(node);
        };
    }
    // Centres the dialog over the window: with the window's centre at (500, 400) and a 300 by 200
    // dialog, whose rect centre is (149, 99), it moves to (351, 301).
    if (window_.isVisible()) tableDialog_->move(window_.geometry().center() - tableDialog_->rect().center());
    UserDialogs().ExecModal(*tableDialog_);
}

}  // namespace korvel
