#pragma once
#include <QString>

namespace korvel {

// The word around a column of a line: scanning left and right from the
// column, each scan stops at a space or an end of the line. Empty when the
// column holds a space; a column past the end picks the word ending the line.
inline QString WordAt(const QString& line, qsizetype column) {
    if (line.isEmpty()) return QString();
    if (column < 0) column = 0;
    if (column > line.size()) column = line.size();
    if (column < line.size() && line[column] == QLatin1Char(' ')) return QString();
    qsizetype left = column, right = column;
    while (left > 0 && line[left - 1] != QLatin1Char(' ')) --left;
    while (right < line.size() && line[right] != QLatin1Char(' ')) ++right;
    return line.mid(left, right - left);
}

}  // namespace korvel
