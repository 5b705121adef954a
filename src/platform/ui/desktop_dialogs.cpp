#include "platform/dialogs.h"

#include "platform/error.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>

namespace korvel {

namespace {
Dialogs*& installed() {
    static Dialogs* dialogs = nullptr;
    return dialogs;
}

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
int DesktopDialogs::ExecModal(QDialog& dialog) { return dialog.exec(); }

Dialogs& UserDialogs() {
    static DesktopDialogs desktop;
    return installed() ? *installed() : desktop;
}

void SetUserDialogs(Dialogs* dialogs) { installed() = dialogs; }

bool RunCommand(const std::function<void()>& command) {
    try {
        command();
        return true;
    } catch (const SilentAbort&) {
    } catch (const Error& e) {
        UserDialogs().Error(e.message());
    } catch (const std::exception& e) {
        UserDialogs().Error(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

}  // namespace korvel
