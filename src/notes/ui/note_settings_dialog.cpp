/*
 * Lets the user pick two colours and a font size, and repaints a small read-only sample whenever
 * one of them changes. Preset fills the controls and has to come before the dialog is run; the
 * getters read the same controls directly, with no copy kept in between. Nothing is saved here, so
 * after Cancel the getters still return what was picked, and the dialog's result code alone tells
 * whether to use it.
 */
#include "notes/ui/note_settings_dialog.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>

#include "platform/ui/colour_button.h"

namespace korvel {

namespace {
// Returns the label it was given, so a label can be created, named and passed to addRow in one
// expression.
QLabel* Named(QLabel* label, const char* name) {
    label->setObjectName(QString::fromLatin1(name));
    return label;
}
}  // namespace

NoteSettingsDialog::NoteSettingsDialog(QWidget* parent) : QDialog(parent, Qt::Tool) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Настройки заметки"));
    setModal(true);
    auto* column = new QVBoxLayout(this);

    auto* colours = new QGroupBox(QStringLiteral("Цвета:"), this);
    colours->setObjectName(QStringLiteral("sGroupBox1"));
    auto* colourForm = new QFormLayout(colours);
    fontColour_ = new ColourButton(colours);
    fontColour_->setObjectName(QStringLiteral("sColorSelect2"));
    background_ = new ColourButton(colours);
    background_->setObjectName(QStringLiteral("sColorSelect1"));
    colourForm->addRow(Named(new QLabel(QStringLiteral("Цвет шрифта:"), this), "sLabel1"), fontColour_);
    colourForm->addRow(Named(new QLabel(QStringLiteral("Цвет заметки:"), this), "sLabel2"), background_);
    column->addWidget(colours);

    auto* font = new QGroupBox(QStringLiteral("Шрифт:"), this);
    font->setObjectName(QStringLiteral("sGroupBox2"));
    auto* fontForm = new QFormLayout(font);
    size_ = new QSpinBox(font);
    size_->setObjectName(QStringLiteral("sSpinEdit1"));
    // The box clamps whatever Preset passes in: 0 becomes 1 and 250 becomes 100, and fontSize()
    // then returns the clamped number, not the original.
    size_->setRange(1, 100);
    fontForm->addRow(Named(new QLabel(QStringLiteral("Размер шрифта:"), this), "sLabel3"), size_);
    column->addWidget(font);

    preview_ = new QTextEdit(this);
    preview_->setObjectName(QStringLiteral("sRichEdit1"));
    preview_->setPlainText(QStringLiteral("тест"));
    preview_->setReadOnly(true);
    preview_->setMaximumHeight(60);
    column->addWidget(preview_);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("ОК"), this);
    ok->setObjectName(QStringLiteral("sBitBtn2"));
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("sBitBtn1"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Connected last on purpose. setRange above already moves the box from 0 to 1 and emits
    // valueChanged; a connection made before it would run updatePreview while preview_ is still
    // null.
    connect(size_, &QSpinBox::valueChanged, this, &NoteSettingsDialog::updatePreview);
    connect(fontColour_, &ColourButton::colourChanged, this, &NoteSettingsDialog::updatePreview);
    connect(background_, &ColourButton::colourChanged, this, &NoteSettingsDialog::updatePreview);
}

void NoteSettingsDialog::Preset(int fontSize, const QColor& fontColour, const QColor& background) {
    size_->setValue(fontSize);
    fontColour_->setColour(fontColour);
    background_->setColour(background);
    // setValue emits nothing when the number is unchanged, so the sample is refreshed here without
    // relying on the signals.
    updatePreview();
    // geometry() is in screen coordinates only for a top-level parent, so the centring counts on
    // the parent being a window.
    if (parentWidget()) move(parentWidget()->geometry().center() - rect().center());
}

int NoteSettingsDialog::fontSize() const { return size_->value(); }
// The same digits as fontSize() as long as no prefix or suffix is set on the box, since text()
// would include them.
QString NoteSettingsDialog::fontSizeText() const { return size_->text(); }
QColor NoteSettingsDialog::fontColour() const { return fontColour_->colour(); }
QColor NoteSettingsDialog::background() const { return background_->colour(); }

void NoteSettingsDialog::updatePreview() {
    // Starts from the sample's own font so that only the size changes. The box's lower limit of 1
    // matters here: setPointSize needs a size above zero.
    QFont font = preview_->font();
    font.setPointSize(size_->value());
    preview_->setFont(font);
    QPalette palette = preview_->palette();
    palette.setColor(QPalette::Text, fontColour_->colour());
    palette.setColor(QPalette::Base, background_->colour());
    preview_->setPalette(palette);
    // Under a style sheet the text is painted from the viewport's own palette.
    preview_->viewport()->setPalette(palette);
}

}  // namespace korvel
