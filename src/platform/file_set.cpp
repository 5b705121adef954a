#include "platform/file_set.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/atomic_file.h"
#include "platform/error.h"
#include "platform/line_file.h"
#include "base/messages.h"

namespace korvel {

namespace {

QString In(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// A rename that another copy finishing the same set may have done first.
void RenameInto(const QString& temp, const QString& target) {
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) == 0) return;
    const int error = errno;
    if (error == ENOENT && QFileInfo::exists(target)) return;
    throw Error(ResString(msg::kCannotWriteFile)
                    .arg(QDir::toNativeSeparators(target), QString::fromLocal8Bit(std::strerror(error))));
}

void SyncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

void CommitFileSet(const QString& folder, const FileSetRecord& record, const QList<FileSetEntry>& files) {
    QStringList temps;
    try {
        QByteArray text = record.header + '\n';
        for (const FileSetEntry& file : files) {
            temps << PrepareAtomicWrite(In(folder, file.name), file.bytes);
            text += QFile::encodeName(QFileInfo(temps.last()).fileName()) + '\t' + QFile::encodeName(file.name) + '\n';
        }
        WriteFileAtomically(In(folder, record.name), text);
    } catch (...) {
        for (const QString& t : temps) DiscardAtomicWrite(t);
        throw;
    }
    // From here the set is decided: a kill leaves the record, and the next
    // reader finishes the renames.
    for (qsizetype i = 0; i < files.size(); ++i) RenameInto(temps[i], In(folder, files[i].name));
    SyncFolder(folder);
    QFile::remove(In(folder, record.name));
    SyncFolder(folder);
}

void FinishPendingFileSet(const QString& folder, const FileSetRecord& record) {
    const QString path = In(folder, record.name);
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return;
    QByteArray text;
    try {
        text = ReadWholeFile(path);
    } catch (const Error&) {
        text.clear();
    }
    QList<std::pair<QString, QString>> renames;
    const QList<QByteArray> lines = text.split('\n');
    bool valid = !lines.isEmpty() && lines.first() == record.header;
    for (qsizetype i = 1; valid && i < lines.size(); ++i) {
        if (lines[i].isEmpty()) continue;
        const QList<QByteArray> pair = lines[i].split('\t');
        const QString temp = pair.size() == 2 ? QFile::decodeName(pair[0]) : QString();
        const QString target = pair.size() == 2 ? QFile::decodeName(pair[1]) : QString();
        // Only our own temporary files, each for the file it names.
        valid = record.targets.contains(target) && TemporaryFileTarget(temp) == target && !temp.contains(QLatin1Char('/'));
        if (valid) renames.append({In(folder, temp), In(folder, target)});
    }
    // A record that is not ours or not whole names nothing to finish: the
    // files on disk are one complete set.
    if (valid) {
        for (const auto& [temp, target] : renames) {
            const QFileInfo t(temp);
            if (t.isFile() && !t.isSymLink()) RenameInto(temp, target);
        }
        SyncFolder(folder);
    }
    QFile::remove(path);
}

}  // namespace korvel
