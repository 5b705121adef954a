#pragma once
// What the menu item Y2 opens: the endpoint's hint about the new version,
// as plain text, and the link to the maker's site where it is downloaded.
#include <QDialog>

class QLabel;
class QPlainTextEdit;

namespace korvel {

class UpdateNotice : public QDialog {
    Q_OBJECT
public:
    // title: the menu item's text; hint: empty when none arrived.
    UpdateNotice(const QString& title, const QString& hint, const QString& site, QWidget* parent = nullptr);

    QPlainTextEdit& hintView() { return *hint_; }
    QLabel& link() { return *link_; }

private:
    QPlainTextEdit* hint_ = nullptr;
    QLabel* link_ = nullptr;
};

}  // namespace korvel
