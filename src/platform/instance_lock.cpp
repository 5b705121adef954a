#include "platform/instance_lock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <cerrno>
#include <signal.h>

namespace korvel {

namespace {

QString RuntimeFolder() {
    // Qt makes a folder of the user's own (mode 0700) when the session has
    // no XDG_RUNTIME_DIR, and refuses one that another user owns.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    return folder;
}

QString FolderKey(const QString& dataFolder) {
    QString path = QFileInfo(dataFolder).canonicalFilePath();
    if (path.isEmpty()) path = QDir::cleanPath(QDir(dataFolder).absolutePath());
    return QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

}  // namespace

InstanceNames InstanceNamesFor(const QString& dataFolder) {
    const QString base = RuntimeFolder() + QStringLiteral("/korvel-") + FolderKey(dataFolder);
    return {base + QStringLiteral(".lock"), base + QStringLiteral(".socket")};
}

InstanceLock::InstanceLock(const QString& dataFolder)
    : names_(InstanceNamesFor(dataFolder)), lock_(std::make_unique<QLockFile>(names_.lockFile)) {
    // Only a dead holder makes the lock stale, never its age: the running
    // copy holds it for days.
    lock_->setStaleLockTime(0);
}

InstanceLock::~InstanceLock() = default;

bool InstanceLock::TryClaim() {
    if (held_) return true;
    held_ = lock_->tryLock(0);
    failed_ = !held_ && lock_->error() != QLockFile::LockFailedError;
    return held_;
}

bool IsProgramRunningOn(const QString& dataFolder) {
    // Only looked at, never taken: a program starting at this moment must
    // not find the lock held by a command.
    const QLockFile probe(InstanceNamesFor(dataFolder).lockFile);
    qint64 pid = 0;
    QString host, application;
    if (!probe.getLockInfo(&pid, &host, &application)) return false;
    if (pid <= 0) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace korvel
