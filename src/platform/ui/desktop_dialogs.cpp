#include "platform/ui/desktop_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>

namespace korvel {

namespace {
int ShowBox(QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, QStringLiteral("Korvel"), text, buttons, QApplication::activeWindow());
    return box.exec();
}
}  // namespace

void DesktopDialogs::Error(const QString& text) { ShowBox(QMessageBox::Critical, text, QMessageBox::Ok); }
bool DesktopDialogs::Confirm(const QString& text) {
    return ShowBox(QMessageBox::Question, text, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}
void DesktopDialogs::Information(const QString& text) { ShowBox(QMessageBox::Information, text, QMessageBox::Ok); }
void DesktopDialogs::Plain(const QString& text) { ShowBox(QMessageBox::NoIcon, text, QMessageBox::Ok); }
Dialogs::Answer DesktopDialogs::YesNoCancel(const QString& text) {
    switch (ShowBox(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
        case QMessageBox::Yes: return Answer::Yes;
        case QMessageBox::No: return Answer::No;
        default: return Answer::Cancel;
    }
}
int DesktopDialogs::ExecModal(QDialog& dialog) { return dialog.exec(); }

void InstallDesktopDialogs() {
    static DesktopDialogs desktop;
    SetDesktopDialogs(&desktop);
}

}  // namespace korvel
