#include "platform/date_time.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>

#include "platform/error.h"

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
    const double days = std::floor(value);
    const qint64 ms = std::llround((value - days) * kMsPerDay);
    return QDateTime(kEpoch.addDays(static_cast<qint64>(days)), QTime(0, 0)).addMSecs(ms);
}

DateTime FileTime(const QString& path) {
    QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        throw Error(QStringLiteral("Не удаётся открыть файл \"%1\".").arg(QDir::toNativeSeparators(path)));
    QDateTime modified = info.lastModified();
    if (!modified.isValid())
        throw Error(QStringLiteral("Не удаётся прочитать время файла \"%1\".").arg(QDir::toNativeSeparators(path)));
    modified = modified.toLocalTime();
    QTime t = modified.time();
    // DOS times keep even seconds only.
    modified.setTime(QTime(t.hour(), t.minute(), t.second() & ~1));
    return ToDateTime(modified);
}

qint64 WholeSecondsBetween(DateTime a, DateTime b) {
    return static_cast<qint64>(std::fabs(a - b) * 86400.0 + 1e-6);
}

}  // namespace korvel
