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

#include "catalogue/catalogue_model.h"
#include "catalogue/catalogue_store.h"
#include "notes/note_files.h"
#include "workspace/note_session.h"
#include "workspace/workspace.h"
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
#include "notes/note_protection.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"
#include "base/messages.h"
#include "i18n/ui/window_table.h"

namespace korvel {

namespace {

}  // namespace

NoteEditor::NoteEditor(Workspace& workspace, NotePanels& panels, NoteLocking& locking, const Controls& controls,
                       QObject* parent)
    : QObject(parent), workspace_(workspace), panels_(panels), session_(workspace.session()), locking_(locking), ui_(controls) {
    workspace_.SetNoteOpener(this);
    // A reload by the change watch may have moved the open note's node.
    connect(&workspace_, &Workspace::openNodeKept, this, &NoteEditor::ShowNotePath);
    QTextEdit& editor = *ui_.editor;
    editor.installEventFilter(this);
    editor.viewport()->installEventFilter(this);
    editor.viewport()->setPalette(editor.palette());
    connect(&workspace_.timers().autosave, &QTimer::timeout, this, [this] {
        try {
            ui_.autosavePanel->show();
            workspace_.timers().autosaveShown.start();
            session_.AutosaveTick();
        } catch (const Error& e) {
            UserDialogs().Error(e.message());
        }
    });
    connect(&session_, &NoteSession::saved, this, &NoteEditor::noteSaved);
    connect(&session_, &NoteSession::textReloaded, this, [this] { PlaceCaretForTyping(ui_.editor->textCursor()); });
    connect(&workspace_.timers().autosaveShown, &QTimer::timeout, this, [this] {
        workspace_.timers().autosaveShown.stop();
        ui_.autosavePanel->hide();
    });
}


// ---------------------------------------------------------------- opening

void NoteEditor::OpenNote(CatalogueNode& target) {
    CatalogueNode* node = &target;
    ProgramState& state = workspace_.state();
    state.SearchStart = 0;
    locking_.ShowProtected(false);
    ShowNotePath();

    const NoteSession::Kind kind = session_.Begin(node->noteId);
    const NoteFiles files = NoteFiles::For(state.NoteId);
    panels_.SetReminderImage(files.isValid() && QFile::exists(files.reminder));
    if (kind == NoteSession::Kind::Missing) {
        askToRemoveVanishedNode(node);
        throw SilentAbort();
    }

    QTextEdit& editor = *ui_.editor;
    const NoteTextMode textMode = session_.mode();
    if (kind == NoteSession::Kind::Clear) {
        try {
            session_.ReadClearText();
        } catch (...) {
            panels_.ShowHomePanel();
            throw;
        }
        panels_.ShowEditorPanel();
    } else {
        workspace_.timers().relock.start();
        panels_.ShowHomePanel();
        locking_.ShowProtected(true);
        const QString opening = state.NoteId;
        const bool unlocked = locking_.Unlock();
        // While the password was asked, the change watch may have opened
        // another note in this one's place: that one is on view now.
        if (state.NoteId != opening) throw SilentAbort();
        if (unlocked) {
            session_.ShowText(OpenSealedNoteText(state.NoteId, state.ActivePassword, workspace_.cipher()));
            panels_.ShowEditorPanel();
        }
    }

    const bool rich = textMode == NoteTextMode::Rich;
    const Controls& ui = ui_;
    for (QWidget* b : std::initializer_list<QWidget*>{ui.bold, ui.font, ui.underline, ui.fontColour}) b->setEnabled(rich);
    ui.noteSettings->setEnabled(!rich);
    applyView(!rich);

    session_.RecordFileTime();

    const QTextCharFormat typing = TypingFormat();
    if (rich) {
        // Text that carries no font of its own (an empty paragraph, the one
        // after a table, plain text) is shown and typed in the typing font.
        NoteSession::Quiet quiet(session_);
        editor.document()->setDefaultFont(typing.font());
    }
    PlaceCaretForTyping(editor.textCursor());
    ui_.fontColour->setColour(typing.foreground().color());
}

QTextCharFormat NoteEditor::TypingFormat() const {
    SettingsStore& store = workspace_.settings();
    QTextCharFormat typing;
    typing.setForeground(ToQColor(settings::Read(store, settings::kNoteTextColourShown)));
    typing.setFontFamilies({settings::Read(store, settings::kNoteFont)});
    typing.setFontPointSize(qMax(1, settings::Read(store, settings::kNoteFontSize)));
    return typing;
}

void NoteEditor::PlaceCaretForTyping(const QTextCursor& cursor) {
    QTextEdit& editor = *ui_.editor;
    NoteSession::Quiet quiet(session_);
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
    ProgramState& state = workspace_.state();
    SettingsStore& store = workspace_.settings();
    SettingsFileDefaults defaults;
    defaults.fontSize = settings::Read(store, settings::kNoteFontSize);
    defaults.fontColour = settings::Read(store, settings::kNoteTextColour);
    defaults.background = settings::Read(store, settings::kNoteBackColour);
    const QString repaired = UpgradeSettingsLines(state.NoteSettingsLines, state.NoteId, defaults,
                                                  [&](const QStringList& lines) { session_.WriteSettingsLines(lines); });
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
    QTextEdit& editor = *ui_.editor;
    QFont font = editor.document()->defaultFont();
    font.setPointSize(qBound(1, size, 1000));
    editor.document()->setDefaultFont(font);
    QPalette palette = editor.palette();
    palette.setColor(QPalette::Text, ToQColor(colourValue));
    editor.setPalette(palette);
}

void NoteEditor::ApplyBackground(int colourValue) {
    QTextEdit& editor = *ui_.editor;
    QPalette palette = editor.palette();
    palette.setColor(QPalette::Base, ToQColor(colourValue));
    editor.setPalette(palette);
    ui_.background->setColour(ToQColor(colourValue));
}

void NoteEditor::setSlotImages() {
    const QStringList& lines = workspace_.state().NoteSettingsLines;
    for (int slot = 1; slot <= 3; ++slot) {
        QToolButton* button = ui_.pictureSlots.at(size_t(slot - 1));
        const int line = setup::kBackground + slot;
        const bool used = line < lines.size() && lines[line] != QLatin1String("0");
        button->setIcon(QIcon(used ? QStringLiteral(":/icons/tools/picture-used.png") : QStringLiteral(":/icons/tools/picture.png")));
        button->setProperty("image", used ? 1 : 0);
    }
}

void NoteEditor::askToRemoveVanishedNode(CatalogueNode* node) {
    // Nothing of the previous note may stay on view under the missing note's
    // paths: a later save would write it into the wrong place.
    panels_.ShowHomePanel();
    // Only the NoteId outlives the question (a merge meanwhile rebuilds
    // every node).
    const QString noteId = node->noteId;
    if (!UserDialogs().Confirm(ResString(msg::kNoteFileMissing))) return;
    // Not inside the selection change that opened the note: the node goes
    // once it is over, and the catalogue is written then.
    workspace_.RemoveMissingNoteLater(noteId);
}

void NoteEditor::ShowNotePath() {
    QStringList names;
    for (const CatalogueNode* n = workspace_.selectedNode(); n && n->parent; n = n->parent) names.prepend(n->caption);
    const QString path = names.join(QStringLiteral(" / "));
    session_.SetTitle(path);
    panels_.SetStatusPath(path);
}

// ---------------------------------------------------------------- saving

void NoteEditor::FollowTextMode() {
    CatalogueNode* node = workspace_.selectedNode();
    const bool onView = !panels_.homeShown() && node && node->noteId == workspace_.state().NoteId;
    if (session_.FollowTextMode(onView) && node) OpenNote(*node);
}

// ---------------------------------------------------------------- editor events

void NoteEditor::restartRelock() {
    // Activity gives a protected note its full time on view again.
    QTimer& lock = workspace_.timers().relock;
    if (lock.isActive()) lock.start();
}

bool NoteEditor::eventFilter(QObject* watched, QEvent* event) {
    QTextEdit& editor = *ui_.editor;
    if (watched == &editor && event->type() == QEvent::PaletteChange) {
        // A style sheet (the dark look) paints the viewport and the text from
        // the viewport's own palette: the note's colours must reach it.
        editor.viewport()->setPalette(editor.palette());
    } else if (watched == editor.viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            workspace_.state().MousePos = static_cast<QMouseEvent*>(event)->position().toPoint();
            // An RTF note shown as its source is an edit only when it changes;
            // a click is activity all the same.
            if (session_.editsOnInput()) session_.MarkEdited();
            restartRelock();
            emit editorClicked();
        } else if (event->type() == QEvent::MouseMove) {
            restartRelock();
            workspace_.state().MousePos = static_cast<QMouseEvent*>(event)->position().toPoint();
        }
    } else if (watched == &editor && event->type() == QEvent::KeyPress) {
        if (session_.editsOnInput()) session_.MarkEdited();
        restartRelock();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace korvel
