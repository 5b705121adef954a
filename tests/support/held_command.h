#pragma once
// A real korvel-cli write held in the middle of its command: given
// "--password-file -", it takes the data folder's lock before it reads the
// password, and stays there, holding the lock, until the test writes the
// password to its standard input (or kills it).
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <memory>

#include "platform/instance_lock.h"

namespace korvel::test {

// Waits until the process named holds the folder's lock (by the kernel's
// word, with its own pid in the file).
inline bool WaitForLockHolder(const QString& dataFolder, qint64 pid, int waitMs = 20000) {
    const QDeadlineTimer deadline(waitMs);
    while (!deadline.hasExpired()) {
        const InstanceHolder holder = InstanceHolderOf(dataFolder);
        if (holder.held && holder.pid == pid) return true;
        QThread::msleep(20);
    }
    return false;
}

// Starts `cli --dir dataFolder args... --password-file -` and returns once it
// holds the lock; nullptr when it never did.
inline std::unique_ptr<QProcess> StartHeldCommand(const QString& cli, const QString& dataFolder, const QStringList& args) {
    auto process = std::make_unique<QProcess>();
    process->start(cli, QStringList{"--dir", dataFolder} + args + QStringList{"--password-file", "-"});
    if (!process->waitForStarted(10000) || !WaitForLockHolder(dataFolder, process->processId())) {
        process->kill();
        process->waitForFinished(5000);
        return nullptr;
    }
    return process;
}

// Lets the held command go on with the password; returns its exit code
// (-1 when it crashed or did not end within a minute).
inline int FinishHeldCommand(QProcess& process, const QByteArray& password) {
    process.write(password + "\n");
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) return -1;
    return process.exitCode();
}

}  // namespace korvel::test
