/*
 * Finds the copies a sync tool left beside the catalogue files and in the note folders under
 * base/, and moves one of them away on request. The searches list names with Names() and hand each
 * folder to Collect(), which keeps the files whose names parse as conflict copies of files of
 * ours. The records it fills in are what MoveConflictIntoDeleted() takes, and that is the step
 * that changes the disk. Nothing is remembered between calls, so a copy that has not been moved is
 * found again by the next search.
 */
#include "notes/sync_conflicts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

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

// The names in a folder; links are told apart by the listing itself, so a
// folder of thousands of notes costs no look at each one.
QStringList Names(const QString& folder, bool folders) {
    QStringList names;
    const QByteArray path = QFile::encodeName(folder);
    DIR* dir = ::opendir(path.constData());
    // A folder that is missing or can't be opened gives an empty list, so callers can't tell it
    // from an empty one.
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        unsigned char type = entry->d_type;
        // Some file systems leave the type unset. lstat() rather than stat() settles it then,
        // because stat() would report what a link points to and the link would slip past the check
        // below.
        if (type == DT_UNKNOWN) {
            struct stat info {};
            if (::lstat((path + '/' + entry->d_name).constData(), &info) != 0) continue;
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
        }
        if (type == DT_LNK) continue;  // links are never followed
        if ((type == DT_DIR) != folders) continue;
        names << QFile::decodeName(entry->d_name);
    }
    ::closedir(dir);
    // readdir() promises no order; sorting keeps the results the same from run to run.
    std::sort(names.begin(), names.end());
    return names;
}

// Appends to out without clearing it. An empty noteId means the catalogue's folder and selects
// which originals count: a copy of test.tre is taken there but a copy of node.kvl is not.
void Collect(const QString& folder, const QString& dataDir, const QString& noteId, QList<SyncConflictFile>& out) {
    for (const QString& fileName : Names(folder, false)) {
        const auto name = ParseSyncConflictName(fileName);
        if (!name) continue;
        // node.kvl too: the place record is no part of the note, but its
        // copy is ours to take away.
        const bool ours = noteId.isEmpty() ? IsCatalogueFile(name->original)
                                           : IsNoteFileName(name->original) || name->original == QLatin1String("node.kvl");
        if (!ours) continue;
        const QString path = folder + QLatin1Char('/') + fileName;
        out << SyncConflictFile{path, QDir(dataDir).relativeFilePath(path), name->original, name->tool, name->marker, noteId};
    }
}

// An absolute path without a trailing slash, so that "/base" can be appended and relative paths
// come out right.
QString Folder(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

}  // namespace

QList<SyncConflictFile> FindSyncConflicts(const QString& dataDir) {
    QList<SyncConflictFile> found;
    const QString data = Folder(dataDir);
    Collect(data, data, QString(), found);
    const QString base = data + QStringLiteral("/base");
    for (const QString& note : Names(base, true))
        if (IsValidNoteId(note)) Collect(base + QLatin1Char('/') + note, data, note, found);
    return found;
}

QList<SyncConflictFile> FindSyncConflicts(const QString& dataDir, const QSet<QString>& noteIds) {
    QList<SyncConflictFile> found;
    const QString data = Folder(dataDir);
    Collect(data, data, QString(), found);
    // A set has no order of its own; sorted, the notes come out as in the full search.
    QStringList notes(noteIds.begin(), noteIds.end());
    std::sort(notes.begin(), notes.end());
    const QString base = data + QStringLiteral("/base/");
    for (const QString& note : notes) {
        if (!IsValidNoteId(note)) continue;
        const QFileInfo folder(base + note);
        // isDir() follows links and so does opendir(), so a linked folder has to be turned away
        // here. In the full search Names() has already dropped it.
        if (folder.isDir() && !folder.isSymLink()) Collect(base + note, data, note, found);
    }
    return found;
}

QSet<QString> NoteFoldersWithSyncConflicts(const QString& dataDir, const std::atomic<bool>* stop) {
    QSet<QString> folders;
    const QString data = Folder(dataDir);
    const QString base = data + QStringLiteral("/base");
    QList<SyncConflictFile> found;
    for (const QString& note : Names(base, true)) {
        // Looked at between folders, so a stop takes effect after the current one. Relaxed order
        // is enough, as the flag announces no other data.
        if (stop && stop->load(std::memory_order_relaxed)) break;
        if (!IsValidNoteId(note)) continue;
        found.clear();
        Collect(base + QLatin1Char('/') + note, data, note, found);
        if (!found.isEmpty()) folders.insert(note);
    }
    return folders;
}

QString MoveConflictIntoDeleted(const QString& dataDir, const SyncConflictFile& file) {
    const QString folder = QDir(dataDir).filePath(QStringLiteral("deleted/sync-conflicts/") +
                                                  (file.noteId.isEmpty() ? QStringLiteral("catalogue") : file.noteId));
    const QString name = QFileInfo(file.path).fileName();
    CheckInsideDataFolder(folder + QLatin1Char('/') + name);
    MakeFolder(folder);
    QString target = folder + QLatin1Char('/') + name;
    // exists() follows links and says no for one whose target is gone, hence the second test. A
    // taken name "a.kvl" becomes "2-a.kvl", then "3-a.kvl", which keeps the extension.
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = folder + QLatin1Char('/') + QString::number(n) + QLatin1Char('-') + name;
    // A rename within the data folder: the copy is never read and rewritten.
    if (!QFile::rename(file.path, target))
        throw Error(ResString(msg::kCannotWriteFile).arg(QDir::toNativeSeparators(target), QStringLiteral("rename")));
    return target;
}

}  // namespace korvel
