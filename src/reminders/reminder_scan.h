#pragma once
// One pass over every note folder's reminder file: the list of coming
// events, the two counters and what is to be announced. Only remind.kvl
// files are read; note texts never are.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>

#include "reminders/reminder_due.h"

namespace korvel {

struct ScanEntry {
    QString noteId;
    QString text;
    DueState state = DueState::DaysAhead;
    bool dueNow = false;
    bool overdue = false;
    QString title;  // empty for a file that does not read
};

struct SkippedReminder {
    QString noteId;
    QString reason;
};

struct ScanResult {
    QList<ScanEntry> entries;  // in the order of the folder names
    int noteCount = 0;         // every entry of base/
    int reminderCount = 0;     // those holding a remind.kvl, readable or not
    QList<SkippedReminder> skipped;
    bool stopped = false;      // asked to stop: the result is incomplete
};

// The entry shown for a reminder file that does not read, so the user can
// find the note and mend it; it is never announced.
QString UnreadableEntryText(const QString& noteId);

// Reads base/*/remind.kvl below baseFolder against the clock's now. A file
// that does not read is skipped with its reason and the pass goes on. A
// missing base folder gives an empty result. Returns early, marked
// stopped, once *stop is set.
ScanResult ScanReminders(const QString& baseFolder, const QDateTime& now, const std::atomic<bool>* stop = nullptr);

// The alert gate: every tick of the scan timer moves it on (36 goes back to
// 0); an overdue reminder is announced only while it stands at 36.
constexpr int kAlertGateOpen = 36;
int AdvanceAlertGate(int gate);
// The titles a pass announces, in list order: every reminder at its very
// minute, and the first overdue one when the gate is open, which closes it.
QStringList PassAlerts(const ScanResult& result, int& gate);

}  // namespace korvel
