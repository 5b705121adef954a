#pragma once
// Answers message boxes in tests and records what was shown.
#ifndef KORVEL_WORKSPACE_TEST
#include <QDialog>
#endif
#include <QStringList>
#include <deque>
#include <functional>

#include "platform/dialogs.h"

namespace korvel::test {

class RecordingDialogs : public Dialogs {
public:
    RecordingDialogs() { SetUserDialogs(this); }
    ~RecordingDialogs() override { SetUserDialogs(nullptr); }

    void Error(const QString& text) override {
        shown << "error: " + text;
        if (onError) onError();
    }
    bool Confirm(const QString& text) override {
        shown << "confirm: " + text;
        if (onConfirm) onConfirm();
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void Information(const QString& text) override { shown << "info: " + text; }
    void Plain(const QString& text) override { shown << "plain: " + text; }
    Answer YesNoCancel(const QString& text) override {
        shown << "ask: " + text;
        if (choices.empty()) return Answer::Cancel;
        const Answer answer = choices.front();
        choices.pop_front();
        return answer;
    }
    // Recorded as a plain message; the check box's text goes to checkBoxes
    // and the next of ticks answers it (none: left clear).
    bool PlainWithCheckBox(const QString& text, const QString& checkBoxText) override {
        shown << "plain: " + text;
        checkBoxes << checkBoxText;
        if (onPlain) onPlain();
        if (ticks.empty()) return false;
        const bool ticked = ticks.front();
        ticks.pop_front();
        return ticked;
    }
#ifndef KORVEL_WORKSPACE_TEST
    int ExecModal(QDialog& dialog) override {
        shown << "dialog: " + dialog.windowTitle();
        return onDialog ? onDialog(dialog) : QDialog::Rejected;
    }
#else
    // Without widgets there is no dialog to run.
    int ExecModal(QDialog&) override {
        shown << "dialog";
        return 0;
    }
#endif

    // The next of folders answers a folder chooser (none left: none chosen).
    QString ChooseFolder(const QString& title, const QString&) override {
        shown << "folder: " + title;
        if (folders.empty()) return {};
        const QString folder = folders.front();
        folders.pop_front();
        return folder;
    }

    QStringList shown;
    std::deque<QString> folders;
    std::deque<bool> answers;
    std::deque<Answer> choices;  // for YesNoCancel; Cancel when none is left
    std::function<int(QDialog&)> onDialog;
    std::function<void()> onError;    // runs while the box would be open
    std::function<void()> onConfirm;  // runs while the question would be open
    QStringList checkBoxes;
    std::deque<bool> ticks;
    std::function<void()> onPlain;    // runs while a box with a check box would be open
};

}  // namespace korvel::test
