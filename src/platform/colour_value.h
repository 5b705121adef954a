#pragma once
// Colour values as files and settings keep them: 24-bit integers with red in
// the low byte, then green, then blue.
namespace korvel {

struct Rgb {
    int red = 0, green = 0, blue = 0;
};

constexpr Rgb RgbFromValue(int value) {
    return Rgb{value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF};
}
constexpr int ValueFromRgb(int red, int green, int blue) {
    return (red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16);
}

}  // namespace korvel
