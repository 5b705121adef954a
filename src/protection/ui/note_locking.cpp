#include "protection/ui/note_locking.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>

#include "app/main_window.h"
#include "workspace/note_session.h"
#include "workspace/workspace.h"
#include "notes/ui/note_editor.h"
#include "notes/note_files.h"
#include "platform/app_dir.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "protection/note_cipher.h"
#include "protection/note_protection.h"
#include "protection/ui/password_dialogs.h"
#include "base/messages.h"
#include "i18n/ui/window_table.h"

namespace korvel {

NoteLocking::NoteLocking(MainWindow& window) : QObject(&window), window_(window) {
    setObjectName(QStringLiteral("NoteLocking"));
    QAction* n5 = window.ui().protectItem;
    items_ << n5;
    connect(n5, &QAction::triggered, this, [this, n5] { RunCommand([&] { ToggleProtection(*n5); }); });
    connect(&window.timers().relock, &QTimer::timeout, this, [this] { Relock(); });
}

void NoteLocking::AttachEditorMenuItem(QAction& item) {
    items_ << &item;
    connect(&item, &QAction::triggered, this, [this, &item] { RunCommand([&] { ToggleProtection(item); }); });
}

PasswordDialog& NoteLocking::passwordDialog() {
    if (!password_) {
        password_ = new PasswordDialog(&window_);
        password_->check = [this](const QString& p) {
            if (!CheckPassword(p)) {
                ForgetPassword(window_.state().RememberedPassword);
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
        setPassword_ = new SetPasswordDialog(&window_);
        setPassword_->protect = [this](const QString& p) { ProtectNote(p); };
    }
    return *setPassword_;
}

bool NoteLocking::CheckPassword(const QString& password) const {
    const ProgramState& state = window_.state();
    const QStringList& lines = state.NoteSettingsLines;
    return lines.size() > setup::kCheck && CheckVerifier(lines[setup::kCheck], state.NoteId, password);
}

void NoteLocking::becomeUnlocked(const QString& password) { window_.workspace().session().UsePassword(password); }

void NoteLocking::TryRememberedPassword() {
    ProgramState& state = window_.state();
    state.Unlocked = false;
    if (!CheckPassword(state.RememberedPassword)) {
        ForgetPassword(state.RememberedPassword);
        UserDialogs().Plain(ResString(msg::kError));
        return;
    }
    becomeUnlocked(state.RememberedPassword);
}

bool NoteLocking::Unlock() {
    ProgramState& state = window_.state();
    state.Unlocked = false;
    if (!state.RememberedPassword.isEmpty()) TryRememberedPassword();
    if (!state.Unlocked && UserDialogs().ExecModal(passwordDialog()) == PasswordDialog::kVerified) state.Unlocked = true;
    return state.Unlocked;
}

void NoteLocking::ShowProtected(bool on) {
    for (QAction* item : items_) item->setChecked(on);
}

void NoteLocking::ToggleProtection(QAction& item) {
    // The menu flips the check mark by itself; what counts is the note.
    const bool wasChecked = !item.isChecked();
    ShowProtected(wasChecked);
    ProgramState& state = window_.state();
    window_.workspace().session().FlushIfEditing();
    const bool onView = !window_.homeShown() && !state.NoteSettingsLines.isEmpty();
    const bool mainMenu = item.objectName() == QLatin1String("N5");
    if (wasChecked) {
        if (!onView) return;
        const QString question = mainMenu ? ResString(msg::kRemoveProtection) : ResString(msg::kUnprotectNote);
        if (UserDialogs().Confirm(question)) RemoveProtection();
        return;
    }
    if (mainMenu && !onView) return;
    // A note is never sealed twice.
    if (IsProtected(state.NoteSettingsLines)) return;
    UserDialogs().ExecModal(setPasswordDialog());
}

void NoteLocking::ProtectNote(const QString& password) {
    NoteSession& session = window_.workspace().session();
    const bool was = IsProtected(window_.state().NoteSettingsLines);
    session.Protect(password);
    if (!was) ShowProtected(true);
}

void NoteLocking::RemoveProtection() {
    if (!IsProtected(window_.state().NoteSettingsLines)) return;
    window_.workspace().session().Unprotect();
    ShowProtected(false);
}

void NoteLocking::Relock() {
    window_.timers().relock.stop();
    window_.ShowHomePanel();
    window_.wordLabel().clear();
    // The node stays selected, but no longer looks focused.
    window_.treeView().clearFocus();
}

}  // namespace korvel
