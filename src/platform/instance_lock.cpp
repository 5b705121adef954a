#include "platform/instance_lock.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/messages.h"

namespace korvel {

namespace {

constexpr char kWindowProgram[] = "Korvel";
constexpr char kCommand[] = "korvel-cli";
// What a holder writes is three short lines; more is not ours.
constexpr qint64 kMaxInfo = 1024;

QString ErrnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A folder only this user can enter: a real folder (never a link) of ours;
// one of ours that is wider than 0700 is narrowed, one of another user is
// never used.
bool OwnPrivateFolder(const QString& folder, bool create) {
    const QByteArray path = QFile::encodeName(folder);
    if (create) ::mkdir(path.constData(), 0700);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
    if (ok && (st.st_mode & 077) != 0) ok = ::fchmod(fd, st.st_mode & 0700) == 0;
    ::close(fd);
    return ok;
}

QString RuntimeFolder() {
    // Qt gives the session's runtime folder only when it is the user's own
    // and 0700 (or makes /tmp/runtime-<user> so); otherwise nothing, and the
    // shared temporary folder itself must never hold our files.
    const QString session = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!session.isEmpty() && OwnPrivateFolder(session, false)) return session;
    const QString own = QDir::tempPath() + QStringLiteral("/korvel-") + QString::number(::geteuid());
    if (OwnPrivateFolder(own, true)) return own;
    return QString();
}

QString FolderKey(const QString& dataFolder) {
    QString path = QFileInfo(dataFolder).canonicalFilePath();
    if (path.isEmpty()) path = QDir::cleanPath(QDir(dataFolder).absolutePath());
    return QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

// A whole-file write lock of the open file description: it belongs to this
// open file, not to the process, so a second claim within one process is
// refused too, and it goes when the file is closed or its holder dies.
struct flock WholeFile(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    lock.l_pid = 0;
    return lock;
}

// Holder names are shown in messages: one short line of printable text.
QString Printable(const QByteArray& bytes) {
    QString text = QString::fromUtf8(bytes.left(80));
    for (QChar& c : text)
        if (!c.isPrint()) c = QLatin1Char('?');
    return text;
}

}  // namespace

InstanceNames InstanceNamesFor(const QString& dataFolder) {
    const QString folder = RuntimeFolder();
    if (folder.isEmpty()) return {};
    const QString base = folder + QStringLiteral("/korvel-") + FolderKey(dataFolder);
    return {base + QStringLiteral(".lock"), base + QStringLiteral(".socket")};
}

InstanceLock::InstanceLock(const QString& dataFolder, Role role) : names_(InstanceNamesFor(dataFolder)), role_(role) {}

InstanceLock::~InstanceLock() {
    if (fd_ < 0) return;
    // The file stays (a removed lock file could be taken twice: once by a
    // process that opened it before, once as a new file); only what it said
    // of us goes.
    (void)!::ftruncate(fd_, 0);
    ::close(fd_);
}

bool InstanceLock::TryClaim() {
    if (fd_ >= 0) return true;
    error_.clear();
    if (names_.lockFile.isEmpty()) {
        error_ = Say("нет личной папки для файла блокировки", "no private runtime folder for the lock file");
        return false;
    }
    const QByteArray path = QFile::encodeName(names_.lockFile);
    // Whatever a file left there says, only the kernel's lock counts.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0) {
            error_ = QStringLiteral("%1: %2").arg(names_.lockFile, ErrnoText(errno));
            return false;
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid()) {
            ::close(fd);
            error_ = Say("%1: не обычный файл этого пользователя", "%1: not a plain file of this user").arg(names_.lockFile);
            return false;
        }
        if ((opened.st_mode & 07777) != 0600) ::fchmod(fd, 0600);
        struct flock lock = WholeFile(F_WRLCK);
        if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EAGAIN || error == EACCES) return false;  // a living holder
            error_ = QStringLiteral("%1: %2").arg(names_.lockFile, ErrnoText(error));
            return false;
        }
        // A lock on a file that no longer bears the name guards nothing.
        struct stat named {};
        if (::lstat(path.constData(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
            fd_ = fd;
            const QByteArray info = QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                                    (role_ == Role::Window ? kWindowProgram : kCommand) + '\n' +
                                    QSysInfo::machineHostName().toUtf8() + '\n';
            // Only for messages: a holder that cannot write it still holds.
            if (::ftruncate(fd_, 0) == 0) (void)!::pwrite(fd_, info.constData(), size_t(info.size()), 0);
            return true;
        }
        ::close(fd);
    }
    error_ = Say("%1: файл блокировки всё время подменяется", "%1: the lock file keeps being replaced").arg(names_.lockFile);
    return false;
}

bool InstanceHolder::isWindowProgram() const { return held && program == QLatin1String(kWindowProgram); }

QString InstanceHolder::describe() const {
    QString text = program.isEmpty() ? Say("неизвестная программа", "an unknown program") : program;
    if (pid > 0) text += Say(", процесс %1", ", pid %1").arg(pid);
    if (!host.isEmpty() && host != QSysInfo::machineHostName()) text += Say(" на %1", " on %1").arg(host);
    return text;
}

InstanceHolder InstanceHolderOf(const QString& dataFolder) {
    InstanceHolder holder;
    const QString file = InstanceNamesFor(dataFolder).lockFile;
    if (file.isEmpty()) return holder;
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return holder;
    struct stat st {};
    struct flock probe = WholeFile(F_WRLCK);
    holder.held = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fcntl(fd, F_OFD_GETLK, &probe) == 0 &&
                  probe.l_type != F_UNLCK;
    if (holder.held) {
        QByteArray info(kMaxInfo, '\0');
        const ssize_t got = ::pread(fd, info.data(), size_t(info.size()), 0);
        info.truncate(got > 0 ? got : 0);
        const QList<QByteArray> lines = info.split('\n');
        bool ok = false;
        const qint64 pid = lines.value(0).trimmed().toLongLong(&ok);
        holder.pid = ok && pid > 0 ? pid : 0;
        holder.program = Printable(lines.value(1).trimmed());
        holder.host = Printable(lines.value(2).trimmed());
    }
    ::close(fd);
    return holder;
}

bool IsProgramRunningOn(const QString& dataFolder) { return InstanceHolderOf(dataFolder).isWindowProgram(); }

}  // namespace korvel
