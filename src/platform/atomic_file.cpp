#include "platform/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <QDateTime>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <dirent.h>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/error.h"
#include "base/messages.h"

namespace korvel {

namespace {

const QLatin1String kTempMark(".korvel-tmp-");

QString Native(const QString& path) { return QDir::toNativeSeparators(path); }

QString Reason(int error) {
    if (error == ENOSPC || error == EDQUOT) return ResString(msg::kDiskFull);
    if (error == EACCES || error == EPERM) return ResString(msg::kPermissionDenied);
    if (error == EROFS) return ResString(msg::kReadOnlyDisk);
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void Fail(const QString& path, int error) {
    throw Error(ResString(msg::kCannotWriteFile).arg(Native(path), Reason(error)));
}

bool WriteAll(int fd, const char* data, qint64 size, int* error) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(qMin<qint64>(size, 1 << 20)));
        if (n < 0) {
            if (errno == EINTR) continue;
            *error = errno;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

void SyncFolder(const QString& folder) {
    // Makes the rename itself durable; file systems that cannot sync a
    // folder have nothing to lose here.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A regular file's bytes, never through a link; nothing for anything else
// or for a file larger than limit.
std::optional<QByteArray> ReadRegularFile(const QString& path, qint64 limit) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<QByteArray> out;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= limit) {
        QByteArray data(static_cast<qsizetype>(info.st_size), Qt::Uninitialized);
        qint64 done = 0;
        while (done < data.size()) {
            const ssize_t n = ::read(fd, data.data() + done, static_cast<size_t>(data.size() - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += n;
        }
        // A file that changed under us is read as far as it went.
        data.truncate(done);
        out = data;
    }
    ::close(fd);
    return out;
}

}  // namespace

QString PrepareAtomicWrite(const QString& path, const QByteArray& data, const WriteOptions& options) {
    const QFileInfo target(path);
    const QByteArray nativeTarget = QFile::encodeName(path);
    struct stat existing {};
    mode_t mode = 0666;  // the umask applies on creation
    bool keepMode = false;
    if (::lstat(nativeTarget.constData(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode))
            throw Error(ResString(msg::kFolderInPlace)
                            .arg(Native(path)));
        if (S_ISREG(existing.st_mode)) {
            // A read-only file stays unwritable, as it would be for a direct write.
            if (::access(nativeTarget.constData(), W_OK) != 0) Fail(path, EACCES);
            mode = existing.st_mode & 07777;
            keepMode = true;
        }
    }

    // The file name may be long (an archive caption); the temporary name
    // must still fit the 255-byte limit, counted in the bytes of the name on
    // disk, not in characters, and cut between characters.
    const QString folder = target.absolutePath();
    QString stem = target.fileName();
    while (QFile::encodeName(stem).size() > 180) stem.chop(stem.size() >= 2 && stem.back().isLowSurrogate() ? 2 : 1);
    int fd = -1;
    QString tempPath;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tempPath = folder + QStringLiteral("/.") + stem + kTempMark +
                   QString::number(QRandomGenerator::global()->generate64() & 0xFFFFFFFFFFull, 36);
        fd = ::open(QFile::encodeName(tempPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0 && errno != EEXIST) Fail(path, errno);
    }
    if (fd < 0) Fail(path, EEXIST);

    int error = 0;
    bool ok = WriteAll(fd, data.constData(), data.size(), &error);
    if (ok && keepMode && ::fchmod(fd, mode) != 0) {
        // The umask narrowed the mode; a mode we cannot give back is no loss of data.
    }
    if (ok && options.modified && options.modified->isValid()) {
        const qint64 ms = options.modified->toMSecsSinceEpoch();
        timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = static_cast<time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
        times[1].tv_nsec = static_cast<long>(((ms % 1000) + 1000) % 1000) * 1000000L;
        ::futimens(fd, times);
    }
    if (ok && ::fsync(fd) != 0) {
        error = errno;
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(QFile::encodeName(tempPath).constData());
        Fail(path, error);
    }
    return tempPath;
}

void CommitAtomicWrite(const QString& tempPath, const QString& path) {
    if (::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        ::unlink(QFile::encodeName(tempPath).constData());
        Fail(path, error);
    }
    SyncFolder(QFileInfo(path).absolutePath());
}

void DiscardAtomicWrite(const QString& tempPath) {
    if (!tempPath.isEmpty()) ::unlink(QFile::encodeName(tempPath).constData());
}

void WriteFileAtomically(const QString& path, const QByteArray& data, const WriteOptions& options) {
    CommitAtomicWrite(PrepareAtomicWrite(path, data, options), path);
}

DisplacedFile& DisplacedFile::operator=(DisplacedFile&& other) noexcept {
    if (this != &other) {
        DiscardAtomicWrite(path_);
        path_ = std::exchange(other.path_, QString());
    }
    return *this;
}

DisplacedFile::~DisplacedFile() { DiscardAtomicWrite(path_); }

std::optional<QByteArray> DisplacedFile::bytes(qint64 limit) const {
    if (path_.isEmpty()) return std::nullopt;
    return ReadRegularFile(path_, limit);
}

void DisplacedFile::keepAs(const QString& path) {
    if (path_.isEmpty()) return;
    if (::rename(QFile::encodeName(path_).constData(), QFile::encodeName(path).constData()) != 0) Fail(path, errno);
    path_.clear();
    SyncFolder(QFileInfo(path).absolutePath());
}

DisplacedFile ReplaceFileAtomically(const QString& path, const QByteArray& data, const WriteOptions& options) {
    const QString temp = PrepareAtomicWrite(path, data, options);
    const QByteArray from = QFile::encodeName(temp);
    const QByteArray to = QFile::encodeName(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0) {
            SyncFolder(QFileInfo(path).absolutePath());
            return DisplacedFile(temp);
        }
        const int error = errno;
        if (error == ENOENT) {
            // Nothing there yet: put ours in place unless another writer's
            // file arrived in the meantime (then exchange with that one).
            if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
                SyncFolder(QFileInfo(path).absolutePath());
                return DisplacedFile();
            }
            if (errno == EEXIST) continue;
            if (errno != EINVAL && errno != ENOSYS) {
                const int failed = errno;
                ::unlink(from.constData());
                Fail(path, failed);
            }
        } else if (error != EINVAL && error != ENOSYS) {
            ::unlink(from.constData());
            Fail(path, error);
        }
        break;  // the file system cannot exchange names
    }
    // The old file keeps a second name of ours, then ours takes its place.
    QString aside;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = QFileInfo(temp).absolutePath() + QStringLiteral("/.") + QFileInfo(path).fileName().left(150) +
                                  kTempMark + QString::number(QRandomGenerator::global()->generate64() & 0xFFFFFFFFFFull, 36);
        if (::link(to.constData(), QFile::encodeName(candidate).constData()) == 0) {
            aside = candidate;
            break;
        }
        if (errno == ENOENT) break;  // nothing to keep
        if (errno != EEXIST) {
            // No second name (a file system without hard links): a copy of
            // the old file's bytes, taken just before the rename.
            if (const std::optional<QByteArray> old = ReadRegularFile(path, std::numeric_limits<qint64>::max() / 2)) {
                try {
                    aside = PrepareAtomicWrite(path, *old);
                } catch (...) {
                    ::unlink(from.constData());
                    throw;
                }
            }
            break;
        }
    }
    CommitAtomicWrite(temp, path);
    return DisplacedFile(aside);
}

