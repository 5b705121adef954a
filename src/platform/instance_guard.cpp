#include "platform/instance_guard.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QWidget>

namespace korvel {

namespace {

constexpr char kAsk[] = "1";
constexpr char kAnswer[] = "2";
// A line longer than this is not one of ours.
constexpr qint64 kMaxLine = 64;

QByteArray Line(const char* command) {
    return QByteArray(command) + ' ' + QByteArray::number(QCoreApplication::applicationPid()) + '\n';
}

bool IsCommand(const QByteArray& line, const char* command) {
    return line.trimmed().split(' ').value(0) == command;
}

}  // namespace

InstanceGuard::InstanceGuard(const QString& dataFolder, QObject* parent) : QObject(parent), lock_(dataFolder) {}

InstanceGuard::~InstanceGuard() = default;

InstanceGuard::Outcome InstanceGuard::Start(int answerWaitMs) {
    if (lock_.TryClaim()) {
        listen();
        return Outcome::Running;
    }
    // A lock that cannot be made at all (no runtime folder) does not keep
    // the program from running.
    if (lock_.failed()) return Outcome::Running;
    return ask(answerWaitMs);
}

void InstanceGuard::listen() {
    server_ = new QLocalServer(this);
    // Only this user can connect; the socket file of a copy that crashed is
    // ours to replace, as we hold the lock.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(lock_.names().socket);
    if (!server_->listen(lock_.names().socket)) return;  // runs on as the only copy, unreachable
    connect(server_, &QLocalServer::newConnection, this, &InstanceGuard::answer);
}

void InstanceGuard::answer() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxLine) socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(kMaxLine);
            if (!IsCommand(line, kAsk)) {
                socket->abort();
                return;
            }
            // Restored only from the task bar; a window hidden in the tray stays hidden.
            if (window_ && window_->isMinimized()) window_->showNormal();
            if (window_ && window_->isVisible()) {
                window_->raise();
                window_->activateWindow();
            }
            emit askedToComeForward();
            socket->write(Line(kAnswer));
            socket->flush();
            socket->disconnectFromServer();
        });
    }
}

InstanceGuard::Outcome InstanceGuard::ask(int answerWaitMs) {
    // The running copy may hold the lock a moment before it listens.
    const QDeadlineTimer deadline(answerWaitMs);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(lock_.names().socket);
        if (!socket.waitForConnected(qMax<qint64>(1, qMin<qint64>(500, deadline.remainingTime())))) {
            QThread::msleep(100);
            continue;
        }
        socket.write(Line(kAsk));
        if (!socket.waitForBytesWritten(qMax<qint64>(1, deadline.remainingTime()))) return Outcome::NoAnswer;
        while (!socket.canReadLine() && socket.bytesAvailable() <= kMaxLine &&
               socket.waitForReadyRead(qMax<qint64>(1, deadline.remainingTime()))) {
        }
        return socket.canReadLine() && IsCommand(socket.readLine(kMaxLine), kAnswer) ? Outcome::Answered
                                                                                     : Outcome::NoAnswer;
    }
    return Outcome::NoAnswer;
}

}  // namespace korvel
