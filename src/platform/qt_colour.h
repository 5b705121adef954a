#pragma once
// Colour values (red in the low byte) to and from QColor.
#include <QColor>

#include "platform/colour_value.h"

namespace korvel {

inline QColor ToQColor(int value) {
    const Rgb rgb = RgbFromValue(value);
    return QColor(rgb.red, rgb.green, rgb.blue);
}

inline int ToColourValue(const QColor& colour) { return ValueFromRgb(colour.red(), colour.green(), colour.blue()); }

}  // namespace korvel
