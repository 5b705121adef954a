#pragma once
// Plain text and HTML forms of a note for export.
#include <QColor>
#include <QString>

#include "platform/qt_colour.h"
#include "settings/settings_keys.h"

class QTextDocument;

namespace korvel {

// Every paragraph ended by "\n"; a table row is one line with its cells
// separated by TAB; a list item starts with its number or bullet and a space.
// Soft line breaks become "\n"; pictures are left out.
QString ToPlainText(const QTextDocument& document);

// The light text colour notes are typed in on the dark screen unless the
// user chose another.
inline QColor ScreenTextColour() { return ToQColor(settings::kFirstRunFontColour); }

// For white paper: text in the screen's text colour becomes black; colours
// the user gave stay. (Text without a colour of its own takes the page's.)
void UsePaperColours(QTextDocument& document, const QColor& screenText);

// A whole HTML page for white paper: black text on white (UsePaperColours),
// titled with the caption ("Korvel" without one); the note's pictures are
// embedded as data: addresses.
QString ToHtml(const QTextDocument& document, const QString& caption = QString(),
               const QColor& screenText = ScreenTextColour());

}  // namespace korvel
