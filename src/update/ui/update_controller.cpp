#include "update/ui/update_controller.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QMenuBar>
#include <QTimer>
#include <QUrl>

#include "settings/settings_keys.h"
#include "settings/settings_store.h"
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
    connect(client_, &UpdateClient::hintArrived, shown, [shown](const QString& hint) {
        // Text from the network is shown as it is, never as markup.
        shown->setToolTip(QStringLiteral("<p style='white-space:pre'>%1</p>").arg(hint.toHtmlEscaped()));
        shown->setStatusTip(hint);
    });
    connect(shown, &QAction::triggered, this, [&store] {
        QDesktopServices::openUrl(QUrl(settings::Read(store, settings::kMakerSite)));
    });
}

}  // namespace korvel
