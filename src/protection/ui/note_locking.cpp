/*
 * Connects the menu items, the password dialogs and the relock timer to the open note, whose state
 * lives in the workspace. To open a protected note, Unlock tries the remembered password and then
 * the dialog; either way CheckPassword tests it against the note's settings lines and a match is
 * handed to the session. Protecting, unprotecting and strengthening are passed to the session too.
 * A different note may be open once a modal question is answered, so NoteId and title are copied
 * before it and checked after it.
 */
#include "protection/ui/note_locking.h"
#include "notes/note_conflict.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>

#include "workspace/note_panels.h"
#include "workspace/workspace.h"
#include "workspace/note_session.h"
#include "workspace/workspace.h"
#include "notes/note_files.h"
#include "platform/app_dir.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "protection/note_cipher.h"
#include "protection/note_seal.h"
#include "protection/strong_seal.h"
#include "notes/note_protection.h"
#include "protection/ui/password_dialogs.h"
#include "base/messages.h"
#include "i18n/ui/window_table.h"
#include "settings/settings_keys.h"

namespace korvel {

// protectItem must be set, because it joins items_, whose entries ShowProtected dereferences;
// strengthenItem may be null and is then left unconnected.
NoteLocking::NoteLocking(Workspace& workspace, NotePanels& panels, const Controls& controls, QObject* parent)
    : QObject(parent), workspace_(workspace), panels_(panels), ui_(controls) {
    setObjectName(QStringLiteral("NoteLocking"));
    QAction* n5 = ui_.protectItem;
    items_ << n5;
    connect(n5, &QAction::triggered, this, [this, n5] { RunCommand([&] { ToggleProtection(*n5); }); });
    connect(&workspace_.timers().relock, &QTimer::timeout, this, [this] { Relock(); });
    if (ui_.strengthenItem)
        connect(ui_.strengthenItem, &QAction::triggered, this, [this] { RunCommand([this] { StrengthenProtection(); }); });
}

void NoteLocking::AttachEditorMenuItem(QAction& item) {
    items_ << &item;
    connect(&item, &QAction::triggered, this, [this, &item] { RunCommand([&] { ToggleProtection(item); }); });
}

PasswordDialog& NoteLocking::passwordDialog() {
    if (!password_) {
        password_ = new PasswordDialog(ui_.window);
        password_->check = [this](const QString& p) {
            if (!CheckPassword(p)) {
                ForgetPassword(workspace_.state().RememberedPassword);
                return false;
            }
            becomeUnlocked(p);
            return true;
        };
    }
    return *password_;
}

SetPasswordDialog& NoteLocking::setPasswordDialog() {
    if (!setPassword_) {
        setPassword_ = new SetPasswordDialog(ui_.window);
        setPassword_->protect = [this](const QString& p) {
            // The password is for the note the dialog was opened on: while it
            // was open the change watch may have put another note on view.
            if (workspace_.state().NoteId != protecting_.first) {
                // Rejecting first closes the dialog even when the check below throws. The check
                // gives back no result, so an exception from it is what keeps ProtectNote from
                // running on the other note.
                setPassword_->reject();
                workspace_.CheckOpenNoteAfterQuestion(protecting_.first, protecting_.second);
            }
            ProtectNote(p);
        };
    }
    return *setPassword_;
}

bool NoteLocking::CheckPassword(const QString& password) const {
    const ProgramState& state = workspace_.state();
    const QStringList& lines = state.NoteSettingsLines;
    return lines.size() > setup::kCheck && NoteVerifierOpens(state.NoteId, lines, password);
}

void NoteLocking::becomeUnlocked(const QString& password) { workspace_.session().UsePassword(password); }

// A remembered password that fits note A but not note B is dropped when B is opened, and Unlock
// then goes on to the dialog. Unlocked is not set to true here on success: Unlock relies on
// UsePassword for that.
void NoteLocking::TryRememberedPassword() {
    ProgramState& state = workspace_.state();
    state.Unlocked = false;
    if (!CheckPassword(state.RememberedPassword)) {
        ForgetPassword(state.RememberedPassword);
        UserDialogs().Plain(ResString(msg::kError));
        return;
    }
    becomeUnlocked(state.RememberedPassword);
}

bool NoteLocking::Unlock() {
    ProgramState& state = workspace_.state();
    state.Unlocked = false;
    if (!state.RememberedPassword.isEmpty()) TryRememberedPassword();
    // By the time kVerified comes back, the dialog's callback has already passed the password to
    // the session. Cancel leaves the flag false.
    if (!state.Unlocked && UserDialogs().ExecModal(passwordDialog()) == PasswordDialog::kVerified) state.Unlocked = true;
    return state.Unlocked;
}

void NoteLocking::ShowProtected(bool on) {
    for (QAction* item : items_) item->setChecked(on);
}

void NoteLocking::ToggleProtection(QAction& item) {
    // The menu flips the check mark by itself; what counts is the note.
    const bool wasChecked = !item.isChecked();
    // Puts the mark back until the note has really changed. On a protected note the click has just
    // unchecked the item, so wasChecked is true and the mark returns; answering no then leaves it
    // right. RemoveProtection and ProtectNote set the new mark themselves.
    ShowProtected(wasChecked);
    ProgramState& state = workspace_.state();
    workspace_.session().FlushIfEditing();
    const bool onView = !panels_.homeShown() && !state.NoteSettingsLines.isEmpty();
    const bool mainMenu = item.objectName() == QLatin1String("N5");
    // Only the NoteId outlives the question below.
    const QString noteId = state.NoteId, title = workspace_.session().title();
    if (wasChecked) {
        if (!onView) return;
        const QString question = mainMenu ? ResString(msg::kRemoveProtection) : ResString(msg::kUnprotectNote);
        if (!UserDialogs().Confirm(question)) return;
        workspace_.CheckOpenNoteAfterQuestion(noteId, title);
        RemoveProtection();
        return;
    }
    if (mainMenu && !onView) return;
    // A note is never sealed twice.
    if (IsProtected(state.NoteSettingsLines)) return;
    // The dialog's protect callback compares the open note with this pair, so it must be stored
    // before the dialog runs.
    protecting_ = {noteId, title};
    UserDialogs().ExecModal(setPasswordDialog());
}

// The form follows the setting as it stands at this moment. If Protect throws, the marks stay as
// they were and the exception travels back to the dialog's Confirm.
void NoteLocking::ProtectNote(const QString& password) {
    NoteSession& session = workspace_.session();
    const bool was = IsProtected(workspace_.state().NoteSettingsLines);
    const bool strong = settings::Read(workspace_.settings(), settings::kStrongProtection);
    session.Protect(password, strong ? SealForm::Strong : SealForm::Compatible);
    if (!was) ShowProtected(true);
}

// Marks and timer change after Unprotect has returned: if it throws, the items stay checked and
// the relock timer is not stopped.
void NoteLocking::RemoveProtection() {
    if (!IsProtected(workspace_.state().NoteSettingsLines)) return;
    workspace_.session().Unprotect();
    ShowProtected(false);
    // An unprotected note is never hidden for being idle.
    workspace_.timers().relock.stop();
}

void NoteLocking::StrengthenProtection() {
    ProgramState& state = workspace_.state();
    // Only the protected note on view, opened with its password.
    if (panels_.homeShown() || !IsProtected(state.NoteSettingsLines) || state.ActivePassword.isEmpty()) return;
    if (SealFormOf(state.NoteSettingsLines.value(setup::kCheck)) == SealForm::Strong) {
        UserDialogs().Plain(ResString(msg::kAlreadyStrong));
        return;
    }
    const QString noteId = state.NoteId, title = workspace_.session().title();
    if (!UserDialogs().Confirm(ResString(msg::kStrengthenAsk))) return;
    workspace_.CheckOpenNoteAfterQuestion(noteId, title);
    workspace_.session().FlushIfEditing();
    workspace_.session().Strengthen();
    UserDialogs().Plain(ResString(msg::kStrengthened));
}

void NoteLocking::Relock() {
    workspace_.timers().relock.stop();
    panels_.ShowHomePanel();
    ui_.wordLabel->clear();
    // The node stays selected, but no longer looks focused.
    ui_.tree->clearFocus();
    // With this setting off the relock ends here: the note is out of sight, but the passwords and
    // derived keys are not wiped.
    if (!settings::Read(workspace_.settings(), settings::kAskPasswordAfterRelock)) return;
    // The note asks for its password again. The password in use goes too,
    // unless an edit still waits to be written (sealed) with it: search then
    // no longer opens the note either.
    ProgramState& state = workspace_.state();
    ForgetPassword(state.RememberedPassword);
    state.Unlocked = false;
    // Has to run before isEditing is tested: a flush that ends the edit lets ActivePassword be
    // dropped, one that fails to leaves it in place.
    RunCommand([this] { workspace_.session().FlushIfEditing(); });
    if (!state.isEditing()) ForgetPassword(state.ActivePassword);
    ForgetStrongKeys();
}

}  // namespace korvel
