#include "update/update_client.h"

#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "update/update_query.h"

namespace korvel {

UpdateClient::UpdateClient(const QString& host, QObject* parent)
    : QObject(parent), host_(update::CheckedHost(host)), network_(new QNetworkAccessManager(this)) {
    // Cookies the endpoint sets are sent back for the rest of the run, never stored.
    network_->setCookieJar(new QNetworkCookieJar(network_));
}

void UpdateClient::Start() {
    if (started_) return;
    started_ = true;
    if (host_.isEmpty()) {
        stop();
        return;
    }
    get(update::VersionQueryPath(), [this](const QByteArray& answer) {
        lastAnswer_ = answer;
        if (!update::AnnouncesNewVersion(answer)) return stop();
        get(update::InformationQueryPath(1), [this](const QByteArray&) {
            emit newVersionAvailable();
            get(update::InformationQueryPath(2), [this](const QByteArray& hint) {
                emit hintArrived(update::HintFromAnswer(hint));
                stop();
            });
        });
    });
}

void UpdateClient::get(const QString& path, std::function<void(const QByteArray&)> then) {
    QNetworkRequest request(QUrl(QStringLiteral("http://") + host_ + path));
    for (const auto& [field, value] : update::RequestFields(host_)) request.setRawHeader(field, value);
    // Redirects are followed only on the endpoint itself: same scheme (plain
    // HTTP), host and port, and only a few times.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setMaximumRedirectsAllowed(update::kMaxRedirects);
    request.setTransferTimeout(update::kReadTimeoutMs);
    QNetworkReply* reply = network_->get(request);

    auto body = std::make_shared<QByteArray>();
    auto cut = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::readyRead, reply, [reply, body, cut] {
        body->append(reply->read(update::kMaxAnswerBytes - body->size()));
        if (body->size() >= update::kMaxAnswerBytes && !*cut) {
            *cut = true;  // enough: the rest of a huge answer is never read
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, body, cut, then = std::move(then)] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool ok = *cut ? status / 100 == 2 : reply->error() == QNetworkReply::NoError && status / 100 == 2;
        if (!ok) return stop();
        if (!*cut) body->append(reply->read(update::kMaxAnswerBytes - body->size()));
        then(*body);
    });
}

void UpdateClient::stop() { emit finished(); }

}  // namespace korvel
