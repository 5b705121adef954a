// Reminder files from outside: any bytes either read as a reminder or are
// refused with an Error, and what the editor salvages of them is in range; a
// reminder read is classified against a few clocks
// and written lines read back the same; the date reader never accepts a day
// that does not exist and what it accepts prints back as the same day.
#include <cstddef>
#include <cstdint>

#include <QDateTime>

#include "platform/date_time.h"
#include "platform/error.h"
#include "platform/line_file.h"
#include "reminders/reminder_due.h"
#include "reminders/reminder_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvel;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const LineList list = ParseLines(bytes);

    // The date reader alone, on the first line.
    if (!list.lines.isEmpty()) {
        if (const std::optional<QDate> date = ParseShortDate(list.lines.first())) {
            if (!date->isValid()) __builtin_trap();
            if (ParseShortDate(ShortDate(*date)) != date) __builtin_trap();
        }
    }

    // What the editor salvages of any lines: a real day or none, numbers in
    // their ranges or none.
    const ReminderRecord salvaged = SalvageReminderLines(list.lines);
    const auto inRange = [](const QString& text, int low, int high) {
        bool ok = false;
        const int value = text.toInt(&ok);
        return text.isEmpty() || (ok && value >= low && value <= high);
    };
    if (!salvaged.date.isNull() && !salvaged.date.isValid()) __builtin_trap();
    if (!inRange(salvaged.hour, 1, 24) || !inRange(salvaged.minute, 0, 59)) __builtin_trap();

    ReminderRecord reminder;
    try {
        reminder = ParseReminderLines(list.lines);
    } catch (const Error&) {
        return 0;
    }
    if (!reminder.date.isValid()) __builtin_trap();
    // A reminder that reads is salvaged as it reads.
    if (salvaged.date != reminder.date || salvaged.monthly != reminder.monthly || salvaged.title != reminder.title) __builtin_trap();
    const QDateTime clocks[] = {QDateTime(reminder.date, QTime(0, 0)), QDateTime(reminder.date, QTime(23, 59)),
                                QDateTime(reminder.date.addDays(-2), QTime(12, 0)), QDateTime(reminder.date.addDays(5), QTime(1, 1))};
    for (const QDateTime& now : clocks) {
        try {
            if (const std::optional<DueInfo> due = ClassifyReminder(reminder.date, reminder.hour, reminder.minute, now)) {
                if (due->number < 0) __builtin_trap();
                DueText(reminder.title, *due);
            }
        } catch (const Error&) {
        }
    }
    // Lines without line breaks read back as written.
    const QStringList lines = ReminderLines(reminder);
    bool plain = true;
    for (const QString& line : lines)
        if (line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')) || line.contains(QChar(0))) plain = false;
    if (plain) {
        const ReminderRecord back = ParseReminderLines(ParseLines(EncodeLines(lines, TextEncoding::Utf16LE)).lines);
        if (back.date != reminder.date || back.monthly != reminder.monthly || back.hour != reminder.hour) __builtin_trap();
    }
    return 0;
}
