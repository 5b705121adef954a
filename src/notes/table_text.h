#pragma once
// The RTF table that table insertion puts into a note's text file, and its
// insertion at the marker line.
#include <QString>
#include <QStringList>
#include <vector>

namespace korvel {

inline const QString kTableMarker = QStringLiteral("&&&table&&&");

// Cell text made safe for RTF: backslash and braces escaped, characters
// beyond ASCII as \'hh (Windows-1251) or \uN? so nothing a user types can
// break the note.
QString EscapeRtfCellText(const QString& text);

// One string, row by row, with CR LF after every piece; cells[row][column].
QString BuildTableText(const std::vector<int>& columnWidths, const std::vector<std::vector<QString>>& cells);

// Puts the table at the first line holding the marker, in the order of the
// note: what came before the marker (ended as a paragraph of its own when it
// holds text), the table, R empty lines, and what came after the marker on
// the line that held it. Returns false when no line holds it.
bool InsertTableAtMarker(QStringList& lines, const QString& tableText, int rowCount);

}  // namespace korvel
