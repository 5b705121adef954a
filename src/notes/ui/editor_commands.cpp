/*
 * Connects the editor's buttons, context menu and shortcut keys to commands on the open note and
 * carries those commands out. Formatting commands merge a partial character format into the
 * editor, so attributes they leave unset survive. The text lives in the editor's document, while
 * the search offset, note id and settings lines live in the shared program state and reach the
 * disk through the session. The note can change while a modal dialog is open, so the settings and
 * table commands remember its id and check it before writing. Table insertion depends on its
 * order: marker, save, dialog, rewrite of the saved lines, reopening.
 */
#include "notes/ui/editor_commands.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextTable>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>
#include <limits>
#include <utility>

#include "workspace/note_panels.h"
#include "workspace/workspace.h"
#include "workspace/note_session.h"
#include "workspace/workspace.h"
#include "notes/ui/note_editor.h"
#include "notes/note_files.h"
#include "notes/ui/note_settings_dialog.h"
#include "notes/ui/table_dialog.h"
#include "notes/table_text.h"
#include "notes/text_export.h"
#include "notes/text_pictures.h"
#include "notes/word_pick.h"
#include "platform/clock.h"
#include "platform/ui/colour_button.h"
#include "platform/date_time.h"
#include "platform/dialogs.h"
#include "platform/app_dir.h"
#include "platform/atomic_file.h"
#include "protection/ui/note_locking.h"
#include "platform/code_page.h"
#include "notes/note_protection.h"
#include "protection/note_cipher.h"
#include "platform/error.h"
#include "platform/qt_colour.h"
#include "base/messages.h"

