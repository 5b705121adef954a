// korvel-cli-rich: every command of korvel-cli, with the GUI application
// object that rich text and pictures need (never a screen).
#include <QGuiApplication>

#include "cli/cli_command.h"

namespace korvel::cli {

std::unique_ptr<QCoreApplication> StartApplication(int& argc, char** argv, const CliCommand* command) {
    if (command && !command->needsGui) return std::make_unique<QCoreApplication>(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

}  // namespace korvel::cli
