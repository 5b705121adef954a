#pragma once
// The reminder file remind.kvl of a note folder: six lines, "remind", the
// day (dd.MM.yyyy), the hour (1 to 24), the minute, "1" for a monthly
// reminder, the title. Lines after the sixth are ignored. The file's
// existence is what gives a note a reminder.
#include <QDate>
#include <QString>
#include <QStringList>

namespace korvel {

struct ReminderRecord {
    QDate date;
    QString hour;    // as stored: only the reminder's own day needs a number
    QString minute;
    bool monthly = false;
    QString title;
};

namespace remind {
constexpr int kMarker = 0;
constexpr int kDate = 1;
constexpr int kHour = 2;
constexpr int kMinute = 3;
constexpr int kMonthly = 4;
constexpr int kTitle = 5;
constexpr int kLineCount = 6;
// The most a reminder file may hold: six short lines, a long title
// included. Larger files are refused unread, and never written.
constexpr qint64 kFileLimit = 64 * 1024;
}  // namespace remind

// Throws Error saying why the lines are not a reminder: fewer than six
// lines, or a date that does not read.
ReminderRecord ParseReminderLines(const QStringList& lines);
QStringList ReminderLines(const ReminderRecord& reminder);
// What the lines of a damaged reminder still tell, for mending it: a date
// that does not read stays null, an hour or a minute that is not a number in
// its range stays empty, a missing title is empty.
ReminderRecord SalvageReminderLines(const QStringList& lines);
// The same for a file; never throws: a file that cannot be read at all gives
// nothing. problem (when given) gets why the file is not a reminder, or
// stays empty when it is one.
ReminderRecord SalvageReminderFile(const QString& path, QString* problem = nullptr);

// Throws Error when the file is missing, unreadable, larger than
// remind::kFileLimit or not a reminder.
ReminderRecord ReadReminderFile(const QString& path);
// Replaces the file as a whole (temporary file and rename): the old
// reminder stays in force when the write fails, or when the new one would
// be larger than remind::kFileLimit.
void WriteReminderFile(const QString& path, const ReminderRecord& reminder);
// Removes the file (a link itself, never its target); a missing file is no
// error. Throws Error when it stays.
void RemoveReminderFile(const QString& path);

// The same day of the next month, or that month's last day when it is
// shorter; December goes to January of the next year.
QDate OneMonthOn(const QDate& date);

}  // namespace korvel
