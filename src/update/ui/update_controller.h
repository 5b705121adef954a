#pragma once
// Hooks the update check into the main window: UpdTimer2 (started by the
// first showing) starts the one check of the run, a newer version makes the
// menu item Y2 visible with the endpoint's hint, and Y2 opens the maker's
// web site.
#include <QObject>

class QAction;
class QTimer;

namespace korvel {

class SettingsStore;
class UpdateClient;

class UpdateController : public QObject {
    Q_OBJECT
public:
    // check: the once-per-run timer (UpdTimer2); item: the menu item Y2.
    UpdateController(SettingsStore& store, QTimer& check, QAction& item, QObject* parent);
    UpdateClient& client() { return *client_; }

private:
    UpdateClient* client_ = nullptr;
};

}  // namespace korvel
