#include "update/ui/update_controller.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QMenuBar>
#include <QTimer>
#include <QUrl>

#include "app/app_info.h"
#include "app/main_window.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"
#include "update/update_client.h"

namespace korvel {

UpdateController::UpdateController(MainWindow& window) : QObject(&window) {
    setObjectName(QStringLiteral("http_thread"));
    client_ = new UpdateClient(settings::Read(window.settings(), settings::kUpdateHost), this);
    QAction* item = window.ui().updateItem;

    QTimer& timer = window.timers().updateCheck;
    connect(&timer, &QTimer::timeout, this, [this, &timer] {
        timer.stop();
        client_->Start();
    });
    // The exit never waits for a server that is slow to answer.
    connect(qApp, &QCoreApplication::aboutToQuit, client_, &UpdateClient::Abort);
    connect(client_, &UpdateClient::newVersionAvailable, item, [item] { item->setVisible(true); });
    connect(client_, &UpdateClient::hintArrived, item, [item](const QString& hint) {
        // Text from the network is shown as it is, never as markup.
        item->setToolTip(QStringLiteral("<p style='white-space:pre'>%1</p>").arg(hint.toHtmlEscaped()));
        item->setStatusTip(hint);
    });
    connect(item, &QAction::triggered, this, [&window] {
        QDesktopServices::openUrl(QUrl(MakerSiteAddress(window.settings())));
    });
}

}  // namespace korvel
