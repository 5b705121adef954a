#pragma once
// The whole run of the window program, from the application object to the
// end of its event loop: the program's main() is only this call. A test
// program runs the very same steps and gets the window once it is up.
#include <functional>

namespace korvel {

class MainWindow;
class Workspace;

// Runs Korvel and returns the process's exit code. started, when given, runs
// once the window is shown and the catalogue loaded, just before the event
// loop starts.
int RunKorvel(int argc, char** argv, const std::function<void(MainWindow&, Workspace&)>& started = {});

}  // namespace korvel
