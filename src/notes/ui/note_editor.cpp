#include "notes/ui/note_editor.h"

#include <QAction>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <utility>
#include <QToolButton>

#include "app/main_window.h"
#include "catalogue/catalogue_model.h"
#include "catalogue/catalogue_store.h"
#include "notes/note_files.h"
#include "notes/rtf_parser.h"
#include "platform/app_dir.h"
#include "platform/atomic_file.h"
#include "platform/code_page.h"
#include "platform/ui/colour_button.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "platform/qt_colour.h"
#include "protection/note_cipher.h"
#include "protection/ui/note_locking.h"
#include "protection/note_protection.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"
#include "base/messages.h"
#include "i18n/ui/window_table.h"

namespace korvel {

namespace {
const QString kEdit = QStringLiteral("EDIT");

template <typename T>
T* Find(MainWindow& window, const char* name) {
    return window.findChild<T*>(QString::fromLatin1(name));
}
}  // namespace

NoteEditor::NoteEditor(MainWindow& window) : QObject(&window), window_(window) {
    QTextEdit& editor = window_.editor();
    editor.installEventFilter(this);
    editor.viewport()->installEventFilter(this);
    editor.viewport()->setPalette(editor.palette());
    connect(&window_.timers().autosave, &QTimer::timeout, this, [this] {
        try {
            autosaveTick();
        } catch (const Error& e) {
            UserDialogs().Error(e.message());
        }
    });
    // Every change of the note counts as an edit, whatever made it (typing,
    // a tool bar command, an insert), so the autosave always writes it.
    connect(editor.document(), &QTextDocument::contentsChange, this, [this] {
        if (!loading_) onContentsChanged();
    });
    connect(&window_.timers().autosaveShown, &QTimer::timeout, this, [this] {
        window_.timers().autosaveShown.stop();
        window_.autosavePanel().hide();
    });
    new NoteLocking(window_, *this);
}

NoteTextMode NoteEditor::mode() const {
    return window_.settings().ReadBool(settings::kSection, QStringLiteral("FRTF"), true) ? NoteTextMode::Rich
                                                                                         : NoteTextMode::Plain;
}

// ---------------------------------------------------------------- opening

void NoteEditor::OpenNote(CatalogueNode* node) {
    ProgramState& state = window_.state();
    state.SearchStart = 0;
    state.NoteOpened = true;
    window_.timers().relock.stop();
    for (const char* name : {"N5", "N15"})
        if (QAction* item = Find<QAction>(window_, name)) item->setChecked(false);
    ShowNotePath();

    if (!state.NoteTextPath.isEmpty()) {
        if (state.isEditing()) SaveNote();
        state.NoteSettingsLines.clear();
    }
    state.NoteId = node->noteId;
    openFailed_ = false;
    const NoteFiles files = NoteFiles::For(state.NoteId);
    window_.SetReminderImage(files.isValid() && QFile::exists(files.reminder));
    state.NoteTextPath = files.text;
    state.NoteSettingsPath = files.settings;

    // A protection or its removal that a crash cut short is finished first.
    if (files.isValid()) FinishPendingProtection(state.NoteId);
    // A malformed NoteId never reaches the file system: the note is missing.
    if (!files.isValid() || !QFile::exists(files.settings)) {
        askToRemoveVanishedNode(node);
        throw SilentAbort();
    }

    const LineList settingsFile = ReadNoteSettingsFile(files.settings);
    settingsEncoding_ = settingsFile.encoding;
    state.NoteSettingsLines = settingsFile.lines;

    QTextEdit& editor = window_.editor();
    const NoteTextMode textMode = mode();
    if (!IsProtected(state.NoteSettingsLines)) {
        // Read into a fresh document first: when the text cannot be read the
        // editor must not keep the previous note's text under this note's paths.
        QByteArray bytes;
        try {
            bytes = ReadNoteTextFile(files.text);
        } catch (...) {
            openFailed_ = true;
            window_.ShowHomePanel();
            throw;
        }
        showLoaded(bytes, textMode);
        window_.ShowEditorPanel();
    } else {
        // Protected: stays hidden until a verified password unlocks it.
        window_.timers().relock.start();
        window_.ShowHomePanel();
        ClearEditor();
        openMode_ = textMode;
        NoteLocking* locking = NoteLocking::Of(window_);
        locking->ShowProtected(true);
        if (locking->Unlock()) {
            ShowText(OpenSealedNoteText(state.NoteId, state.ActivePassword, window_.cipher()));
            window_.ShowEditorPanel();
        }
    }

    const bool rich = textMode == NoteTextMode::Rich;
    for (const char* name : {"sSpeedButton8", "sSpeedButton9", "sSpeedButton11", "sColorSelect1"})
        if (auto* b = Find<QToolButton>(window_, name)) b->setEnabled(rich);
    if (auto* b = Find<QToolButton>(window_, "sSpeedButton4")) b->setEnabled(!rich);
    applyView(!rich);

    try {
        state.NoteFileTime = FileTime(files.text);
    } catch (const Error&) {
    }

    const QTextCharFormat typing = TypingFormat();
    if (rich) {
        // Text that carries no font of its own (an empty paragraph, the one
        // after a table, plain text) is shown and typed in the typing font.
        QScopedValueRollback<bool> loading(loading_, true);
        editor.document()->setDefaultFont(typing.font());
    }
    PlaceCaretForTyping(editor.textCursor());
    if (auto* picker = Find<ColourButton>(window_, "sColorSelect1")) picker->setColour(typing.foreground().color());
}

QTextCharFormat NoteEditor::TypingFormat() const {
    SettingsStore& store = window_.settings();
    QTextCharFormat typing;
    typing.setForeground(ToQColor(store.ReadInteger(settings::kSection, QStringLiteral("NoteColorF"), settings::kFirstRunFontColour)));
    typing.setFontFamilies({store.ReadString(settings::kSection, QStringLiteral("Note_font"), settings::kDefaultFont)});
    typing.setFontPointSize(qMax(1, store.ReadInteger(settings::kSection, QStringLiteral("NoteFSize"), 8)));
    return typing;
}

void NoteEditor::PlaceCaretForTyping(const QTextCursor& cursor) {
    QTextEdit& editor = window_.editor();
    QScopedValueRollback<bool> loading(loading_, true);
    QTextCursor caret = cursor;
    caret.clearSelection();
    const QTextCharFormat typing = TypingFormat();
    if (caret.block().length() <= 1) {
        // Nothing the user could undo (the note was just loaded).
        QTextDocument* document = editor.document();
        const bool undo = document->isUndoRedoEnabled();
        document->setUndoRedoEnabled(false);
        caret.mergeBlockCharFormat(typing);
        document->setUndoRedoEnabled(undo);
    }
    editor.setTextCursor(caret);
    editor.mergeCurrentCharFormat(typing);
}

void NoteEditor::applyView(bool plain) {
    ProgramState& state = window_.state();
    SettingsStore& store = window_.settings();
    SettingsFileDefaults defaults;
    defaults.fontSize = store.ReadInteger(settings::kSection, QStringLiteral("NoteFSize"), 8);
    defaults.fontColour = store.ReadInteger(settings::kSection, QStringLiteral("NoteColorF"), settings::kNoteColorFDefault);
    defaults.background = store.ReadInteger(settings::kSection, QStringLiteral("NoteColor"), settings::kNoteColorDefault);
    const QString repaired = UpgradeSettingsLines(state.NoteSettingsLines, state.NoteId, defaults, [&](const QStringList& lines) {
        CheckInsideDataFolder(state.NoteSettingsPath);
        WriteLineFile(state.NoteSettingsPath, lines, settingsEncoding_);
    });
    if (!repaired.isEmpty()) UserDialogs().Information(repaired);

    const QStringList& lines = state.NoteSettingsLines;
    if (plain) ApplyBaseFont(SettingsInt(lines, setup::kFontSize, defaults.fontSize),
                             SettingsInt(lines, setup::kFontColour, defaults.fontColour));
    ApplyBackground(SettingsInt(lines, setup::kBackground, defaults.background));
    setSlotImages();
    // The keyboard stays where it was (the tree, after a click on a node):
    // the note gets it by a click into it, Tab or Enter.
}

void NoteEditor::ApplyBaseFont(int size, int colourValue) {
    QTextEdit& editor = window_.editor();
    QFont font = editor.document()->defaultFont();
    font.setPointSize(qBound(1, size, 1000));
    editor.document()->setDefaultFont(font);
    QPalette palette = editor.palette();
    palette.setColor(QPalette::Text, ToQColor(colourValue));
    editor.setPalette(palette);
}

void NoteEditor::ApplyBackground(int colourValue) {
    QTextEdit& editor = window_.editor();
    QPalette palette = editor.palette();
    palette.setColor(QPalette::Base, ToQColor(colourValue));
    editor.setPalette(palette);
    if (auto* picker = Find<ColourButton>(window_, "sColorSelect2")) picker->setColour(ToQColor(colourValue));
}

void NoteEditor::setSlotImages() {
    const QStringList& lines = window_.state().NoteSettingsLines;
    for (int slot = 1; slot <= 3; ++slot) {
        auto* button = FindControlAs<QToolButton>(window_, QStringLiteral("sSpeedButton%1").arg(4 + slot));
        if (!button) continue;
        const int line = setup::kBackground + slot;
        const bool used = line < lines.size() && lines[line] != QLatin1String("0");
        button->setIcon(QIcon(used ? QStringLiteral(":/icons/tools/picture-used.png") : QStringLiteral(":/icons/tools/picture.png")));
        button->setProperty("image", used ? 1 : 0);
    }
}

void NoteEditor::askToRemoveVanishedNode(CatalogueNode* node) {
    // Nothing of the previous note may stay on view under the missing note's
    // paths: a later save would write it into the wrong place.
    window_.ShowHomePanel();
    ClearEditor();
    window_.state().EditorMode.clear();
    if (!UserDialogs().Confirm(ResString(msg::kNoteFileMissing))) return;
    // Not inside the selection change that opened the note: the node goes
    // once it is over, and the catalogue is written then.
    window_.RemoveNodeLater(node);
}

void NoteEditor::ShowNotePath() {
    QStringList names;
    for (const CatalogueNode* n = window_.selectedNode(); n && n->parent; n = n->parent) names.prepend(n->caption);
    window_.SetStatusPath(names.join(QStringLiteral(" / ")));
}

// ---------------------------------------------------------------- saving

QByteArray NoteEditor::ClearTextBytes() const {
    return SaveNoteText(*window_.editor().document(), openMode_, plainEncoding_);
}

void NoteEditor::ShowText(const QByteArray& bytes) { showLoaded(bytes, mode()); }

void NoteEditor::showLoaded(const QByteArray& bytes, NoteTextMode textMode) {
    QScopedValueRollback<bool> loading(loading_, true);
    LoadNoteText(bytes, textMode, window_.editor().document(), &plainEncoding_);
    window_.editor().document()->setModified(false);
    openMode_ = textMode;
    rtfSourceShown_ = textMode == NoteTextMode::Plain && LooksLikeRtf(bytes);
    rtfSourceEditAgreed_ = false;
}

void NoteEditor::FollowTextMode() {
    ProgramState& state = window_.state();
    if (state.NoteTextPath.isEmpty() || openMode_ == mode()) return;
    // Written as it was read; only then is it read in the new mode.
    if (state.isEditing()) SaveNote();
    window_.timers().autosave.stop();
    CatalogueNode* node = window_.selectedNode();
    // A protected note still locked is read in the new mode once unlocked.
    if (window_.homeShown() || !node || node->noteId != state.NoteId) {
        openMode_ = mode();
        return;
    }
    state.EditorMode.clear();
    OpenNote(node);
}

void NoteEditor::RecordNoteFileTime() {
    try {
        window_.state().NoteFileTime = FileTime(window_.state().NoteTextPath);
    } catch (const Error&) {
    }
}

void NoteEditor::ClearEditor() {
    QScopedValueRollback<bool> loading(loading_, true);
    window_.editor().clear();
    window_.editor().document()->setModified(false);
    rtfSourceShown_ = false;
}

bool NoteEditor::failedToOpen(const CatalogueNode* node) const {
    return openFailed_ && node && node->noteId == window_.state().NoteId;
}

QByteArray NoteEditor::NoteFileBytes() const {
    const ProgramState& state = window_.state();
    const QByteArray bytes = ClearTextBytes();
    if (!IsProtected(state.NoteSettingsLines)) return bytes;
    NoteCipher* cipher = &window_.cipher();
    // Without the note's password the sealed text on disk stays as it is.
    if (state.ActivePassword.isEmpty())
        throw Error(ResString(msg::kNoteNeedsPassword));
    return EncodeLines({cipher->EncryptText(CodePage::ansi().decode(bytes), state.ActivePassword)});
}

void NoteEditor::SaveNote() {
    ProgramState& state = window_.state();
    state.EditorMode = QStringLiteral("SAVING");
    auto finish = [&] {
        state.EditorMode.clear();
        try {
            state.NoteFileTime = FileTime(state.NoteTextPath);
        } catch (const Error&) {
        }
    };
    try {
        if (state.NoteTextPath.isEmpty() || state.NoteSettingsLines.isEmpty())
            throw Error(ResString(msg::kNoNoteOpen));
        // A note folder that is a link out of the data folder is not written through.
        CheckInsideDataFolder(state.NoteTextPath);
        CheckInsideDataFolder(state.NoteSettingsPath);
        const QByteArray bytes = NoteFileBytes();
        CheckNoteTextSize(state.NoteTextPath, bytes);
        WriteFileAtomically(state.NoteTextPath, bytes);
        WriteLineFile(state.NoteSettingsPath, state.NoteSettingsLines, settingsEncoding_);
    } catch (...) {
        finish();
        // Not written: the text is still unsaved, so the next save, the next
        // note switch and the exit try again instead of dropping it.
        state.EditorMode = kEdit;
        throw;
    }
    finish();
    // Saved: the next typing is a step of its own for undo.
    window_.editor().document()->setModified(false);
    emit noteSaved(state.NoteId);
}

void NoteEditor::WriteSettingsLines() {
    const ProgramState& state = window_.state();
    if (state.NoteSettingsPath.isEmpty() || state.NoteSettingsLines.isEmpty()) return;
    CheckInsideDataFolder(state.NoteSettingsPath);
    WriteLineFile(state.NoteSettingsPath, state.NoteSettingsLines, settingsEncoding_);
}

void NoteEditor::autosaveTick() {
    window_.timers().autosave.stop();
    // Typing before the tick and typing after it are undone one at a time.
    window_.editor().document()->setModified(false);
    window_.autosavePanel().show();
    window_.timers().autosaveShown.start();
    ProgramState& state = window_.state();
    // A failed save keeps the mode (SaveNote leaves it "EDIT").
    if (state.isEditing()) SaveNote();
    state.EditorMode.clear();
}

// ---------------------------------------------------------------- editor events

void NoteEditor::onContentsChanged() {
    if (!rtfSourceShown_ || rtfSourceEditAgreed_) return markEditing();
    // Asked once the edit is over: the document is still changing here.
    if (std::exchange(rtfSourceAskPending_, true)) return;
    QTimer::singleShot(0, this, [this, noteId = window_.state().NoteId] {
        rtfSourceAskPending_ = false;
        if (noteId != window_.state().NoteId || !rtfSourceShown_) return;
        RunCommand([this] { askToEditRtfSource(); });
    });
}

void NoteEditor::askToEditRtfSource() {
    if (UserDialogs().Confirm(ResString(msg::kRtfSourceEditLosesFormatting))) {
        rtfSourceEditAgreed_ = true;
        markEditing();
        return;
    }
    // Declined: the note shows its file again, untouched.
    showLoaded(ReadNoteTextFile(window_.state().NoteTextPath), NoteTextMode::Plain);
    PlaceCaretForTyping(window_.editor().textCursor());
}

void NoteEditor::markEditing() {
    window_.state().EditorMode = kEdit;
    QTimer& lock = window_.timers().relock;
    if (lock.isActive()) lock.start();  // the full interval counts again
    QTimer& autosave = window_.timers().autosave;
    if (!autosave.isActive()) autosave.start();
}

bool NoteEditor::eventFilter(QObject* watched, QEvent* event) {
    QTextEdit& editor = window_.editor();
    if (watched == &editor && event->type() == QEvent::PaletteChange) {
        // A style sheet (the dark look) paints the viewport and the text from
        // the viewport's own palette: the note's colours must reach it.
        editor.viewport()->setPalette(editor.palette());
    } else if (watched == editor.viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            window_.state().MousePos = static_cast<QMouseEvent*>(event)->position().toPoint();
            // An RTF note shown as its source is an edit only when it changes.
            if (!rtfSourceShown_ || rtfSourceEditAgreed_) markEditing();
            emit editorClicked();
        } else if (event->type() == QEvent::MouseMove) {
            QTimer& lock = window_.timers().relock;
            if (lock.isActive()) lock.start();
            window_.state().MousePos = static_cast<QMouseEvent*>(event)->position().toPoint();
        }
    } else if (watched == &editor && event->type() == QEvent::KeyPress) {
        if (!rtfSourceShown_ || rtfSourceEditAgreed_) markEditing();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace korvel
