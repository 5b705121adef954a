/*
 * Dresses the whole application in three layers: a widget style, a palette for the standard colour
 * roles, and a style sheet for the few widgets that need their own background, border or size. The
 * sheet finds its panels by object name, so a panel renamed elsewhere loses its rule without any
 * error.
 */
#include "app/dark_look.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace korvel {

void ApplyDarkLook(QApplication& app) {
    // Fusion paints its controls from the palette on every platform, while native styles may
    // ignore parts of it.
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette p;
    const QColor window(0x2B, 0x2B, 0x2B), base(0x1D, 0x1F, 0x21), text(0xC5, 0xC8, 0xC6), accent(0x3A, 0x6E, 0xA5);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Link, QColor(0x6F, 0xB3, 0xF2));
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(0x80, 0x80, 0x80));
    // The calls above name no colour group and so write all of them; these greys must come after,
    // or the normal text colour would replace them.
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x70, 0x70, 0x70));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x70, 0x70, 0x70));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x70, 0x70, 0x70));
    app.setPalette(p);
    app.setStyleSheet(QStringLiteral(
        "QFrame#sPanel2 { background: #232323; border-bottom: 1px solid #111; }"
        "QFrame#sPanel5 { background: #232323; }"
        "QLabel#sPanel4 { background: #1b1b1b; color: #8a8d8b; font-size: 14pt; }"
        "QLabel#sPanel1 { background: maroon; color: white; padding: 1px 8px; }"
        "QToolButton { min-width: 26px; min-height: 26px; }"));
}

}  // namespace korvel
