#pragma once
// The fixed inserts of the editor: the line and the three text pictures.
#include <QString>

namespace korvel::inserts {

inline QString Line() { return QString(113, QLatin1Char('-')); }

// Lines separated by a single line feed, none after the last.
inline QString Rabbit() { return QStringLiteral("(\\ /)\n( . .) \u00A6 \nc(')(')"); }
inline QString Cat() { return QStringLiteral("( . /\\_ /\\\n.) >^,^<\n(__(__)"); }
inline QString Bird() { return QStringLiteral("  /|,,/|  \n  ( 'v' )  \n<('\"\"')>\n    \" \"    "); }

}  // namespace korvel::inserts
