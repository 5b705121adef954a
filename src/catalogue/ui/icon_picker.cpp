/*
 * Shows a fixed grid of icon buttons and remembers the icon of the one clicked. Layout() maps a
 * button's place to an icon index, the constructor builds the buttons from it, and a click stores
 * that index before closing the dialog. The owner reads the choice afterwards.
 */
#include "catalogue/ui/icon_picker.h"

#include <QGridLayout>
#include <QToolButton>

#include "catalogue/catalogue_model.h"

namespace korvel {

// A permutation of 0 to 44: no icon appears twice, so buttonFor has at most one match.
const std::array<int, 45>& IconPicker::Layout() {
    static const std::array<int, 45> layout = {
        0, 1,  2,  15, 17, 22, 24, 27, 30,  //
        4, 7,  11, 16, 21, 25, 32, 35, 37,  //
        5, 8,  12, 18, 23, 28, 36, 39, 40,  //
        6, 9,  13, 19, 26, 31, 38, 42, 41,  //
        3, 10, 14, 20, 29, 33, 34, 43, 44,
    };
    return layout;
}

IconPicker::IconPicker(QWidget* parent) : QDialog(parent, Qt::Tool) {
    setObjectName(QStringLiteral("Form6"));
    setWindowTitle(QStringLiteral("Иконки"));
    setModal(true);
    auto* grid = new QGridLayout(this);
    grid->setSpacing(2);
    const auto& icons = CatalogueIcons();
    for (int i = 0; i < 45; ++i) {
        // Place and icon differ: i = 9 is row 1, column 0, named sSpeedButton10, and carries icon
        // 4. The icon list must hold at least 45 entries.
        const int icon = Layout()[static_cast<size_t>(i)];
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("sSpeedButton%1").arg(i + 1));
        button->setProperty("iconIndex", icon);
        button->setIcon(icons[static_cast<size_t>(icon)]);
        button->setIconSize(QSize(24, 24));
        button->setAutoRaise(true);
        // The icon is captured by value, since the loop's variable is gone by the time of a click.
        connect(button, &QToolButton::clicked, this, [this, icon] {
            chosen_ = icon;
            accept();
        });
        grid->addWidget(button, i / 9, i % 9);
    }
    setFixedSize(sizeHint());
}

// Searches by the iconIndex property, not by place; an index outside the layout gives nullptr.
QToolButton* IconPicker::buttonFor(int icon) const {
    for (QToolButton* b : findChildren<QToolButton*>())
        if (b->property("iconIndex").toInt() == icon) return b;
    return nullptr;
}

}  // namespace korvel
