/*
 * Converts between Qt date-times, day counts held as doubles, and short date text. The whole days
 * count from kEpoch and the fraction is the local time of day, so 1 January 1900 06:00 is 2.25.
 * FileTime() goes through ToDateTime() after coarsening the seconds.
 */
#include "platform/date_time.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>

#include "platform/error.h"
#include "base/messages.h"

namespace korvel {

namespace {
const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;
}  // namespace

DateTime ToDateTime(const QDateTime& local) {
    const QDateTime t = local.toLocalTime();
    const qint64 days = kEpoch.daysTo(t.date());
    const double fraction = t.time().msecsSinceStartOfDay() / kMsPerDay;
    return static_cast<double>(days) + fraction;
}

QDateTime FromDateTime(DateTime value) {
    // floor() rather than truncation keeps the fraction from going negative before the epoch:
    // -0.75 splits into day -1 and 0.25, which is 06:00 on 29 December 1899.
    const double days = std::floor(value);
    const qint64 ms = std::llround((value - days) * kMsPerDay);
    return QDateTime(kEpoch.addDays(static_cast<qint64>(days)), QTime(0, 0)).addMSecs(ms);
}

DateTime FileTime(const QString& path) {
    QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        throw Error(ResString(msg::kCannotOpenFileShort).arg(QDir::toNativeSeparators(path)));
    QDateTime modified = info.lastModified();
    if (!modified.isValid())
        throw Error(ResString(msg::kCannotReadFileTime).arg(QDir::toNativeSeparators(path)));
    modified = modified.toLocalTime();
    // Clearing the lowest bit below rounds odd seconds down, 37 to 36, and the three-argument
    // QTime drops the milliseconds.
    QTime t = modified.time();
    // DOS times keep even seconds only.
    modified.setTime(QTime(t.hour(), t.minute(), t.second() & ~1));
    return ToDateTime(modified);
}

QString ShortDate(const QDate& date) {
    // A format string, not a locale: the digits and dots never change.
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

std::optional<QDate> ParseShortDate(QStringView text) {
    static const QRegularExpression dotted(QStringLiteral("^([0-9]{1,2})\\.([0-9]{1,2})\\.([0-9]{4}|[0-9]{2})$"));
    static const QRegularExpression iso(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})$"));
    const QString trimmed = text.trimmed().toString();
    int year = 0, month = 0, day = 0;
    if (const QRegularExpressionMatch m = dotted.match(trimmed); m.hasMatch()) {
        day = m.capturedView(1).toInt();
        month = m.capturedView(2).toInt();
        year = m.capturedView(3).toInt();
        if (m.capturedLength(3) == 2) year += 2000;
    } else if (const QRegularExpressionMatch m = iso.match(trimmed); m.hasMatch()) {
        year = m.capturedView(1).toInt();
        month = m.capturedView(2).toInt();
        day = m.capturedView(3).toInt();
    } else {
        return std::nullopt;
    }
    // The patterns check only the digits; this turns down days such as 31.02.2024.
    if (!QDate::isValid(year, month, day)) return std::nullopt;
    return QDate(year, month, day);
}

qint64 WholeSecondsBetween(DateTime a, DateTime b) {
    // The small addend makes up for rounding in the doubles: a gap computed as 1.9999995 s becomes
    // 2.0000005 and truncates to 2, not 1.
    return static_cast<qint64>(std::fabs(a - b) * 86400.0 + 1e-6);
}

}  // namespace korvel
