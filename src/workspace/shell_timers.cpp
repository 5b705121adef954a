/*
 * Builds the timers as named children of one owner and leaves them all stopped.
 */
#include "workspace/shell_timers.h"

namespace korvel {

namespace {
// Qt deletes the timer with its owner, so the reference is good only while the owner lives.
QTimer& Make(QObject* owner, const char* name, int interval, bool singleShot) {
    auto* timer = new QTimer(owner);
    timer->setObjectName(QString::fromLatin1(name));
    timer->setInterval(interval);
    timer->setSingleShot(singleShot);
    return *timer;
}
}  // namespace

// Intervals are in milliseconds, so relock's 350000 is 5 min 50 s; false makes a timer repeat
// until stopped.
ShellTimers::ShellTimers(QObject* owner)
    : autosave(Make(owner, "SaveTimer1", 10000, true)),
      autosaveShown(Make(owner, "Timer1", 1000, true)),
      updateCheck(Make(owner, "UpdTimer2", 35000, true)),
      relock(Make(owner, "locktimer", 350000, true)),
      reminderScan(Make(owner, "remindthreat", 50000, false)),
      saveTree(Make(owner, "savetree", 10000, true)),
      changeWatch(Make(owner, "updatefile", 20000, false)) {}

}  // namespace korvel
