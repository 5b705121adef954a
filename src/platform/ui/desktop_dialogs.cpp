/*
 * Shows the program's messages and questions as modal boxes. Most go through ShowBox, which blocks
 * in a nested event loop until the box closes and returns the button, which the questions turn
 * into a bool or an Answer. The check box variant builds its own box, since it needs the box's
 * state after closing.
 */
#include "platform/ui/desktop_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>

namespace korvel {

namespace {
// The active window; at start-up, before the window manager has made the
// main window active, the main window all the same, so a box is centred on
// it and stays above it.
QWidget* BoxParent() {
    if (QWidget* active = QApplication::activeWindow()) return active;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && qobject_cast<QMainWindow*>(top)) return top;
    return nullptr;
}

int ShowBox(QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, QStringLiteral("Korvel"), text, buttons, BoxParent());
    return box.exec();
}
}  // namespace

void DesktopDialogs::Error(const QString& text) { ShowBox(QMessageBox::Critical, text, QMessageBox::Ok); }
bool DesktopDialogs::Confirm(const QString& text) {
    // Escape or closing the window counts as Cancel, so only a press of OK gives true.
    return ShowBox(QMessageBox::Question, text, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}
void DesktopDialogs::Information(const QString& text) { ShowBox(QMessageBox::Information, text, QMessageBox::Ok); }
void DesktopDialogs::Plain(const QString& text) { ShowBox(QMessageBox::NoIcon, text, QMessageBox::Ok); }
bool DesktopDialogs::PlainWithCheckBox(const QString& text, const QString& checkBoxText) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Korvel"), text, QMessageBox::Ok, BoxParent());
    // The box owns the check box, so its state must be read before the box goes out of scope.
    auto* check = new QCheckBox(checkBoxText, &box);
    box.setCheckBox(check);
    box.exec();
    return check->isChecked();
}
Dialogs::Answer DesktopDialogs::YesNoCancel(const QString& text) {
    switch (ShowBox(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
        case QMessageBox::Yes: return Answer::Yes;
        case QMessageBox::No: return Answer::No;
        default: return Answer::Cancel;
    }
}
int DesktopDialogs::ExecModal(QDialog& dialog) { return dialog.exec(); }
QString DesktopDialogs::ChooseFolder(const QString& title, const QString& start) {
    // Gives an empty string when the user cancels.
    return QFileDialog::getExistingDirectory(BoxParent(), title, start);
}

void InstallDesktopDialogs() {
    // Static because only its address is handed over, which must stay valid after this returns.
    static DesktopDialogs desktop;
    SetDesktopDialogs(&desktop);
}

}  // namespace korvel
