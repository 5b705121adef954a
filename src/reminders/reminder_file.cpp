/*
 * Converts a reminder between its stored lines and a ReminderRecord, and reads, writes and removes
 * the file around that. There are two ways in: the parsing functions throw on a damaged reminder,
 * while the salvaging ones keep whatever fields still make sense. Writing and removing both check
 * the path against the data folder before they touch the disk.
 */
#include "reminders/reminder_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "base/messages.h"
#include "platform/app_dir.h"
#include "platform/atomic_file.h"
#include "platform/date_time.h"
#include "platform/error.h"
#include "platform/line_file.h"

namespace korvel {

// Hour and minute are passed on as text without a check; ClassifyReminder parses them when it
// needs them.
ReminderRecord ParseReminderLines(const QStringList& lines) {
    // Must come before the indexed reads below, since QStringList::at needs an index that exists.
    if (lines.size() < remind::kLineCount)
        throw Error(ResString(msg::kReminderLineCount).arg(lines.size()));
    const std::optional<QDate> date = ParseShortDate(lines.at(remind::kDate));
    if (!date)
        throw Error(ResString(msg::kReminderDateUnreadable).arg(lines.at(remind::kDate)));
    ReminderRecord reminder;
    reminder.date = *date;
    reminder.hour = lines.at(remind::kHour);
    reminder.minute = lines.at(remind::kMinute);
    reminder.monthly = lines.at(remind::kMonthly) == QLatin1String("1");
    reminder.title = lines.at(remind::kTitle);
    return reminder;
}

ReminderRecord SalvageReminderLines(const QStringList& lines) {
    const auto line = [&lines](int i) { return i < lines.size() ? lines.at(i) : QString(); };
    // Gives the number back in plain form or an empty string: an hour of "07" becomes "7", while
    // "0" or "25" becomes empty.
    const auto number = [&line](int i, int low, int high) {
        bool ok = false;
        const int value = line(i).trimmed().toInt(&ok);
        return ok && value >= low && value <= high ? QString::number(value) : QString();
    };
    ReminderRecord reminder;
    reminder.date = ParseShortDate(line(remind::kDate)).value_or(QDate());
    reminder.hour = number(remind::kHour, 1, 24);
    reminder.minute = number(remind::kMinute, 0, 59);
    reminder.monthly = line(remind::kMonthly) == QLatin1String("1");
    reminder.title = line(remind::kTitle);
    return reminder;
}

ReminderRecord SalvageReminderFile(const QString& path, QString* problem) {
    QStringList lines;
    try {
        // Assigned before the parse, so the lines survive a parse error and can be salvaged. When
        // the read itself throws, the list stays empty and so does every field.
        lines = ReadLineFile(path, remind::kFileLimit).lines;
        // Called only for the error it may throw; the record it returns is dropped.
        ParseReminderLines(lines);
        if (problem) problem->clear();
    } catch (const Error& e) {
        if (problem) *problem = e.message();
    }
    return SalvageReminderLines(lines);
}

QStringList ReminderLines(const ReminderRecord& reminder) {
    return {QStringLiteral("remind"), ShortDate(reminder.date), reminder.hour, reminder.minute,
            reminder.monthly ? QStringLiteral("1") : QStringLiteral("0"), reminder.title};
}

ReminderRecord ReadReminderFile(const QString& path) {
    // Outside the try: an error from reading passes on as it is, and only a parse error gets the
    // path added.
    const QStringList lines = ReadLineFile(path, remind::kFileLimit).lines;
    try {
        return ParseReminderLines(lines);
    } catch (const Error& e) {
        throw Error(ResString(msg::kReminderUnreadable).arg(QDir::toNativeSeparators(path), e.message()));
    }
}

void WriteReminderFile(const QString& path, const ReminderRecord& reminder) {
    CheckInsideDataFolder(path);
    const QByteArray bytes = EncodeLines(ReminderLines(reminder));
    // Every reader refuses a larger file: it is never written.
    if (bytes.size() > remind::kFileLimit)
        throw Error(ResString(msg::kFileWouldBeTooLarge).arg(QDir::toNativeSeparators(path), SizeText(remind::kFileLimit)));
    WriteFileAtomically(path, bytes);
}

void RemoveReminderFile(const QString& path) {
    CheckInsideDataFolder(path);
    // QFile::remove unlinks a link itself, never what it points at.
    const QFileInfo info(path);
    // exists() follows a link and is false when its target is gone, so the link test is needed for
    // a dangling link to be removed too.
    if (!info.exists() && !info.isSymLink()) return;
    if (!QFile::remove(path))
        throw Error(ResString(msg::kCannotRemoveReminder).arg(QDir::toNativeSeparators(path)));
}

QDate OneMonthOn(const QDate& date) {
    const QDate first = QDate(date.year(), date.month(), 1).addMonths(1);
    // 31 January 2023 gives 28 February. The lost days do not come back: applied again to that
    // result, it gives 28 March.
    return QDate(first.year(), first.month(), std::min(date.day(), first.daysInMonth()));
}

}  // namespace korvel
