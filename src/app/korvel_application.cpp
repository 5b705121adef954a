#include "app/korvel_application.h"

#include "platform/dialogs.h"
#include "platform/error.h"

namespace korvel {

KorvelApplication::KorvelApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool KorvelApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const SilentAbort&) {
        // The command ended on purpose; nothing to show.
    } catch (const Error& e) {
        UserDialogs().Error(e.message());
    } catch (const std::exception& e) {
        UserDialogs().Error(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

}  // namespace korvel
