/*
 * Builds two password dialogs, one that asks for a password and one that sets it, and holds the
 * routine that wipes a password string. Neither dialog knows about notes: the typed text goes to a
 * callback installed by the owner, check or protect, and its outcome decides whether the dialog
 * closes. A dialog can be shown repeatedly, so its fields are cleared at each showing. The buttons
 * run Confirm inside RunCommand, which receives whatever the callback throws.
 */
#include "protection/ui/password_dialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include <openssl/crypto.h>

#include "platform/dialogs.h"
#include "platform/error.h"
#include "base/messages.h"

namespace korvel {

namespace {

QLineEdit* PasswordField(QWidget* parent, const char* name) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setEchoMode(QLineEdit::Password);
    // Passwords never go to the clipboard or an input method's history.
    field->setAttribute(Qt::WA_InputMethodEnabled, false);
    field->setContextMenuPolicy(Qt::NoContextMenu);
    return field;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    // A QDialog would otherwise let Enter press one of its buttons. PasswordDialog handles Enter
    // in its event filter; in SetPasswordDialog the key presses neither button.
    button->setAutoDefault(false);
    return button;
}

// Subtracting half the dialog's size turns the owner's centre into a top left corner. For a 275 by
// 105 dialog rect().center() is (137, 52), so an owner centred at (800, 450) puts it at (663,
// 398). With no visible owner the dialog is not moved.
void Centre(QDialog& dialog) {
    if (QWidget* owner = dialog.parentWidget(); owner && owner->isVisible())
        dialog.move(owner->geometry().center() - dialog.rect().center());
}

}  // namespace

// size() counts QChars of two bytes, so eight characters mean 16 bytes to overwrite. When another
// QString shares the buffer nothing is overwritten, yet the caller's variable ends up empty either
// way.
void ForgetPassword(QString& password) {
    // Only the last holder of the characters wipes them; a copy made just
    // to wipe it would leave the original behind.
    if (!password.isEmpty() && password.isDetached())
        OPENSSL_cleanse(const_cast<QChar*>(password.constData()), static_cast<size_t>(password.size()) * sizeof(QChar));
    password = QString();
}

// ---------------------------------------------------------------- TForm3

PasswordDialog::PasswordDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Ввод пароля"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint);
    setFixedSize(275, 105);
    auto* grid = new QGridLayout(this);
    field_ = PasswordField(this, "sEdit1");
    field_->installEventFilter(this);
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(40, 40));
    ok_ = Button(this, "sBitBtn1", QStringLiteral("ОК"));
    QPushButton* cancel = Button(this, "sBitBtn2", QStringLiteral("Отмена"));
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    grid->addWidget(field_, 0, 0);
    grid->addWidget(image, 0, 1, 2, 1);
    grid->addLayout(buttons, 1, 0);
    connect(ok_, &QPushButton::clicked, this, [this] { RunCommand([this] { Confirm(); }); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void PasswordDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Centre(*this);
    field_->clear();
    field_->setFocus();
}

bool PasswordDialog::eventFilter(QObject* watched, QEvent* event) {
    // Enter acts as OK and never reaches the field.
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            RunCommand([this] { Confirm(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void PasswordDialog::Confirm() {
    QString typed = field_->text();
    if (typed.isEmpty()) {
        UserDialogs().Error(ResString(msg::kNoData));
        return;
    }
    // With no callback installed, any password counts as wrong.
    const bool opens = check && check(typed);
    ForgetPassword(typed);
    if (!opens) {
        UserDialogs().Plain(ResString(msg::kError));
        field_->setFocus();
        field_->selectAll();
        return;
    }
    field_->clear();
    // Closes with 777 and not through accept(), whose result is 1: Unlock compares with kVerified
    // and would treat an accept() like a cancel.
    done(kVerified);
}

// ---------------------------------------------------------------- TForm4

SetPasswordDialog::SetPasswordDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("Зашифровать"));
    setWindowFlags(Qt::Tool | Qt::WindowCloseButtonHint);
    setFixedSize(300, 162);
    auto* grid = new QGridLayout(this);
    auto* label1 = new QLabel(QStringLiteral("Новый пароль:"), this);
    label1->setObjectName(QStringLiteral("sLabel1"));
    auto* label2 = new QLabel(QStringLiteral("Повтор пароля:"), this);
    label2->setObjectName(QStringLiteral("sLabel2"));
    first_ = PasswordField(this, "sEdit1");
    second_ = PasswordField(this, "sEdit2");
    ok_ = Button(this, "sBitBtn1", QStringLiteral("ОК"));
    ok_->setEnabled(false);
    QPushButton* cancel = Button(this, "sBitBtn2", QStringLiteral("Отмена"));
    grid->addWidget(label1, 0, 0);
    grid->addWidget(first_, 0, 1);
    grid->addWidget(label2, 1, 0);
    grid->addWidget(second_, 1, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 2, 0, 1, 2);
    connect(first_, &QLineEdit::textChanged, this, [this] { updateOk(); });
    connect(second_, &QLineEdit::textChanged, this, [this] { updateOk(); });
    connect(ok_, &QPushButton::clicked, this, [this] { RunCommand([this] { Confirm(); }); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void SetPasswordDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Centre(*this);
    first_->clear();
    second_->clear();
    first_->setFocus();
    // clear() on an already empty field emits no textChanged, so the button is set here and not
    // left to updateOk.
    ok_->setEnabled(false);
}

// Runs on a change in either field. "abc" with "ab" leaves OK disabled, completing the second
// "abc" enables it, and two empty fields keep it disabled although they are equal.
void SetPasswordDialog::updateOk() { ok_->setEnabled(!first_->text().isEmpty() && first_->text() == second_->text()); }

void SetPasswordDialog::Confirm() {
    // Confirm is public and can be called without a click; the button's state stands for the check
    // that both fields match and are not empty.
    if (!ok_->isEnabled()) return;
    QString password = first_->text();
    try {
        if (protect) protect(password);
    } catch (...) {
        ForgetPassword(password);
        throw;  // shown by the caller; the dialog stays open
    }
    ForgetPassword(password);
    first_->clear();
    second_->clear();
    // Reached when protect returned normally or none was set; after an exception the fields keep
    // what was typed.
    accept();
}

}  // namespace korvel