namespace korvel {

namespace {

// How long a note in the status bar stays.
constexpr int kStatusMessageMs = 4000;

// The object name is kept apart from the visible caption, so a lookup by name survives a change of
// wording.
QAction* AddItem(QMenu* menu, const char* name, const QString& caption) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

// The family's own name for the font's weight and slant ("Book", "Bold
// Oblique"), empty when the family has none. The font dialog looks styles up
// by name only: given none that the family has, such as "Normal" for
// DejaVu's "Book", it takes the first of the list, which can be "Oblique".
QString StyleNameOf(const QFont& font) {
    const QString family = font.family();
    const bool slanted = font.style() != QFont::StyleNormal;
    QString best;
    // Starts at the largest int so that the first style of the right slant is taken, however far
    // off its weight is.
    int bestDistance = std::numeric_limits<int>::max();
    for (const QString& style : QFontDatabase::styles(family)) {
        // The size 12 has no bearing on the result: the candidate is read for its slant and weight
        // alone.
        const QFont candidate = QFontDatabase::font(family, style, 12);
        // Slant is a hard condition, weight a preference. An upright font is not given an oblique
        // style, even one of the exact weight; if no style has the right slant, the result stays
        // empty.
        if ((candidate.style() != QFont::StyleNormal) != slanted) continue;
        // For a wanted weight of 700 and styles of 400 and 600 the distances are 300 and 100, so
        // the 600 one wins.
        const int distance = std::abs(candidate.weight() - font.weight());
        // Of equal ones the plainest: "Book" rather than "Condensed".
        if (distance < bestDistance || (distance == bestDistance && style.size() < best.size())) {
            best = style;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace

// The controls are copied into ui_ as plain pointers, so the widgets must outlive this object. The
// buttons, the colour pickers and the search box are connected without a null check.
EditorCommands::EditorCommands(Workspace& workspace, NotePanels& panels, NoteEditor& notes, NoteLocking& locking,
                               const Controls& controls, QObject* parent)
    : QObject(parent), workspace_(workspace), panels_(panels), ui_(controls), notes_(notes), locking_(locking) {
    // The wrapper takes no arguments, so whatever the signal carries, such as the checked flag of
    // clicked, is dropped. It holds its own copy of the command, which lets the local lambdas
    // below go out of scope after the constructor.
    auto guarded = [](auto command) {
        return [command] { RunCommand(command); };
    };
    const Controls& ui = ui_;
    auto button = [&](QToolButton* b, auto command) { connect(b, &QToolButton::clicked, this, guarded(command)); };
    // clicked carries the button's new state. setChecked does not emit it, so SyncToolbar can
    // update the button without starting another formatting change.
    connect(ui.bold, &QToolButton::clicked, this, [this](bool down) { ToggleBold(down); });
    connect(ui.underline, &QToolButton::clicked, this, [this](bool down) { ToggleUnderline(down); });
    button(ui.font, [this] { ChooseFont(); });
    button(ui.insertLine, [this] { Insert(inserts::Line()); });
    button(ui.print, [this] { Print(); });
    button(ui.insertTable, [this] { InsertTable(); });
    button(ui.noteSettings, [this] { OpenNoteSettings(); });
    button(ui.noteFind, [this] { Search(); });
    button(ui.copyWord, [this] { CopyWord(); });
    connect(ui.fontColour, &ColourButton::colourChanged, this, [this](const QColor& c) { SetSelectionColour(c); });
    ColourButton* background = ui.background;
    // Since the guarded wrapper drops the signal's colour, the command reads it back from the
    // button.
    connect(background, &ColourButton::colourChanged, this, guarded([this, background] { SetBackground(background->colour()); }));
    // An offset left from the previous text would make the first search for the new one skip hits
    // above it.
    connect(ui.noteSearch, &QLineEdit::textChanged, this, [this] { workspace_.state().SearchStart = 0; });
    connect(ui.noteSearch, &QLineEdit::returnPressed, this, guarded([this] { Search(false); }));

    connect(&notes_, &NoteEditor::editorClicked, this, [this] { PickWord(); });
    // The tool bar shows the format where the caret is now, not where it was
    // before the click or key that moved it.
    connect(ui_.editor, &QTextEdit::cursorPositionChanged, this, [this] { SyncToolbar(); });
    // Both signals are needed: the caret can move between places of equal format, and with nothing
    // selected a toggle changes the format without moving the caret.
    connect(ui_.editor, &QTextEdit::currentCharFormatChanged, this, [this] { SyncToolbar(); });

    // The editor's context menu.
    menu_ = new QMenu(ui_.window);
    menu_->setObjectName(QStringLiteral("PopupMenu2"));
    QAction* cut = AddItem(menu_, "CutItem", QStringLiteral("Вырезать"));
    connect(cut, &QAction::triggered, this, [this] { Cut(); });
    connect(AddItem(menu_, "N12", QStringLiteral("Копировать")), &QAction::triggered, this, [this] { Copy(); });
    connect(AddItem(menu_, "N13", QStringLiteral("Вставить")), &QAction::triggered, this, [this] { Paste(); });
    QAction* selectAll = AddItem(menu_, "SelectAllItem", QStringLiteral("Выделить всё"));
    connect(selectAll, &QAction::triggered, this, [this] { SelectAll(); });
    // The keys are shown beside the items; the editor itself takes them.
    for (auto [item, key] : {std::pair{cut, QKeySequence::Cut}, std::pair{selectAll, QKeySequence::SelectAll}}) {
        item->setShortcuts(key);
        // Some platforms hide shortcuts in context menus by default; this asks for them per item.
        item->setShortcutVisibleInContextMenu(true);
    }
    menu_->addSeparator()->setObjectName(QStringLiteral("N14"));
    QMenu* insertMenu = menu_->addMenu(QStringLiteral("Вставка"));
    // The name goes on the submenu's entry in the parent menu, so it can be found among the
    // actions like the other items.
    insertMenu->menuAction()->setObjectName(QStringLiteral("N21"));
    connect(AddItem(insertMenu, "N23", QStringLiteral("Линия ---")), &QAction::triggered, this, [this] { Insert(inserts::Line()); });
    connect(AddItem(insertMenu, "L1", QStringLiteral("Дата")), &QAction::triggered, this, [this] { InsertDate(); });
    QMenu* pictures = insertMenu->addMenu(QStringLiteral("Символьные рисунки"));
    pictures->menuAction()->setObjectName(QStringLiteral("C1"));
    connect(AddItem(pictures, "N24", QStringLiteral("Кролик 1")), &QAction::triggered, this, [this] { Insert(inserts::Rabbit()); });
    connect(AddItem(pictures, "R2", QStringLiteral("Кот 1")), &QAction::triggered, this, [this] { Insert(inserts::Cat()); });
    connect(AddItem(pictures, "G3", QStringLiteral("Птица 1")), &QAction::triggered, this, [this] { Insert(inserts::Bird()); });
    menu_->addSeparator()->setObjectName(QStringLiteral("N20"));
    connect(AddItem(menu_, "N25", QStringLiteral("Фон заметки")), &QAction::triggered, this, [this] {
        ui_.background->pick();
    });
    QAction* undo = AddItem(menu_, "J1", QStringLiteral("Назад"));
    connect(undo, &QAction::triggered, this, [this] { Undo(); });
    menu_->addSeparator()->setObjectName(QStringLiteral("N22"));
    // Nothing is connected to this item here; it is handed to locking_ for that.
    QAction* protect = AddItem(menu_, "N15", QStringLiteral("Зашифровать"));
    protect->setCheckable(true);
    locking_.AttachEditorMenuItem(*protect);
    QTextEdit& editor = *ui_.editor;
    // Turns off the text editor's built-in menu; a right click now emits the signal handled below.
    editor.setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area this position is relative to the viewport. Mapping it through the editor
    // itself would shift the menu by the frame.
    connect(&editor, &QWidget::customContextMenuRequested, this,
            [this, &editor](const QPoint& pos) { menu_->popup(editor.viewport()->mapToGlobal(pos)); });

    // The standard keys of the platform, anywhere in the window.
    auto shortcut = [&](const char* name, const QString& caption, QKeySequence::StandardKey key, auto command) {
        // A standard key can stand for several key sequences on a platform, and setShortcuts binds
        // them all to this one action. The window is its parent and so deletes it.
        auto* action = new QAction(caption, ui_.window);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcuts(key);
        addShortcut(action);
        connect(action, &QAction::triggered, this, guarded(command));
    };
    shortcut("BoldKey", QStringLiteral("Жирный"), QKeySequence::Bold, [this] {
        // Works from the format at the caret, not from the button. A weight of 400 turns bold on
        // and 700 turns it off; 600 is still below QFont::Bold, so it goes to 700 first.
        if (formattingEnabled()) ToggleBold(ui_.editor->currentCharFormat().fontWeight() < QFont::Bold);
    });
    shortcut("UnderlineKey", QStringLiteral("Подчёркнутый"), QKeySequence::Underline, [this] {
        if (formattingEnabled()) ToggleUnderline(!ui_.editor->currentCharFormat().fontUnderline());
    });
    shortcut("ItalicKey", QStringLiteral("Курсив"), QKeySequence::Italic, [this] {
        if (formattingEnabled()) ToggleItalic(!ui_.editor->currentCharFormat().fontItalic());
    });
    shortcut("FindKey", QStringLiteral("Поиск по заметке"), QKeySequence::Find, [this] { FocusSearch(); });
    shortcut("RedoKey", QStringLiteral("Вернуть"), QKeySequence::Redo, [this] { Redo(); });
    shortcut("PrintKey", QStringLiteral("Печать заметки"), QKeySequence::Print, [this] {
        if (noteOnView()) Print();
    });
    shortcut("SaveKey", QStringLiteral("Сохранить"), QKeySequence::Save, [this] { SaveNow(); });
    // The menu item itself carries the Undo keys. A second action with the same keys in this
    // window would make them ambiguous, and Qt would trigger neither.
    undo->setShortcuts(QKeySequence::Undo);
    undo->setShortcutVisibleInContextMenu(true);
    addShortcut(undo);
}

// QWidget::addAction does not take ownership: an action stays with its parent, which is the window
// for the keys made above and the menu for Undo.
void EditorCommands::addShortcut(QAction* action) {
    action->setShortcutContext(Qt::WindowShortcut);
    // On the window the keys work wherever the focus is; an item of the
    // context menu shows them beside its caption.
    ui_.window->addAction(action);
}

bool EditorCommands::noteOnView() const {
    // isHidden looks at the editor's own flag. isVisible would also be false while a parent is not
    // shown, and would refuse a note that is merely waiting for its window.
    return !panels_.homeShown() && !ui_.editor->isHidden() && !workspace_.state().NoteTextPath.isEmpty();
}

bool EditorCommands::formattingEnabled() const {
    // The bold button stands for all formatting: off in plain mode.
    QToolButton* bold = ui_.bold;
    return noteOnView() && bold && bold->isEnabled();
}

// ---------------------------------------------------------------- formatting

void EditorCommands::ToggleBold(bool down) {
    // The format holds the weight and nothing else, so family, size and colour of a mixed
    // selection are kept. With no selection the merge applies to what is typed next.
    QTextCharFormat format;
    format.setFontWeight(down ? QFont::Bold : QFont::Normal);
    ui_.editor->mergeCurrentCharFormat(format);
}

void EditorCommands::ToggleUnderline(bool down) {
    QTextCharFormat format;
    // False is stored as a set property too. Leaving the property out would keep an existing
    // underline, since a merge skips what is unset.
    format.setFontUnderline(down);
    ui_.editor->mergeCurrentCharFormat(format);
}

void EditorCommands::ToggleItalic(bool down) {
    QTextCharFormat format;
    format.setFontItalic(down);
    ui_.editor->mergeCurrentCharFormat(format);
}

void EditorCommands::ChooseFont() {
    QTextEdit& editor = *ui_.editor;
    // The dialog starts from what the text really is: family, size, weight
    // and slant, under the family's own name for that style.
    const QTextCharFormat current = editor.currentCharFormat();
    // Text without properties of its own is drawn in the document's default font, so that is the
    // base and the caret's explicit properties are laid over it.
    QFont font = editor.document()->defaultFont();
    const QStringList families = current.fontFamilies().toStringList();
    if (!families.isEmpty()) font.setFamilies(families);
    // Text in the default size has no point size property and would report 0, which is not a valid
    // font size.
    if (current.hasProperty(QTextFormat::FontPointSize) && current.fontPointSize() > 0)
        font.setPointSizeF(current.fontPointSize());
    font.setWeight(current.hasProperty(QTextFormat::FontWeight) ? QFont::Weight(current.fontWeight()) : QFont::Normal);
    font.setItalic(current.fontItalic());
    font.setUnderline(current.fontUnderline());
    font.setStrikeOut(current.fontStrikeOut());
    // Comes after family, weight and slant because StyleNameOf reads all three.
    font.setStyleName(StyleNameOf(font));
    QFontDialog dialog(font, ui_.window);
    dialog.setObjectName(QStringLiteral("FontDialog1"));
    // Taken before the dialog runs, as the base for the comparisons below. The dialog may settle
    // on another font than the one it was given, and that substitution must not count as the
    // user's choice.
    const QFont shown = dialog.currentFont();
    if (UserDialogs().ExecModal(dialog) != QDialog::Accepted) return;
    // Only what was changed in the dialog: the rest keeps its own family,
    // size and style (a family this system lacks is shown as another one).
    const QFont chosen = dialog.selectedFont();
    QTextCharFormat format;
    if (chosen.family() != shown.family()) format.setFontFamilies(QStringList{chosen.family()});
    // If 10 pt was shown and 12 pt is chosen with all else equal, the format holds just the size.
    // A selection of several families then gets 12 pt throughout and keeps its families.
    if (chosen.pointSizeF() != shown.pointSizeF() && chosen.pointSizeF() > 0) format.setFontPointSize(chosen.pointSizeF());
    if (chosen.weight() != shown.weight()) format.setFontWeight(chosen.weight());
    if (chosen.italic() != shown.italic()) format.setFontItalic(chosen.italic());
    if (chosen.underline() != shown.underline()) format.setFontUnderline(chosen.underline());
    if (chosen.strikeOut() != shown.strikeOut()) format.setFontStrikeOut(chosen.strikeOut());
    // Must precede the style name below, which would make the format non-empty even when nothing
    // was changed.
    if (format.properties().isEmpty()) return;
    format.setProperty(QTextFormat::FontStyleName, QString());  // weight and slant say it all
    editor.mergeCurrentCharFormat(format);
}

void EditorCommands::SetSelectionColour(const QColor& colour) {
    QTextCharFormat format;
    format.setForeground(colour);
    ui_.editor->mergeCurrentCharFormat(format);
}

void EditorCommands::SyncToolbar() {
    const QTextCharFormat format = ui_.editor->currentCharFormat();
    if (ColourButton* picker = ui_.fontColour) {
        const QBrush brush = format.foreground();
        // Text without a colour of its own has no brush, and the colour of such a brush says
        // nothing about the screen. The picker then shows the palette's text colour, which is what
        // the user sees.
        picker->setColour(brush.style() == Qt::NoBrush ? ui_.editor->viewport()->palette().color(QPalette::Text)
                                                       : brush.color());
    }
    // The same threshold as for the bold key, so button and key agree on what counts as bold.
    ui_.bold->setChecked(format.fontWeight() >= QFont::Bold);
    ui_.underline->setChecked(format.fontUnderline());
}

// ---------------------------------------------------------------- inserts and clipboard

void EditorCommands::Insert(const QString& text) { ui_.editor->textCursor().insertText(text); }

void EditorCommands::InsertDate() { Insert(ShortDate(ProgramClock().Now().date())); }

void EditorCommands::Copy() {
    // Qt joins the selected paragraphs with U+2029 and soft line breaks with U+2028, which many
    // programs do not take as line ends. Two paragraphs "a" and "b" reach the clipboard as "a", a
    // line feed and "b", without formatting.
    QString text = ui_.editor->textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    QApplication::clipboard()->setText(text);
}

void EditorCommands::Cut() {
    // Tested before Copy, so that with nothing selected the clipboard keeps its contents.
    if (ui_.editor->isReadOnly() || !ui_.editor->textCursor().hasSelection()) return;
    Copy();
    // textCursor() returns a copy, but its edits go into the shared document and can be undone.
    ui_.editor->textCursor().removeSelectedText();
}

void EditorCommands::SelectAll() { ui_.editor->selectAll(); }

// Takes the clipboard as plain text: it replaces a selection and gets the format at the caret,
// whatever formatting the source had.
void EditorCommands::Paste() { ui_.editor->textCursor().insertText(QApplication::clipboard()->text()); }

void EditorCommands::Undo() {
    // The key works all over the window. Without this test it could change a note while the home
    // panel covers it.
    if (noteOnView()) ui_.editor->undo();
}

void EditorCommands::Redo() {
    if (noteOnView()) ui_.editor->redo();
}

void EditorCommands::SaveNow() {
    if (!noteOnView()) return;
    workspace_.session().Save();
    // Reached only when Save returns, so a save that throws is not reported as done.
    say(ResString(msg::kNoteSavedNow));
}

void EditorCommands::say(const QString& text) {
    if (ui_.statusBar) ui_.statusBar->showMessage(text, kStatusMessageMs);
}

void EditorCommands::FocusSearch() {
    if (QLineEdit* box = ui_.noteSearch) {
        box->setFocus(Qt::ShortcutFocusReason);
        // With the old text selected, typing replaces it and Enter repeats the search.
        box->selectAll();
    }
}

// ---------------------------------------------------------------- search

void EditorCommands::Search(bool focusEditor) {
    QTextEdit& editor = *ui_.editor;
    ProgramState& state = workspace_.state();
    QLineEdit* box = ui_.noteSearch;
    const QString text = box ? box->text() : QString();
    if (text.isEmpty()) {
        state.SearchStart = 0;
        return;
    }
    QTextDocument* document = editor.document();
    // The count includes the final paragraph separator: a document holding "abc" counts 4
    // characters and has length 3.
    const int length = document->characterCount() - 1;
    int from = state.SearchStart;
    // Past the end the search goes on from the top, and says so.
    bool wrapped = from >= length && from > 0;
    // wrapped is worked out before this reset. With length 10 and the last hit ending at 10, from
    // goes back to 0 and wrapped is true; in an empty document from is 0 already and nothing has
    // wrapped.
    if (from >= length) from = 0;
    // Without find flags the search ignores case.
    QTextCursor found = document->find(text, from);
    if (found.isNull() && from > 0) {
        // Covers the part above the offset. In "cat dog" the first hit for "cat" is 0 to 3; the
        // next search from 3 finds nothing, so this one returns to 0 to 3. A search that began at
        // 0 needs no second try.
        found = document->find(text, 0);
        wrapped = true;
    }
    if (found.isNull()) {
        state.SearchStart = 0;
        say(ResString(msg::kNoteSearchNotFound).arg(text));
        return;
    }
    editor.setTextCursor(found);
    editor.ensureCursorVisible();
    if (focusEditor) editor.setFocus();
    // Continuing from the end of the hit keeps hits from overlapping: "aa" in "aaaa" is found at 0
    // to 2, then at 2 to 4.
    state.SearchStart = found.selectionEnd();
    if (wrapped) say(ResString(msg::kNoteSearchWrapped));
    else if (ui_.statusBar) ui_.statusBar->clearMessage();
}

// ---------------------------------------------------------------- printing

void EditorCommands::Print() {
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, ui_.window);
    if (UserDialogs().ExecModal(dialog) != QDialog::Accepted) return;
    PrintTo(printer);
}

void EditorCommands::PrintTo(QPrinter& printer) {
    printer.setDocName(QStringLiteral("Korvel note"));
    // 20 mm on every side and nothing more: the pages are painted here, not by
    // QTextDocument::print, which adds its own 2 cm and a page number.
    printer.setFullPage(false);
    printer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    // Margin, page size and colours are changed on a clone, so the document on screen keeps its
    // layout and undo history.
    std::unique_ptr<QTextDocument> copy(ui_.editor->document()->clone());
    // Paper is white: the screen's light text colour prints black.
    UsePaperColours(*copy, notes_.TypingFormat().foreground().color());
    QPainter painter;
    if (!painter.begin(&printer)) throw Error(ResString(msg::kPrintStartFailed));
    // Makes the layout measure fonts in printer dots. At 1200 dpi a 12 pt font is 200 dots high,
    // at 96 dpi 16; measured for the screen, the text would come out tiny on the page.
    copy->documentLayout()->setPaintDevice(&printer);
    copy->setDocumentMargin(0);
    // The printable area inside the margins, in dots. Its size is enough, because without
    // full-page mode the painter's origin is already at its top left corner.
    const QSizeF page = printer.pageRect(QPrinter::DevicePixel).size();
    copy->setPageSize(page);
    QAbstractTextDocumentLayout::PaintContext context;
    // For text that has no colour of its own and is drawn in the palette's.
    context.palette.setColor(QPalette::Text, Qt::black);
    // Has to follow the page size, which decides where the layout breaks the pages.
    const int pages = copy->pageCount();
    for (int i = 0; i < pages; ++i) {
        // begin() has already opened the first page, so a new one is requested from the second on.
        if (i > 0 && !printer.newPage()) throw Error(ResString(msg::kPrintPageFailed));
        // Without save and restore the shifts would add up from page to page.
        painter.save();
        // The layout stacks its pages in one tall strip. With a page height of 1000, page index 2
        // covers 2000 to 3000, and the shift by -2000 brings it to 0 to 1000.
        const QRectF body(0, i * page.height(), page.width(), page.height());
        painter.translate(0, -body.top());
        // Set after the shift, so the clip is in the strip's coordinates like body. It keeps
        // neighbouring pages off this one.
        painter.setClipRect(body);
        context.clip = body;
        copy->documentLayout()->draw(&painter, context);
        painter.restore();
    }
    painter.end();
}

// ---------------------------------------------------------------- appearance

void EditorCommands::SetBackground(const QColor& colour) {
    ProgramState& state = workspace_.state();
    // Does nothing when the list is too short to have a background entry, as the index below would
    // be out of range.
    if (state.NoteSettingsLines.size() <= setup::kBackground) return;
    const int value = ToColourValue(colour);
    state.NoteSettingsLines[setup::kBackground] = QString::number(value);
    workspace_.session().WriteSettingsLines();
    notes_.ApplyBackground(value);
}

void EditorCommands::OpenNoteSettings() {
    ProgramState& state = workspace_.state();
    if (state.NoteSettingsLines.size() <= setup::kBackground) return;
    // Built on first use and kept as a child of the window; Preset refills it at each opening.
    if (!settingsDialog_) settingsDialog_ = new NoteSettingsDialog(ui_.window);
    // A reference to the live list, not a copy. It may be refilled while the dialog is open, hence
    // the second length check after it.
    QStringList& lines = state.NoteSettingsLines;
    bool ok = false;
    const int size = lines[setup::kFontSize].trimmed().toInt(&ok);
    const int fontColour = lines[setup::kFontColour].trimmed().toInt(&ok);
    // Raised before the dialog opens, so a colour line that is not a number stays as it is.
    if (!ok) throw Error(ResString(msg::kNotAWholeNumber).arg(lines[setup::kFontColour]));
    const int background = lines[setup::kBackground].trimmed().toInt(&ok);
    if (!ok) throw Error(ResString(msg::kNotAWholeNumber).arg(lines[setup::kBackground]));
    settingsDialog_->Preset(size, ToQColor(fontColour), ToQColor(background));
    // A copy, because state.NoteId itself can change while the dialog runs.
    const QString noteId = state.NoteId;
    if (UserDialogs().ExecModal(*settingsDialog_) != QDialog::Accepted) return;
    // The look is for the note the dialog was opened on; the change watch
    // may have put another one (or none) on view meanwhile.
    workspace_.CheckOpenNoteAfterQuestion(noteId, workspace_.session().title());
    if (lines.size() <= setup::kBackground) return;
    lines[setup::kFontSize] = settingsDialog_->fontSizeText();
    lines[setup::kFontColour] = QString::number(ToColourValue(settingsDialog_->fontColour()));
    lines[setup::kBackground] = QString::number(ToColourValue(settingsDialog_->background()));
    notes_.ApplyBaseFont(settingsDialog_->fontSize(), ToColourValue(settingsDialog_->fontColour()));
    notes_.ApplyBackground(ToColourValue(settingsDialog_->background()));
    workspace_.session().WriteSettingsLines();
}

// ---------------------------------------------------------------- word label

void EditorCommands::PickWord() {
    QTextEdit& editor = *ui_.editor;
    const QPoint pointer = workspace_.state().MousePos;
    QTextCursor cursor = editor.cursorForPosition(pointer);
    if (cursor.isNull()) return;
    // cursorForPosition gives the nearest gap between characters. In "ab", a pointer on the right
    // half of "b" gives gap 2, drawn to its right, so the position steps back to 1, the index of
    // "b"; on the left half gap 1 is right as it is. The block start is the limit, or the step
    // would land in the previous paragraph.
    int position = cursor.position();
    // The character under the pointer, not the caret gap nearest to it.
    if (pointer.x() < editor.cursorRect(cursor).x() && position > cursor.block().position()) --position;
    const QTextBlock block = editor.document()->findBlock(position);
    if (!block.isValid()) return;
    const QString line = block.text();
    // A click on an empty line leaves the last word in the label.
    if (!line.isEmpty()) {
        // WordAt takes an index within the line: position 23 in a block that starts at 20 becomes
        // 3.
        const QString word = WordAt(line, position - block.position());
        ui_.wordLabel->setText(word);
        ui_.wordLabel->setToolTip(word);
    }
}

void EditorCommands::CopyWord() { QApplication::clipboard()->setText(ui_.wordLabel->text()); }

// ---------------------------------------------------------------- tables

void EditorCommands::InsertTable() {
    QTextCursor caret = ui_.editor->textCursor();
    // The insertion replaces any selection, so the marker begins at the start of the selection
    // rather than at the caret, which may be at its other end.
    tableAt_ = caret.selectionStart();
    caret.insertText(kTableMarker);
    // Accepting the grid rewrites the session's text lines, not the editor's document, so the
    // marker has to be saved first.
    workspace_.session().FlushIfEditing();
    tableNoteId_ = workspace_.state().NoteId;
    if (!tableDialog_) {
        tableDialog_ = new TableDialog(ui_.window);
        // Set once, with the dialog, and used for later tables too. It therefore reads the offset
        // and note id from members; captured locals would still hold the first call's values.
        tableDialog_->onAccept = [this] {
            // Into the note whose marker was written, never another one the
            // change watch put on view while the grid was open.
            workspace_.CheckOpenNoteAfterQuestion(tableNoteId_, workspace_.session().title());
            const QString table = BuildTableText(tableDialog_->columnWidths(), tableDialog_->cells());
            // The marker reached the file with the save before the grid opened.
            workspace_.session().RewriteTextLines([&](QStringList& lines) {
                if (!InsertTableAtMarker(lines, table, tableDialog_->rowCount())) throw Error(ResString(msg::kTableNoPlace));
            });
            if (!workspace_.selectedNode()) return;
            // The rewrite bypassed the editor, so the note is opened again to show the table.
            // Cursors taken before this point no longer match the text.
            workspace_.OpenSelected();
            // Typing goes on right after the new table, in the note's typing attributes.
            QTextDocument* document = ui_.editor->document();
            // Starting at the marker's old offset passes over tables further up in the note. The
            // new one begins in this block or a later one.
            for (QTextBlock block = document->findBlock(tableAt_); block.isValid(); block = block.next()) {
                if (QTextTable* table = QTextCursor(block).currentTable()) {
                    QTextCursor after(document);
                    // lastPosition() is still inside the last cell; one further is the first
                    // position after the table.
                    after.setPosition(table->lastPosition() + 1);
                    notes_.PlaceCaretForTyping(after);
                    break;
                }
            }
        };
    }
    // With the window's centre at (500, 400) and the dialog's own at (150, 100), its top left
    // corner goes to (350, 300).
    if (ui_.window->isVisible()) tableDialog_->move(ui_.window->geometry().center() - tableDialog_->rect().center());
    if (UserDialogs().ExecModal(*tableDialog_) == QDialog::Accepted) return;
    // Cancelled: the marker goes again and the note is as it was.
    QTextCursor marker = ui_.editor->document()->find(kTableMarker);
    if (!marker.isNull()) marker.removeSelectedText();
}

}  // namespace korvel
