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

// Puts the table at the first line holding the marker: R empty lines go in
// at that line, the table text at its index (index 3 when the marker was on
// line 1). The text that shared the marker's line is kept: what came before
// the marker on a line of its own before the table, what came after it on
// the line that held the marker. Returns false when no line holds it.
bool InsertTableAtMarker(QStringList& lines, const QString& tableText, int rowCount);

}  // namespace korvel
