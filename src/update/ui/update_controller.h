#pragma once
// Hooks the update check into the main window: UpdTimer2 (started by the
// first showing) starts the one check of the run, a newer version makes the
// menu item Y2 visible with the endpoint's hint, and Y2 opens the maker's
// web site.
#include <QObject>

namespace korvel {

class MainWindow;
class UpdateClient;

class UpdateController : public QObject {
    Q_OBJECT
public:
    explicit UpdateController(MainWindow& window);
    UpdateClient& client() { return *client_; }

private:
    UpdateClient* client_ = nullptr;
};

}  // namespace korvel
