#pragma once
// One pass over every note folder's reminder file: the list of coming
// events, the two counters and what is to be announced. Only remind.kvl
// files are read; note texts never are.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <map>

#include "platform/note_folder_watch.h"
#include "reminders/reminder_due.h"
#include "reminders/reminder_file.h"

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

// What one note's remind.kvl held when it was last read: a reminder, or
// why it does not read. The reason's words are made at each pass, so they
// follow the language in use.
struct HeldReminder {
    enum class Kind { Reminder, SystemError, NotRegularFile, TooLarge, NotAReminder };
    Kind kind = Kind::Reminder;
    ReminderRecord reminder;
    QString systemError;  // SystemError
    QByteArray bytes;     // NotAReminder: parsed again for its reason
};

// A reminder pass that keeps what it read: only the folders the note
// folder watch names as changed are read again, and every pass classifies
// what it holds against now (no file is opened for that). Its result is
// the one ScanReminders would give over the same folder. Used by one pass
// at a time.
class ReminderPassCache {
public:
    // A full read at least this often whatever the watch says (zero: never):
    // a backstop that costs about as much as the passes in between.
    explicit ReminderPassCache(std::chrono::milliseconds fullReadEvery = std::chrono::minutes(30))
        : fullReadEvery_(fullReadEvery) {}

    // changes: from the note folder watch since the last pass (everything
    // when there is no watch that can be trusted). A pass asked to stop
    // leaves the cache to be read whole next time.
    ScanResult Pass(const QString& baseFolder, const QDateTime& now, const FolderChanges& changes,
                    const std::atomic<bool>* stop = nullptr);
    // The next pass reads every folder.
    void Forget() { whole_ = false; }
    // The passes that read every folder so far (the benchmark and tests).
    int fullReads() const { return fullReads_; }

private:
    ScanResult classify(const QDateTime& now) const;

    std::chrono::milliseconds fullReadEvery_;
    std::chrono::steady_clock::time_point lastFullRead_;
    QByteArray base_;  // encoded, with a trailing '/'
    bool whole_ = false;
    int noteCount_ = 0;
    int fullReads_ = 0;
    std::map<QByteArray, HeldReminder> held_;  // folder name -> its reminder file, in name order
};

// The alert gate: every tick of the scan timer moves it on (36 goes back to
// 0); an overdue reminder is announced only while it stands at 36.
constexpr int kAlertGateOpen = 36;
int AdvanceAlertGate(int gate);
// The titles a pass announces, in list order: every reminder at its very
// minute, and the first overdue one when the gate is open, which closes it.
QStringList PassAlerts(const ScanResult& result, int& gate);

}  // namespace korvel
