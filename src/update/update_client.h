#pragma once
// The update check: one GET of the version query, and when its answer
// carries the marker, the two information queries. Runs on Qt's asynchronous
// network API, so nothing waits on the window's thread; every failure ends
// the check silently.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace korvel {

class UpdateClient : public QObject {
    Q_OBJECT
public:
    // host: the checked UpdateHost setting; empty means never ask.
    explicit UpdateClient(const QString& host, QObject* parent = nullptr);

    // Starts the one check of this run; later calls do nothing.
    void Start();
    bool started() const { return started_; }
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
    // GETs a path; the callback gets the body of a successful answer.
    void get(const QString& path, std::function<void(const QByteArray&)> then);
    void stop();

    QString host_;
    QNetworkAccessManager* network_ = nullptr;
    QByteArray lastAnswer_;
    bool started_ = false;
};

}  // namespace korvel
