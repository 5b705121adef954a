/*
 * Serves the program's current clock: a borrowed pointer that must outlive its use, or a static
 * fallback.
 */
#include "platform/clock.h"

namespace korvel {

namespace {
const Clock*& installed() {
    static const Clock* clock = nullptr;
    return clock;
}
}  // namespace

const Clock& ProgramClock() {
    static const Clock system;
    return installed() ? *installed() : system;
}

void SetProgramClock(const Clock* clock) { installed() = clock; }

}  // namespace korvel
