#pragma once
// Hooks the update check into the main window: UpdTimer2 (started by the
// first showing) starts the one check of the run, a newer version makes the
// menu item Y2 visible, and Y2 opens a small box with the endpoint's hint
// and the link to the maker's web site.
#include <QObject>
#include <QString>

class QAction;
class QTimer;

namespace korvel {

class SettingsStore;
class UpdateClient;

class UpdateController : public QObject {
    Q_OBJECT
public:
    // check: the once-per-run timer (UpdTimer2); item: the menu item Y2;
    // parent: the main window, which the box is centred on.
    UpdateController(SettingsStore& store, QTimer& check, QAction& item, QObject* parent);
    UpdateClient& client() { return *client_; }

private:
    UpdateClient* client_ = nullptr;
    QString hint_;  // from the second information query; empty until it came
};

}  // namespace korvel
