#include "notes/sync_conflicts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "base/messages.h"
#include "catalogue/note_id.h"
#include "notes/note_files.h"
#include "platform/app_dir.h"
#include "platform/atomic_file.h"
#include "platform/error.h"
#include "platform/sync_conflict_name.h"

namespace korvel {

namespace {

bool IsCatalogueFile(const QString& name) {
    return name == QLatin1String("test.tre") || name == QLatin1String("test.ids") || name == QLatin1String("test.ims") ||
           name == QLatin1String("test.sum");
}

void Collect(const QString& folder, const QString& dataDir, const QString& noteId, QList<SyncConflictFile>& out) {
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink()) continue;
        const auto name = ParseSyncConflictName(entry.fileName());
        if (!name) continue;
        const bool ours = noteId.isEmpty() ? IsCatalogueFile(name->original) : IsNoteFileName(name->original);
        if (!ours) continue;
        out << SyncConflictFile{entry.absoluteFilePath(), QDir(dataDir).relativeFilePath(entry.absoluteFilePath()),
                                name->original, name->tool, name->marker, noteId};
    }
}

}  // namespace

QList<SyncConflictFile> FindSyncConflicts(const QString& dataDir) {
    QList<SyncConflictFile> found;
    Collect(dataDir, dataDir, QString(), found);
    const QString base = QDir(dataDir).filePath(QStringLiteral("base"));
    const QFileInfoList notes = QDir(base).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& note : notes)
        if (!note.isSymLink() && IsValidNoteId(note.fileName())) Collect(note.absoluteFilePath(), dataDir, note.fileName(), found);
    return found;
}

QString MoveConflictIntoDeleted(const QString& dataDir, const SyncConflictFile& file) {
    const QString folder = QDir(dataDir).filePath(QStringLiteral("deleted/sync-conflicts/") +
                                                  (file.noteId.isEmpty() ? QStringLiteral("catalogue") : file.noteId));
    const QString name = QFileInfo(file.path).fileName();
    CheckInsideDataFolder(folder + QLatin1Char('/') + name);
    MakeFolder(folder);
    QString target = folder + QLatin1Char('/') + name;
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = folder + QLatin1Char('/') + QString::number(n) + QLatin1Char('-') + name;
    // A rename within the data folder: the copy is never read and rewritten.
    if (!QFile::rename(file.path, target))
        throw Error(ResString(msg::kCannotWriteFile).arg(QDir::toNativeSeparators(target), QStringLiteral("rename")));
    return target;
}

}  // namespace korvel
