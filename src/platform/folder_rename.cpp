/*
 * Renames an entry only where nothing holds the target name, and flushes a folder's entries to
 * disk so that such a rename lasts.
 */
#include "platform/folder_rename.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace korvel {

int RenameWithoutReplacing(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) return 0;
    const int error = errno;
    // Only EINVAL and ENOSYS lead to the plain rename; EEXIST, EXDEV and the rest go back as they
    // are. There a dangling link also counts as taken.
    if (error != EINVAL && error != ENOSYS) return error;
    // A file system without the flag (some network shares).
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) return EEXIST;
    return std::rename(source.constData(), target.constData()) == 0 ? 0 : errno;
}

void SyncFolderEntries(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace korvel
