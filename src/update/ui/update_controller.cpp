#include "update/ui/update_controller.h"

#include <QAction>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include "platform/dialogs.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"
#include "update/ui/update_notice.h"
#include "update/update_client.h"

namespace korvel {

UpdateController::UpdateController(SettingsStore& store, QTimer& check, QAction& item, QObject* parent)
    : QObject(parent) {
    setObjectName(QStringLiteral("http_thread"));
    client_ = new UpdateClient(settings::Read(store, settings::kUpdateHost), this);
    connect(&check, &QTimer::timeout, this, [this, &check] {
        check.stop();
        client_->Start();
    });
    // The exit never waits for a server that is slow to answer.
    connect(qApp, &QCoreApplication::aboutToQuit, client_, &UpdateClient::Abort);
    QAction* shown = &item;
    connect(client_, &UpdateClient::newVersionAvailable, shown, [shown] { shown->setVisible(true); });
    connect(client_, &UpdateClient::hintArrived, this, [this, shown](const QString& hint) {
        hint_ = hint;
        shown->setStatusTip(hint);
    });
    // A tool tip of a menu-bar item never shows: the hint is said in a box
    // of its own, with the link to the download.
    connect(shown, &QAction::triggered, this, [this, &store, shown] {
        UpdateNotice notice(shown->text(), hint_, settings::Read(store, settings::kMakerSite), qobject_cast<QWidget*>(this->parent()));
        UserDialogs().ExecModal(notice);
    });
}

}  // namespace korvel
