#pragma once
// Message boxes and modal dialogs go through this interface, so tests can
// answer them. The program uses one instance, UserDialogs(): the one a test
// installed, else the desktop's (installed at start by the program), else
// none at all: errors go to the log and questions get "Cancel".
#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace korvel {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void Error(const QString& text) = 0;
    // OK and Cancel; true for OK.
    virtual bool Confirm(const QString& text) = 0;
    virtual void Information(const QString& text) = 0;
    virtual void Plain(const QString& text) = 0;
    // Yes, No and Cancel. Where nobody answers: Cancel, which leaves things
    // as they are.
    enum class Answer { Yes, No, Cancel };
    virtual Answer YesNoCancel(const QString& text) {
        (void)text;
        return Answer::Cancel;
    }
    // A plain message with a check box under it ("не показывать больше");
    // true when the user ticked it. Where nobody can tick it, the message
    // alone.
    virtual bool PlainWithCheckBox(const QString& text, const QString& /*checkBoxText*/) {
        Plain(text);
        return false;
    }
    // Runs a dialog modally and returns its result code.
    virtual int ExecModal(QDialog& dialog) = 0;
    // A folder the user picks (the desktop's folder chooser, starting at
    // start); empty when none was chosen. Where nobody answers: none.
    virtual QString ChooseFolder(const QString& title, const QString& start) {
        (void)title;
        (void)start;
        return {};
    }
};

Dialogs& UserDialogs();

// Runs a command the way the program runs every command: an error ends it
// and its own message is shown in an error box; a SilentAbort ends it
// quietly. Returns false when the command did not run to its end.
bool RunCommand(const std::function<void()>& command);
// Installs another implementation (tests); nullptr restores the desktop one.
void SetUserDialogs(Dialogs* dialogs);
// The desktop's message boxes, for every run that has a screen.
void SetDesktopDialogs(Dialogs* dialogs);

}  // namespace korvel
