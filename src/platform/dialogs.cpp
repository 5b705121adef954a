/*
 * Chooses who shows messages and questions, and runs commands with their exceptions turned into
 * messages. UserDialogs() prefers the object from SetUserDialogs(), then the one from
 * SetDesktopDialogs(), then a static logger. Both set pointers are borrowed, so the objects must
 * outlive their use, and setting nullptr brings the next choice back.
 */
#include "platform/dialogs.h"

#include <QDebug>

#include "platform/error.h"

namespace korvel {

namespace {
Dialogs*& installed() {
    static Dialogs* dialogs = nullptr;
    return dialogs;
}

Dialogs*& desktop() {
    static Dialogs* dialogs = nullptr;
    return dialogs;
}

// Without a screen nobody answers: messages go to the log, questions are
// declined, so nothing is done that the user did not agree to.
class LoggedDialogs : public Dialogs {
public:
    void Error(const QString& text) override { qWarning().noquote() << text; }
    bool Confirm(const QString& text) override {
        qWarning().noquote() << text;
        return false;
    }
    void Information(const QString& text) override { qInfo().noquote() << text; }
    void Plain(const QString& text) override { qInfo().noquote() << text; }
    Answer YesNoCancel(const QString& text) override {
        qWarning().noquote() << text;
        return Answer::Cancel;
    }
    // 0 is QDialog::Rejected, so callers see a cancelled dialog.
    int ExecModal(QDialog&) override { return 0; }
};
}  // namespace

Dialogs& UserDialogs() {
    static LoggedDialogs logged;
    if (installed()) return *installed();
    return desktop() ? *desktop() : logged;
}

void SetUserDialogs(Dialogs* dialogs) { installed() = dialogs; }

void SetDesktopDialogs(Dialogs* dialogs) { desktop() = dialogs; }

// A SilentAbort gives false without a message. An Error is shown through message(), other standard
// exceptions through what(); anything else passes on to the caller.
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
