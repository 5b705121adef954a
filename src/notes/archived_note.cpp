#include "notes/archived_note.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "base/messages.h"
#include "catalogue/archive.h"
#include "catalogue/note_id.h"
#include "notes/history_folders.h"
#include "notes/note_files.h"
#include "platform/app_dir.h"
#include "platform/atomic_file.h"
#include "platform/error.h"
#include "platform/rename_no_replace.h"
#include "platform/line_file.h"

namespace korvel {

namespace {

// The note's newest archive folder (a link is never taken).
QFileInfo NewestArchive(const QString& noteId) {
    QFileInfo newest;
    const QFileInfoList archives =
        QDir(AppDir() + QStringLiteral("deleted")).entryInfoList({noteId + QStringLiteral("_*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo& archive : archives)
        if (!archive.isSymLink() && (!newest.exists() || archive.lastModified() > newest.lastModified())) newest = archive;
    return newest;
}

}  // namespace

int CompleteFromArchive(const QString& noteId) {
    if (!IsValidNoteId(noteId)) return 0;
    const QString target = QDir::cleanPath(NoteFolder(noteId));
    const QFileInfo folder(target);
    if (!folder.isDir() || folder.isSymLink()) return 0;
    const QFileInfo newest = NewestArchive(noteId);
    if (!newest.exists()) return 0;
    int copied = 0;
    for (const QFileInfo& file : QDir(newest.absoluteFilePath()).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        const QString name = file.fileName();
        // Where the node stood is the archive's own; temporaries are no one's.
        if (name == QLatin1String("origin.kvl") || IsTemporaryFileName(name)) continue;
        const QString to = target + QLatin1Char('/') + name;
        if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) continue;
        try {
            CheckInsideDataFolder(to);
            const QString temp = PrepareAtomicWrite(to, ReadWholeFile(file.absoluteFilePath(), kNoteTextLimit));
            // Never over a file written meanwhile.
            if (RenameWithoutReplacing(temp, to) == 0) {
                ++copied;
            } else {
                DiscardAtomicWrite(temp);
            }
        } catch (const Error&) {
        }
    }
    return copied;
}

bool RestoreArchivedNoteFolder(const QString& noteId) {
    if (!IsValidNoteId(noteId)) return false;
    const QString target = QDir::cleanPath(NoteFolder(noteId));
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) return false;
    const QFileInfo newest = NewestArchive(noteId);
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