bool IsTemporaryFileName(const QString& fileName) {
    return fileName.startsWith(QLatin1Char('.')) && fileName.contains(kTempMark);
}

QString TemporaryFileTarget(const QString& fileName) {
    if (!IsTemporaryFileName(fileName)) return QString();
    return fileName.mid(1, fileName.lastIndexOf(kTempMark) - 1);
}

int RemoveStaleTemporaries(const QString& folder, qint64 maxAgeSeconds) {
    // One listing and a look only at names of ours: it runs over every note
    // folder at each start, and temporaries are rare.
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return 0;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return 0;
    }
    const QByteArray mark = QByteArray(kTempMark.data(), kTempMark.size());
    const qint64 limitMs = QDateTime::currentMSecsSinceEpoch() - maxAgeSeconds * 1000;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] != '.' || !std::strstr(name, mark.constData())) continue;
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
        // Only regular files of ours; a link is never followed or removed here.
        struct stat info {};
        if (::fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
        const qint64 modifiedMs = static_cast<qint64>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
        if (modifiedMs > limitMs) continue;  // maybe another copy's write in progress
        if (::unlinkat(dirFd, name, 0) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

void MakeFolder(const QString& folder) {
    if (!QDir().mkpath(folder))
        throw Error(ResString(msg::kCannotCreateFolder).arg(Native(folder)));
}

}  // namespace korvel
