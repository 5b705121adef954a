#include "catalogue/archive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "catalogue/note_id.h"
#include "platform/app_dir.h"
#include "platform/atomic_file.h"
#include "platform/error.h"
#include "platform/line_file.h"
#include "platform/safe_name.h"

namespace korvel {

namespace {
constexpr qsizetype kMaxArchiveNameBytes = 200;
}  // namespace

bool CopyFileKeepTime(const QString& source, const QString& target) {
    // Read whole (only a regular file: a FIFO would hang the copy), then
    // written beside the target and renamed over it, so a failed copy never
    // leaves a cut-off file in place of a good one.
    try {
        const QByteArray bytes = ReadWholeFile(source);
        WriteOptions options;
        options.modified = QFileInfo(source).fileTime(QFileDevice::FileModificationTime);
        WriteFileAtomically(target, bytes, options);
        return true;
    } catch (const Error&) {
        return false;
    }
}

namespace {
CopyResult CopyFolderBelow(const QString& source, const QString& target, bool stopOnError, bool replace,
                           const CopySkip& skip, const QString& relative) {
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.isDir()) return {false, source};
    if (!QDir().mkpath(target)) return {false, source};
    const QString from = QDir(source).absolutePath() + QLatin1Char('/');
    const QString to = QDir(target).absolutePath() + QLatin1Char('/');

    CopyResult result;
    const QDir::Filters filters = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    const QFileInfoList entries = QDir(from).entryInfoList(filters, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        const QString below = relative + name;
        if (skip && skip(below)) continue;
        CopyResult one;
        if (entry.isDir() && !entry.isSymLink()) {
            one = CopyFolderBelow(from + name, to + name, stopOnError, replace, skip, below + QLatin1Char('/'));
        } else if (!replace && QFileInfo::exists(to + name)) {
            // Left in place: counts as copied.
        } else if (!CopyFileKeepTime(from + name, to + name)) {
            one = {false, from + name};
        }
        if (!one.ok && result.ok) result = one;
        if (!one.ok && stopOnError) break;
    }
    return result;
}

// A note folder's "history": versions kept there by earlier builds; the
// history of today's lives beside base/ and is never in a backup.
bool IsOldHistoryFolder(const QString& relativePath) {
    const qsizetype slash = relativePath.indexOf(QLatin1Char('/'));
    return slash > 0 && IsValidNoteId(QStringView(relativePath).left(slash)) &&
           QStringView(relativePath).mid(slash + 1) == QLatin1String("history");
}
}  // namespace

CopyResult CopyFolder(const QString& source, const QString& target, bool stopOnError, bool replace,
                      const CopySkip& skip) {
    return CopyFolderBelow(source, target, stopOnError, replace, skip, QString());
}

void RemoveFolderContent(const QString& folder) {
    const QString path = QDir::cleanPath(folder);
    const QFileInfo info(path);
    // A note folder that is a link: the link goes, what it points to stays.
    if (info.isSymLink()) {
        QFile::remove(path);
        return;
    }
    if (!info.isDir() || !IsInsideDataFolder(path)) return;
    // removeRecursively deletes links inside, never what they point to, and
    // goes on past entries it cannot delete.
    QDir(path).removeRecursively();
}

QString ArchiveFolderName(const QString& noteId, const QString& caption) {
    if (!IsValidNoteId(noteId)) return QString();
    QString safe = ReplaceUnsafeNameCharacters(caption);
    // Every file system takes 255 bytes in a name; the NoteId keeps the name
    // unique, so a long caption is shortened, on a character boundary.
    while (!safe.isEmpty() && (noteId.size() + 1 + safe.toUtf8().size()) > kMaxArchiveNameBytes) {
        safe.chop(safe.size() >= 2 && safe.back().isLowSurrogate() ? 2 : 1);
    }
    // Names ending in a dot or a space cannot be made on every file system.
    while (safe.endsWith(QLatin1Char('.')) || safe.endsWith(QLatin1Char(' '))) safe.chop(1);
    return noteId + QLatin1Char('_') + safe;
}

QString ArchiveFolder(const QString& noteId, const QString& caption) {
    const QString name = ArchiveFolderName(noteId, caption);
    if (name.isEmpty()) return QString();
    const QString folder = AppDir() + QStringLiteral("deleted/") + name + QLatin1Char('/');
    // The archive is written inside the data folder, never through a link.
    if (QFileInfo(QDir::cleanPath(folder)).isSymLink() || !IsInsideDataFolder(folder)) return QString();
    return folder;
}

QString BackupFolderName(const QDate& date) { return date.toString(QStringLiteral("ddMMyy")); }

CopyResult MakeBackupCopy(const QDate& date) { return MakeBackupCopy(BackupFolderName(date)); }

CopyResult MakeBackupCopy(const QString& folderName) {
    const QString dir = AppDir();
    const QString target = dir + QStringLiteral("backups/") + folderName + QLatin1Char('/');
    // A backup is written inside the data folder, never through a link.
    if (!IsInsideDataFolder(target)) return {false, target};
    CopyResult result = CopyFolder(dir + QStringLiteral("base/"), target, true, true, IsOldHistoryFolder);
    if (!QDir().mkpath(target)) return {false, target};
    for (const char* name : {"test.tre", "test.ids", "test.ims"}) {
        const QString file = QString::fromLatin1(name);
        if (!CopyFileKeepTime(dir + file, target + file)) {
            if (result.ok) result = {false, dir + file};
            break;
        }
    }
    return result;
}

}  // namespace korvel
