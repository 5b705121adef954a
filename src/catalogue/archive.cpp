#include "catalogue/archive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "catalogue/note_id.h"
#include "platform/app_dir.h"
#include "platform/safe_name.h"

namespace korvel {

bool CopyFileKeepTime(const QString& source, const QString& target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return false;
    const QDateTime modified = QFileInfo(source).fileTime(QFileDevice::FileModificationTime);
    // Written beside the target and renamed over it, so a failed copy never
    // leaves a cut-off file in place of a good one.
    QSaveFile out(target);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly)) return false;
    QByteArray buffer;
    while (true) {
        buffer = in.read(1 << 20);
        if (buffer.isEmpty()) {
            if (in.error() != QFileDevice::NoError || !in.atEnd()) {
                out.cancelWriting();
                return false;
            }
            break;
        }
        if (out.write(buffer) != buffer.size()) {
            out.cancelWriting();
            return false;
        }
    }
    // Buffered bytes written at commit would give the copy a new time.
    if (!out.flush()) {
        out.cancelWriting();
        return false;
    }
    if (modified.isValid()) out.setFileTime(modified, QFileDevice::FileModificationTime);
    return out.commit();
}

CopyResult CopyFolder(const QString& source, const QString& target, bool stopOnError, bool replace) {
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
        CopyResult one;
        if (entry.isDir() && !entry.isSymLink()) {
            one = CopyFolder(from + name, to + name, stopOnError, replace);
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

void RemoveFolderContent(const QString& folder) {
    // removeRecursively deletes links, never what they point to, and goes on
    // past entries it cannot delete.
    QDir(folder).removeRecursively();
}

QString ArchiveFolderName(const QString& noteId, const QString& caption) {
    if (!IsValidNoteId(noteId)) return QString();
    QString safe = ReplaceUnsafeNameCharacters(caption);
    // Names ending in a dot or a space cannot be made on every file system.
    while (safe.endsWith(QLatin1Char('.')) || safe.endsWith(QLatin1Char(' '))) safe.chop(1);
    return noteId + QLatin1Char('_') + safe;
}

QString ArchiveFolder(const QString& noteId, const QString& caption) {
    const QString name = ArchiveFolderName(noteId, caption);
    if (name.isEmpty()) return QString();
    return AppDir() + QStringLiteral("deleted/") + name + QLatin1Char('/');
}

QString BackupFolderName(const QDate& date) { return date.toString(QStringLiteral("ddMMyy")); }

CopyResult MakeBackupCopy(const QDate& date) {
    const QString dir = AppDir();
    const QString target = dir + QStringLiteral("backups/") + BackupFolderName(date) + QLatin1Char('/');
    CopyResult result = CopyFolder(dir + QStringLiteral("base/"), target, true, true);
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
