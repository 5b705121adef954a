#pragma once
// The update check: one GET of the version query, and when its answer
// carries the marker, the two information queries. A plain HTTP/1.1 client
// on Qt's asynchronous socket, so nothing waits on the window's thread and
// every answer is read within bounds: a head of at most 64 KB, a body cut at
// update::kMaxAnswerBytes, one second without a byte, and a deadline for
// each query whatever the server does. Every failure ends the check
// silently.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>

class QNetworkCookieJar;
class QTcpSocket;

namespace korvel {

namespace update {
class HttpAnswerReader;
}

class UpdateClient : public QObject {
    Q_OBJECT
public:
    // host: the checked UpdateHost setting; empty means never ask.
    explicit UpdateClient(const QString& host, QObject* parent = nullptr);
    ~UpdateClient() override;

    // Starts the one check of this run; later calls do nothing.
    void Start();
    bool started() const { return started_; }
    // Ends a running check at once (the program's exit): the connection is
    // dropped and nothing more is asked or shown.
    void Abort();
    // The most one query may take, its redirects included.
    void setQueryDeadline(int ms) { queryDeadlineMs_ = ms; }
    // The body of the version query, empty until it has arrived.
    const QByteArray& lastAnswer() const { return lastAnswer_; }

signals:
    // The version answer carries the marker (after the first information query).
    void newVersionAvailable();
    // The second information query's answer, as plain text.
    void hintArrived(const QString& hint);
    // The check is over, whatever its outcome.
    void finished();

private:
    using Then = std::function<void(const QByteArray&)>;
    // GETs a path; then gets the body of a successful answer.
    void get(const QString& path, Then then);
    void send(const QUrl& url);
    void onBytes();
    void onClosed();
    void answered();
    void dropConnection();
    void stop();

    QString host_;
    QNetworkCookieJar* cookies_ = nullptr;
    QTcpSocket* socket_ = nullptr;
    std::unique_ptr<update::HttpAnswerReader> reader_;
    QUrl url_;
    int redirects_ = 0;
    Then then_;
    QTimer deadline_;
    QTimer idle_;
    int queryDeadlineMs_;
    QByteArray lastAnswer_;
    bool started_ = false;
    bool stopped_ = false;
};

}  // namespace korvel
