#pragma once
// The options dialog (TForm8): the global settings on three tabs, saved on
// confirmation and applied to the main window at once; the reset to the
// defaults, the autorun box and the font registration button.
#include <QDialog>
#include <functional>

class QCheckBox;
class QFontComboBox;
class QSpinBox;
class QTabWidget;
class QTreeWidget;

namespace korvel {

class ColourButton;
class SettingsStore;

class MainWindow;

// Puts the saved options on the main window, reading them from the store:
// the look of the tree and the editor, the text mode, the change watch and
// the quick access panel.
void ApplyOptions(MainWindow& window);

class OptionsDialog : public QDialog {
    Q_OBJECT
public:
    // autostartDir: the folder of the autorun entry (empty: the user's own).
    // apply: puts the saved look on the main window.
    OptionsDialog(SettingsStore& store, QString autostartDir, std::function<void()> apply, QWidget* parent = nullptr);

    // Fills the controls from the store, then runs the dialog modally.
    int Open();
    // Every showing starts from what the store holds.
    void Fill();
    // "ОК" after its question: writes the controls' values, then applies them.
    void Save();
    // "Сброс" after its question: writes the defaults, the slots and the
    // language included, and sets the autorun entry.
    void Reset();
    // "Повторная регистрация шрифтов в сиситеме".
    void RegisterFonts();

private:
    QWidget* buildGeneralTab();
    QWidget* buildLookTab(int first, bool withPreview);
    void onOk();
    void onReset();
    void onAutorunChanged(bool on);
    // The preview follows the tree tab's controls; the note tab's controls
    // share this handler and so leave the preview as it is.
    void updatePreview();

    SettingsStore& store_;
    QString autostartDir_;
    std::function<void()> apply_;

    QTabWidget* pages_ = nullptr;
    QCheckBox* rtf_ = nullptr;
    QCheckBox* autorun_ = nullptr;
    QCheckBox* lastNote_ = nullptr;
    QCheckBox* watch_ = nullptr;
    QCheckBox* panel_ = nullptr;
    QCheckBox* relockAsks_ = nullptr;  // note tab
    QCheckBox* strongProtection_ = nullptr;  // note tab
    // Tree tab, then note tab.
    ColourButton* fontColour_[2] = {};
    ColourButton* background_[2] = {};
    QSpinBox* size_[2] = {};
    QFontComboBox* font_[2] = {};
    // The stored names, kept when the font box has nothing selected.
    QString storedFont_[2];
    QTreeWidget* preview_ = nullptr;
};

}  // namespace korvel
