#pragma once
// The clock behind every "now" of the program, so tests can set the time.
#include <QDateTime>

namespace korvel {

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime Now() const { return QDateTime::currentDateTime(); }
};

const Clock& ProgramClock();
// Installs another clock (tests); nullptr restores the system clock.
void SetProgramClock(const Clock* clock);

}  // namespace korvel
