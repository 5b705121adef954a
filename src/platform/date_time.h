#pragma once
// Date-times as the files keep them: days since 30 December 1899, with the
// time of day as the fraction.
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <optional>

namespace korvel {

using DateTime = double;

DateTime ToDateTime(const QDateTime& local);
QDateTime FromDateTime(DateTime value);

// The file's last-write time in local time, at the two-second precision of
// the DOS date format. Throws Error when the file cannot be opened or its
// time cannot be read.
DateTime FileTime(const QString& path);

// The one short date of the program, dd.MM.yyyy, whatever the system locale.
QString ShortDate(const QDate& date);

// Reads a date a person typed: dd.MM.yyyy, d.M.yyyy, dd.MM.yy (20yy) or
// yyyy-MM-dd, blanks around it allowed. Nothing for anything else or a day
// that does not exist.
std::optional<QDate> ParseShortDate(QStringView text);

// Absolute difference between two date-times in whole seconds (truncated).
qint64 WholeSecondsBetween(DateTime a, DateTime b);

}  // namespace korvel
