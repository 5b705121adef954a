#pragma once
// Every byte the user's cache folder holds (the search index, its log and
// shared memory, indexes being built), for words that must never be there,
// and the modes of private files.
#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <sys/stat.h>

namespace korvel::test {

inline QByteArray CacheFolderBytes() {
    QByteArray all;
    QDirIterator it(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation),
                    QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly)) all += f.readAll();
    }
    return all;
}

// The permission bits of a file or folder; -1 when it is missing.
inline int ModeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

}  // namespace korvel::test
