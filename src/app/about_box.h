#pragma once
// The about box (TForm5).
#include <QDialog>

namespace korvel {

class SettingsStore;

class AboutBox : public QDialog {
    Q_OBJECT
public:
    AboutBox(SettingsStore& store, QWidget* parent = nullptr);
};

}  // namespace korvel
