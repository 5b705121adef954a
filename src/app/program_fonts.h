#pragma once
// The six DejaVu faces kept in fonts/ beside the program.
#include <QString>

namespace korvel {

// Makes the faces of fonts/ fonts of this process (Qt's application fonts,
// which last as long as the process: start-up loads them at every run). A
// face this run has loaded already is not loaded again, and a missing or
// unreadable file is skipped. Returns how many faces were loaded now.
int RegisterProgramFonts();

}  // namespace korvel
