#pragma once
// The icon picker (TForm6, "Иконки"): 45 buttons in 5 rows of 9, each
// choosing one of the catalogue's icons.
#include <QDialog>
#include <array>

class QToolButton;

namespace korvel {

class IconPicker : public QDialog {
    Q_OBJECT
public:
    // The icon index of each button, row by row, left to right.
    static const std::array<int, 45>& Layout();

    explicit IconPicker(QWidget* parent = nullptr);

    // The index of the button clicked last, -1 before any click. A click
    // closes the picker with Accepted.
    int chosenIcon() const { return chosen_; }
    QToolButton* buttonFor(int icon) const;
    // Clears the last choice before the picker is shown again.
    void reset() { chosen_ = -1; }

private:
    int chosen_ = -1;
};

}  // namespace korvel
