/*
 * Runs the check as a chain of asynchronous GETs, each holding the continuation that starts the
 * next. A query goes from get through send to a fresh socket and reader; the socket's signals feed
 * the reader, and answered then follows a redirect, hands the body to the continuation or ends the
 * check. Both timers, refused answers and the normal end all lead to stop, which tears down the
 * query and announces the end once.
 */
#include "update/update_client.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QTcpSocket>

#include "update/http_answer.h"
#include "update/update_query.h"

namespace korvel {

namespace {

bool IsRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// Redirects stay on the endpoint itself: plain HTTP, the same host and port.
bool SameOrigin(const QUrl& a, const QUrl& b) {
    return b.scheme() == QLatin1String("http") && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(80) == b.port(80);
}

}  // namespace

UpdateClient::UpdateClient(const QString& host, QObject* parent)
    : QObject(parent), host_(update::CheckedHost(host)), cookies_(new QNetworkCookieJar(this)),
      queryDeadlineMs_(update::kQueryDeadlineMs) {
    // Cookies the endpoint sets are sent back for the rest of the run, never stored.
    deadline_.setSingleShot(true);
    idle_.setSingleShot(true);
    idle_.setInterval(update::kReadTimeoutMs);
    connect(&deadline_, &QTimer::timeout, this, &UpdateClient::stop);
    connect(&idle_, &QTimer::timeout, this, &UpdateClient::stop);
}

UpdateClient::~UpdateClient() { dropConnection(); }

void UpdateClient::Start() {
    if (started_) return;
    started_ = true;
    // With no host, finished is emitted before Start returns, so a listener has to be connected
    // beforehand.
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

void UpdateClient::Abort() {
    if (started_) stop();
}

void UpdateClient::get(const QString& path, Then then) {
    then_ = std::move(then);
    redirects_ = 0;
    // Started here and not in send, so a query and its redirects share one deadline while the next
    // query gets a new one.
    deadline_.start(queryDeadlineMs_);
    send(QUrl(QStringLiteral("http://") + host_ + path));
}

void UpdateClient::send(const QUrl& url) {
    dropConnection();
    url_ = url;
    reader_ = std::make_unique<update::HttpAnswerReader>(update::kMaxAnswerBytes);
    socket_ = new QTcpSocket(this);
    // Qt never holds more than this of what the server sends ahead.
    socket_->setReadBufferSize(64 * 1024);
    connect(socket_, &QTcpSocket::connected, this, [this] {
        idle_.start();
        QByteArray target = url_.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
        if (target.isEmpty()) target = "/";
        QByteArray request = "GET " + target + " HTTP/1.1\r\n";
        for (const auto& [field, value] : update::RequestFields(host_)) request += field + ": " + value + "\r\n";
        QByteArrayList cookies;
        for (const QNetworkCookie& cookie : cookies_->cookiesForUrl(url_))
            cookies << cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
        if (!cookies.isEmpty()) request += "Cookie: " + cookies.join("; ") + "\r\n";
        socket_->write(request + "\r\n");
    });
    connect(socket_, &QTcpSocket::readyRead, this, &UpdateClient::onBytes);
    connect(socket_, &QTcpSocket::disconnected, this, &UpdateClient::onClosed);
    connect(socket_, &QTcpSocket::errorOccurred, this, &UpdateClient::onClosed);
    // The idle limit covers connecting too; the connection and each arrival of bytes start it
    // again.
    idle_.start();
    socket_->connectToHost(url_.host(), quint16(url_.port(80)));
}

void UpdateClient::onBytes() {
    if (!socket_ || !reader_) return;
    idle_.start();
    char buffer[16 * 1024];
    while (reader_->state() == update::HttpAnswerReader::State::Head ||
           reader_->state() == update::HttpAnswerReader::State::Body) {
        const qint64 n = socket_->read(buffer, sizeof buffer);
        if (n <= 0) return;
        reader_->Feed(QByteArrayView(buffer, n));
    }
    answered();
}

void UpdateClient::onClosed() {
    if (!socket_ || !reader_) return;
    // What arrived before the close is read first.
    onBytes();
    if (!reader_) return;
    reader_->Closed();
    answered();
}

void UpdateClient::answered() {
    using State = update::HttpAnswerReader::State;
    if (!reader_ || reader_->state() == State::Head || reader_->state() == State::Body) return;
    if (reader_->state() == State::Failed) return stop();
    const int status = reader_->status();
    // Cookies are stored before the redirect is looked at, so one set by a redirecting answer can
    // go out with the next request.
    for (const QByteArray& value : reader_->Values("Set-Cookie"))
        cookies_->setCookiesFromUrl(QNetworkCookie::parseCookies(value), url_);
    if (IsRedirect(status) && !reader_->Values("Location").isEmpty()) {
        const QUrl next = url_.resolved(QUrl::fromEncoded(reader_->Values("Location").first()));
        // With a limit of 5, the fifth redirect is followed (redirects_ is 4) and the sixth ends
        // the check.
        if (redirects_ >= update::kMaxRedirects || !next.isValid() || !SameOrigin(url_, next)) return stop();
        ++redirects_;
        return send(next);
    }
    if (status / 100 != 2) return stop();
    const QByteArray body = reader_->body();
    dropConnection();
    deadline_.stop();
    idle_.stop();
    // The continuation may call get, which assigns then_; run from the member, it would be
    // replaced while still executing. A moved-from std::function has no specified value, hence the
    // explicit nullptr.
    const Then then = std::move(then_);
    then_ = nullptr;
    then(body);
}

void UpdateClient::dropConnection() {
    reader_.reset();
    if (!socket_) return;
    QTcpSocket* socket = socket_;
    // Cleared and disconnected before abort, which can emit disconnected at once and would
    // re-enter onClosed. Deletion is deferred because this may be running inside one of the
    // socket's own signals.
    socket_ = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void UpdateClient::stop() {
    dropConnection();
    deadline_.stop();
    idle_.stop();
    then_ = nullptr;
    // Abort may come after the end; the cleanup above can be repeated, finished is not.
    if (stopped_) return;
    stopped_ = true;
    emit finished();
}

}  // namespace korvel
