/*
 * Installs the desktop dialogs at construction and runs each event's dispatch as a guarded
 * command.
 */
#include "app/korvel_application.h"

#include "platform/ui/desktop_dialogs.h"

#include "platform/dialogs.h"
#include "platform/error.h"

namespace korvel {

KorvelApplication::KorvelApplication(int& argc, char** argv) : QApplication(argc, argv) { InstallDesktopDialogs(); }

bool KorvelApplication::notify(QObject* receiver, QEvent* event) {
    // Stays false when an error cuts the dispatch short, so Qt sees the event as not handled.
    bool handled = false;
    RunCommand([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

}  // namespace korvel
