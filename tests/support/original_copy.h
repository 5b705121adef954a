#pragma once
// What an older copy of the original program does with a data folder we
// share with it, for tests that our files never make it fail: its folder
// copy (stop on the first error, replace on; a folder without entries is a
// failure, and the result is that of the last entry handled), its delete
// (copy the note folder into deleted/<NoteId>_<caption>/; a failed copy
// keeps the note) and its backup (base/ into backups/<ddmmyy>/, then the
// three catalogue files).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace korvel::test {

inline bool OriginalCopyFolder(const QString& source, const QString& target) {
    if (!QFileInfo(source).isDir() || !QDir().mkpath(target)) return false;
    const QFileInfoList entries =
        QDir(source).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    bool result = false;  // nothing handled: failure
    for (const QFileInfo& entry : entries) {
        const QString to = target + QLatin1Char('/') + entry.fileName();
        if (entry.isDir() && !entry.isSymLink()) {
            result = OriginalCopyFolder(entry.absoluteFilePath(), to);
        } else {
            // A file (a link too) is copied over whatever is there.
            if (QFileInfo::exists(to)) QFile::remove(to);
            result = QFile::copy(entry.absoluteFilePath(), to);
        }
        if (!result) break;
    }
    return result;
}

// The original's delete up to the archive copy: true when it would go on
// to remove the note.
inline bool OriginalArchivesNote(const QString& dataDir, const QString& noteId, const QString& caption) {
    return OriginalCopyFolder(dataDir + QStringLiteral("base/") + noteId,
                              dataDir + QStringLiteral("deleted/") + noteId + QLatin1Char('_') + caption);
}

// The original's backup: whether its copy of base/ came through whole (the
// catalogue files follow in any case, as the original copies them).
inline bool OriginalBacksUp(const QString& dataDir, const QString& folderName) {
    const QString target = dataDir + QStringLiteral("backups/") + folderName;
    const bool notes = OriginalCopyFolder(dataDir + QStringLiteral("base"), target);
    for (const char* name : {"test.tre", "test.ids", "test.ims"}) {
        const QString to = target + QLatin1Char('/') + QLatin1String(name);
        QFile::remove(to);
        if (!QFile::copy(dataDir + QLatin1String(name), to)) break;
    }
    return notes;
}

}  // namespace korvel::test
