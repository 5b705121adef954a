#include "notes/archived_note.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "base/messages.h"
#include "catalogue/archive.h"
#include "catalogue/note_id.h"
#include "notes/history_folders.h"
#include "platform/app_dir.h"
#include "platform/atomic_file.h"
#include "platform/error.h"
#include "platform/folder_rename.h"

namespace korvel {

bool RestoreArchivedNoteFolder(const QString& noteId) {
    if (!IsValidNoteId(noteId)) return false;
    const QString target = QDir::cleanPath(NoteFolder(noteId));
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) return false;
    QFileInfo newest;
    const QFileInfoList archives =
        QDir(AppDir() + QStringLiteral("deleted")).entryInfoList({noteId + QStringLiteral("_*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo& archive : archives)
        if (!archive.isSymLink() && (!newest.exists() || archive.lastModified() > newest.lastModified())) newest = archive;
    if (!newest.exists()) return false;
    const QString staging = AppDir() + QStringLiteral("base/.") + noteId + QStringLiteral(".korvel-restore");
    CheckInsideDataFolder(target + QStringLiteral("/setup.kvl"));
    CheckInsideDataFolder(staging + QStringLiteral("/setup.kvl"));
    QDir(staging).removeRecursively();
    const CopyResult copied = CopyFolder(newest.absoluteFilePath(), staging, true, true);
    // Where the node stood is the archive's own; the note folder never held it.
    QFile::remove(staging + QStringLiteral("/origin.kvl"));
    // Never over a folder another copy made meanwhile (its save after the
    // deletion): what it wrote is newer than any archive.
    if (!copied.ok || RenameWithoutReplacing(staging, target) != 0) {
        QDir(staging).removeRecursively();
        throw Error(ResString(msg::kCannotWriteFile).arg(QDir::toNativeSeparators(target), copied.failedEntry));
    }
    // An archive made before versions left the note folders holds them
    // inside; they join the note's history.
    MoveOldHistory(noteId);
    return true;
}

}  // namespace korvel
