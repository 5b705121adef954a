#pragma once
// The two password dialogs of protected notes: TForm3 asks for the password
// of the note being opened, TForm4 sets a new one.
#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace korvel {

// "Ввод пароля". OK checks the typed password with `check`; a match closes
// the dialog with kVerified, a failure says "Ошибка!" and keeps it open.
class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kVerified = 777;

    explicit PasswordDialog(QWidget* parent = nullptr);

    // Returns true when the password opens the note (and takes it then).
    std::function<bool(const QString& password)> check;

    QLineEdit& field() { return *field_; }
    QPushButton& okButton() { return *ok_; }
    // The OK button's command (also Enter in the field).
    void Confirm();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* field_ = nullptr;
    QPushButton* ok_ = nullptr;
};

// "Зашифровать". OK is enabled while both fields hold the same non-empty
// password; it runs `protect`, which throws Error to keep the dialog open.
class SetPasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit SetPasswordDialog(QWidget* parent = nullptr);

    std::function<void(const QString& password)> protect;

    QLineEdit& first() { return *first_; }
    QLineEdit& second() { return *second_; }
    QPushButton& okButton() { return *ok_; }
    void Confirm();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateOk();

    QLineEdit* first_ = nullptr;
    QLineEdit* second_ = nullptr;
    QPushButton* ok_ = nullptr;
};

// Overwrites a password's characters in memory before it is let go.
void ForgetPassword(QString& password);

}  // namespace korvel
