/*
 * Moves through renameat2 with RENAME_NOREPLACE, where the kernel checks the target and renames in
 * one step, and takes a fallback only when errno says this is not supported. The two move
 * functions share that first step and the Exists look, but differ in the fallback and in how they
 * report failure. Neither syncs: a caller that needs the move on disk calls SyncFolderEntries
 * afterwards.
 */
#include "platform/rename_no_replace.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel {

namespace {
// lstat makes a dangling link count as existing. An error other than ENOENT counts too, so a
// target that cannot be examined is treated as taken.
bool Exists(const QByteArray& path) {
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 || errno != ENOENT;
}
}  // namespace

MoveOutcome RenameNoReplace(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) return MoveOutcome::Moved;
    if (errno == EEXIST) return MoveOutcome::TargetExists;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return MoveOutcome::Failed;
    // The file system cannot refuse a target on a rename: a hard link can
    // (files only), else the look comes first.
    struct stat info {};
    if (::lstat(source.constData(), &info) != 0) return MoveOutcome::Failed;
    if (!S_ISDIR(info.st_mode)) {
        // link refuses a taken name with EEXIST, so check and creation are one step. Other errors,
        // such as no hard links here, go on to the look below.
        if (::link(source.constData(), target.constData()) == 0) {
            ::unlink(source.constData());
            return MoveOutcome::Moved;
        }
        if (errno == EEXIST) return MoveOutcome::TargetExists;
    }
    if (Exists(target)) return MoveOutcome::TargetExists;
    return std::rename(source.constData(), target.constData()) == 0 ? MoveOutcome::Moved : MoveOutcome::Failed;
}

int RenameWithoutReplacing(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) return 0;
    const int error = errno;
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return error;
    // A file system without the flag (some network shares).
    if (Exists(target)) return EEXIST;
    return std::rename(source.constData(), target.constData()) == 0 ? 0 : errno;
}

void SyncFolderEntries(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace korvel
