/*
 * Paints the current colour into the button's icon, and repaints it whenever setColour stores a
 * new one, whether called from code or after an accepted dialog.
 */
#include "platform/ui/colour_button.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

#include "platform/dialogs.h"

namespace korvel {

ColourButton::ColourButton(QWidget* parent) : QToolButton(parent) {
    setAutoRaise(true);
    setIconSize(QSize(20, 20));
    updateSwatch();
    connect(this, &QToolButton::clicked, this, &ColourButton::pick);
}

void ColourButton::setColour(const QColor& colour) {
    colour_ = colour;
    updateSwatch();
}

void ColourButton::pick() {
    QColorDialog dialog(colour_, window());
    dialog.setObjectName(QStringLiteral("ColorDialog"));
    if (UserDialogs().ExecModal(dialog) != QDialog::Accepted) return;
    setColour(dialog.selectedColor().isValid() ? dialog.selectedColor() : dialog.currentColor());
    emit colourChanged(colour_);
}

void ColourButton::updateSwatch() {
    QPixmap swatch(iconSize());
    swatch.fill(Qt::transparent);
    QPainter painter(&swatch);
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.setBrush(colour_);
    // With the 20 by 20 icon this is a 17 by 17 rectangle at (1, 1); the pen's outline reaches
    // pixel 18, leaving one clear pixel on every side.
    painter.drawRoundedRect(swatch.rect().adjusted(1, 1, -2, -2), 3, 3);
    painter.end();
    setIcon(QIcon(swatch));
}

}  // namespace korvel
