#pragma once
// The message boxes of the desktop (QMessageBox), parented to the active
// window.
#include "platform/dialogs.h"

namespace korvel {

class DesktopDialogs : public Dialogs {
public:
    void Error(const QString& text) override;
    bool Confirm(const QString& text) override;
    void Information(const QString& text) override;
    void Plain(const QString& text) override;
    Answer YesNoCancel(const QString& text) override;
    bool PlainWithCheckBox(const QString& text, const QString& checkBoxText) override;
    int ExecModal(QDialog& dialog) override;
    QString ChooseFolder(const QString& title, const QString& start) override;
};

// Makes them the program's dialogs (once a QApplication exists).
void InstallDesktopDialogs();

}  // namespace korvel
