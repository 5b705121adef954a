#pragma once
// Locking and unlocking notes in the main window: the password asked when a
// protected note opens (the remembered one first, then TForm3), the two
// "Зашифровать" items (N5 in the main menu, N15 in the editor's menu) that
// protect a note (TForm4) or remove its protection, and the relock after
// inactivity (locktimer).
#include <QList>
#include <QObject>
#include <QString>
#include <utility>

class QAction;
class QLabel;
class QWidget;

namespace korvel {

class NotePanels;
class PasswordDialog;
class SetPasswordDialog;
class Workspace;

class NoteLocking : public QObject {
    Q_OBJECT
public:
    struct Controls {
        QWidget* window = nullptr;      // the dialogs' parent
        QAction* protectItem = nullptr; // N5
        QLabel* wordLabel = nullptr;    // emptied by a relock
        QWidget* tree = nullptr;        // loses the focus at a relock
        QAction* strengthenItem = nullptr;  // Strengthen1
    };
    NoteLocking(Workspace& workspace, NotePanels& panels, const Controls& controls, QObject* parent);

    // True when the password opens the open note: its verifier (settings
    // line 1) opens to its NoteId.
    bool CheckPassword(const QString& password) const;
    // The remembered password on the note being opened; a failure says
    // "Ошибка!" and forgets it. Sets Unlocked.
    void TryRememberedPassword();
    // For OpenNote of a protected note: the remembered password, then the
    // dialog. True when the note may be shown (ActivePassword set).
    bool Unlock();
    // Seals the open, unprotected note under a new password.
    void ProtectNote(const QString& password);
    // Writes the open protected note in the clear again.
    void RemoveProtection();
    // "Усилить защиту": re-seals the open protected note in the strong form.
    void StrengthenProtection();
    // The "Зашифровать" command of N5 (main menu) or N15 (editor menu).
    void ToggleProtection(QAction& item);
    // The relock tick: the note goes out of sight until it is opened again.
    void Relock();
    // Sets the check marks of N5 and N15.
    void ShowProtected(bool on);
    // N15 lives in the editor's menu, made after this controller.
    void AttachEditorMenuItem(QAction& item);

    PasswordDialog& passwordDialog();
    SetPasswordDialog& setPasswordDialog();

private:
    void becomeUnlocked(const QString& password);

    Workspace& workspace_;
    NotePanels& panels_;
    Controls ui_;
    QList<QAction*> items_;  // "Зашифровать" in the main menu and the editor's menu
    PasswordDialog* password_ = nullptr;
    SetPasswordDialog* setPassword_ = nullptr;
    // The note (NoteId, title) the new password's dialog was opened on.
    std::pair<QString, QString> protecting_;
};

}  // namespace korvel
