#pragma once
// What a folder holds, to show a failed write left it exactly as it was.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <fcntl.h>
#include <sys/stat.h>

namespace korvel::test {

// The names in a folder (not below it), hidden ones and links included, sorted.
inline QStringList Names(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Our temporary files (".<name>.korvel-tmp-*") in a folder.
inline QStringList Temporaries(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral(".*.korvel-tmp-*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

// The bytes of a file, or "<missing>" when it cannot be read.
inline QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Writes a file directly (test set-up outside the code under test).
inline bool WriteRaw(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file of the given size that holds no data (truncate -s): a huge file
// that costs nothing to make.
inline bool MakeSparse(const QString& path, qint64 size) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

// Sets the modification time of path itself (a link's own time, not its target's).
inline bool SetOwnMTime(const QString& path, const QDateTime& when) {
    const qint64 ms = when.toMSecsSinceEpoch();
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace korvel::test
