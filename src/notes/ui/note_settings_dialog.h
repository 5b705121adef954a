#pragma once
// The note settings dialog (TForm1): font colour, background and font size
// of a plain-text note, with a preview.
#include <QDialog>

class QSpinBox;
class QTextEdit;

namespace korvel {

class ColourButton;

class NoteSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit NoteSettingsDialog(QWidget* parent = nullptr);

    // Presets the controls and the preview from the note's values.
    void Preset(int fontSize, const QColor& fontColour, const QColor& background);
    int fontSize() const;
    QString fontSizeText() const;
    QColor fontColour() const;
    QColor background() const;

    QSpinBox& sizeBox() { return *size_; }
    ColourButton& fontColourPicker() { return *fontColour_; }
    ColourButton& backgroundPicker() { return *background_; }

private:
    void updatePreview();

    ColourButton* fontColour_ = nullptr;
    ColourButton* background_ = nullptr;
    QSpinBox* size_ = nullptr;
    QTextEdit* preview_ = nullptr;
};

}  // namespace korvel
