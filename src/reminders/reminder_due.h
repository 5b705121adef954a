#pragma once
// How far a reminder lies from now: the state of its entry in the list of
// coming events, the entry's text and colour, and whether it is announced.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

namespace korvel {

enum class DueState {
    DaysAhead = 1,
    HoursAhead = 2,
    MinutesAhead = 3,
    MinutesOverdue = 4,
    HoursOverdue = 5,
    DaysOverdue = 6,
};

struct DueInfo {
    DueState state = DueState::DaysAhead;
    int number = 0;       // days, hours or minutes, without sign
    bool dueNow = false;  // its very minute: announced at every pass
    // Overdue reminders share one announcement per gate cycle.
    bool overdue() const { return state >= DueState::MinutesOverdue; }
};

// Classifies a reminder against the clock. Days count from date to date;
// on the reminder's own day the stored hour and minute are compared with
// the clock's in whole hours, then minutes. Nothing for a reminder more
// than three days ahead (counted, not listed). Throws Error when, on its
// own day, the hour or the minute is not an integer.
std::optional<DueInfo> ClassifyReminder(const QDate& date, const QString& hour, const QString& minute, const QDateTime& now);

// "<title> через 3 д.", "<title> просрочено на 20 мин." and so on.
QString DueText(const QString& title, const DueInfo& due);
// The entry's colour as a colour value (red in the low byte).
int DueColour(DueState state);

}  // namespace korvel
