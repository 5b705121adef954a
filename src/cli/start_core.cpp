// korvel-cli itself: runs the commands that need only QtCore and hands the
// rest (rich text, the full usage, anything it does not know) whole to
// korvel-cli-rich in its own folder, so a search never loads QtGui.
#include <QCoreApplication>

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/cli_command.h"

namespace korvel::cli {

namespace {
// The folder of this very program, not of whatever argv[0] says.
std::string ownFolder() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return std::string();
    const std::string self(path, static_cast<std::size_t>(n));
    return self.substr(0, self.rfind('/') + 1);
}
}  // namespace

std::unique_ptr<QCoreApplication> StartApplication(int& argc, char** argv, const CliCommand* command) {
    if (command && !command->needsGui) return std::make_unique<QCoreApplication>(argc, argv);
    const std::string rich = ownFolder() + "korvel-cli-rich";
    execv(rich.c_str(), argv);
    std::fprintf(stderr, "korvel-cli: cannot start %s: %s\n", rich.c_str(), std::strerror(errno));
    std::exit(2);
}

}  // namespace korvel::cli
