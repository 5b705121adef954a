#include "platform/private_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <cerrno>

#include "platform/atomic_file.h"

namespace korvel {

bool NarrowToOwner(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) return errno == ENOENT;
    if ((st.st_mode & 077) == 0) return true;
    return ::chmod(native.constData(), st.st_mode & 07700) == 0;
}

bool MakePrivateFolder(const QString& folder) {
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (!QFileInfo::exists(path)) {
        // Made owner-only from the start, so it is never open for a moment.
        QDir().mkpath(QFileInfo(path).absolutePath());
        ::mkdir(QFile::encodeName(path).constData(), 0700);
    }
    if (!QFileInfo(path).isDir()) MakeFolder(path);  // throws, naming it
    return NarrowToOwner(path);
}

}  // namespace korvel
