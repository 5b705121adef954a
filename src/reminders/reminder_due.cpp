/*
 * Grades a reminder by its distance from now and gives that grade its words and colour.
 * ClassifyReminder tries days first, then hours, then minutes, and stops at the first unit that
 * settles the matter. DueText and DueColour work only from the resulting state and number, so they
 * never look at the clock.
 */
#include "reminders/reminder_due.h"

#include "platform/colour_value.h"
#include "platform/error.h"
#include "base/messages.h"

namespace korvel {

namespace {

// Blanks around the number are dropped before parsing, but the error quotes the text as it was
// stored.
int StoredNumber(const QString& text, int message) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok) throw Error(ResString(message).arg(text));
    return value;
}

}  // namespace

std::optional<DueInfo> ClassifyReminder(const QDate& date, const QString& hour, const QString& minute, const QDateTime& now) {
    // Calendar dates are compared, not elapsed time: at 23:59 a reminder for 00:01 the next day is
    // one day ahead.
    const qint64 days = now.date().daysTo(date);
    if (days > 3) return std::nullopt;
    if (days >= 1) return DueInfo{DueState::DaysAhead, int(days), false};
    if (days < 0) return DueInfo{DueState::DaysOverdue, int(-days), false};

    // From here on it is the reminder's own day. The minute text is parsed only when the hour
    // difference is 0 or 1.
    const int hours = StoredNumber(hour, msg::kReminderHourNotANumber) - now.time().hour();
    if (hours > 1) return DueInfo{DueState::HoursAhead, hours, false};
    if (hours == 1) {
        // Minutes left in this hour plus minutes into the next: 13:50 to 14:05 gives 10 + 5 = 15.
        // 13:20 to 14:20 gives exactly 60 and is shown as one hour, while 13:05 to 14:50 stays in
        // minutes, at 105.
        const int until = (60 - now.time().minute()) + StoredNumber(minute, msg::kReminderMinuteNotANumber);
        if (until == 60) return DueInfo{DueState::HoursAhead, 1, false};
        return DueInfo{DueState::MinutesAhead, until, false};
    }
    if (hours < 0) return DueInfo{DueState::HoursOverdue, -hours, false};
    const int minutes = StoredNumber(minute, msg::kReminderMinuteNotANumber) - now.time().minute();
    if (minutes > 0) return DueInfo{DueState::MinutesAhead, minutes, false};
    if (minutes == 0) return DueInfo{DueState::MinutesAhead, 0, true};
    return DueInfo{DueState::MinutesOverdue, -minutes, false};
}

QString DueText(const QString& title, const DueInfo& due) {
    const QString number = QString::number(due.number);
    switch (due.state) {
    case DueState::DaysAhead:
        // Both values go into one arg call, so a "%2" inside the title is not taken for a
        // placeholder.
        return ResString(msg::kDueInDays).arg(title, number);
    case DueState::HoursAhead:
        return ResString(msg::kDueInHours).arg(title, number);
    case DueState::MinutesAhead:
        return ResString(msg::kDueInMinutes).arg(title, number);
    case DueState::MinutesOverdue:
        return ResString(msg::kOverdueMinutes).arg(title, number);
    case DueState::HoursOverdue:
        return ResString(msg::kOverdueHours).arg(title, number);
    case DueState::DaysOverdue:
        return ResString(msg::kOverdueDays).arg(title, number);
    }
    return title;
}

int DueColour(DueState state) {
    switch (state) {
    case DueState::DaysAhead: return ValueFromRgb(255, 203, 201);
    case DueState::HoursAhead: return ValueFromRgb(255, 146, 112);
    case DueState::MinutesAhead: return ValueFromRgb(255, 86, 52);
    case DueState::MinutesOverdue: return ValueFromRgb(221, 20, 0);
    case DueState::HoursOverdue: return ValueFromRgb(171, 0, 0);
    case DueState::DaysOverdue: return ValueFromRgb(137, 0, 0);
    }
    return ValueFromRgb(255, 255, 255);
}

}  // namespace korvel
