#include "platform/ui/instance_guard.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <sys/stat.h>

namespace korvel {

namespace {

constexpr char kAsk[] = "1";
constexpr char kAnswer[] = "2";
// A line longer than this is not one of ours.
constexpr qint64 kMaxLine = 64;
// A connection that has not sent its command by then is dropped: a client
// that connects and stays silent must not hold a socket for the whole run.
constexpr int kCommandWaitMs = 3000;

QByteArray Line(const char* command) {
    return QByteArray(command) + ' ' + QByteArray::number(QCoreApplication::applicationPid()) + '\n';
}

bool IsCommand(const QByteArray& line, const char* command) {
    return line.trimmed().split(' ').value(0) == command;
}

}  // namespace

InstanceGuard::InstanceGuard(const QString& dataFolder, QObject* parent)
    : QObject(parent), dataFolder_(dataFolder), lock_(dataFolder) {}

InstanceGuard::~InstanceGuard() = default;

InstanceGuard::Outcome InstanceGuard::Start(int waitMs) {
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        if (lock_.TryClaim()) {
            listen();
            return Outcome::Running;
        }
        // A lock that cannot be made at all (no runtime folder) does not keep
        // the program from running.
        if (lock_.failed()) return Outcome::Running;
        // A living process holds it. A running copy answers (it may hold
        // the lock a moment before it listens); a command never does, and
        // lets go when it is done.
        if (ask(deadline)) return Outcome::Answered;
        if (deadline.hasExpired()) {
            busyHolder_ = InstanceHolderOf(dataFolder_);
            // It may have let go at the last moment.
            if (!busyHolder_.held && lock_.TryClaim()) {
                listen();
                return Outcome::Running;
            }
            return Outcome::Busy;
        }
        QThread::msleep(100);
    }
}

void InstanceGuard::listen() {
    server_ = new QLocalServer(this);
    // Only this user can connect; the socket file of a copy that crashed is
    // ours to replace, as we hold the lock.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(lock_.names().socket);
    if (!server_->listen(lock_.names().socket)) return;  // runs on as the only copy, unreachable
    ::chmod(QFile::encodeName(lock_.names().socket).constData(), 0600);
    connect(server_, &QLocalServer::newConnection, this, &InstanceGuard::answer);
}

void InstanceGuard::answer() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        const auto drop = [socket] {
            socket->abort();
            socket->deleteLater();
        };
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Goes with the socket, so it never fires for a connection already gone.
        QTimer::singleShot(kCommandWaitMs, socket, drop);
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket, drop] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxLine) drop();
                return;
            }
            const QByteArray line = socket->readLine(kMaxLine);
            if (!IsCommand(line, kAsk)) {
                drop();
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

// One ask of the copy listening on the socket, if any; waits for its answer
// up to the deadline.
bool InstanceGuard::ask(const QDeadlineTimer& deadline) {
    QLocalSocket socket;
    socket.connectToServer(lock_.names().socket);
    if (!socket.waitForConnected(int(qBound(qint64(1), deadline.remainingTime(), qint64(500))))) return false;
    socket.write(Line(kAsk));
    if (!socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime())))) return false;
    while (!socket.canReadLine() && socket.bytesAvailable() <= kMaxLine &&
           socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
    }
    return socket.canReadLine() && IsCommand(socket.readLine(kMaxLine), kAnswer);
}

}  // namespace korvel
