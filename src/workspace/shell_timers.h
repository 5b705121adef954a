#pragma once
// The seven timers of the running program, each a typed member that keeps
// its object name (language packs and tests know them by it). Intervals and
// one-shot kinds are set here; who starts and stops them is their owner's
// business.
#include <QTimer>

namespace korvel {

struct ShellTimers {
    explicit ShellTimers(QObject* owner);

    QTimer& autosave;       // "SaveTimer1": one-shot 10 s after the first edit
    QTimer& autosaveShown;  // "Timer1": how long the autosave indicator shows
    QTimer& updateCheck;    // "UpdTimer2": once, 35 s after the first showing
    QTimer& relock;         // "locktimer": hides an idle protected note
    QTimer& reminderScan;   // "remindthreat": every 50 s
    QTimer& saveTree;       // "savetree": one-shot 10 s after a catalogue change
    QTimer& changeWatch;    // "updatefile": every 20 s, another copy's changes
};

}  // namespace korvel
