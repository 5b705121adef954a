#pragma once
// The conflict copies a sync tool left in the data folder: beside the
// catalogue files, and in the note folders beside a note's files. Each is a
// version of one of our files that lost a race on another machine; it is
// turned into something the user can see (a conflict note, nodes merged
// into the tree), then moved into deleted/ so it is taken once.
#include <QList>
#include <QSet>
#include <QString>
#include <atomic>

namespace korvel {

struct SyncConflictFile {
    QString path;      // full path
    QString relative;  // to the data folder ("base/<NoteId>/start.sync-conflict-….kvl")
    QString original;  // the file it is a version of ("start.kvl", "test.tre")
    QString tool;
    QString marker;    // what the tool put into the name (copies of one sync share it)
    QString noteId;    // the note folder it lies in; empty beside the catalogue
};

// Every conflict copy of one of our files (a note folder's place record
// node.kvl included), catalogue files first, then by note folder and name.
// Links and folders that are links are left out.
QList<SyncConflictFile> FindSyncConflicts(const QString& dataDir);
// The same beside the catalogue and in the named note folders only (the
// ones a watch of the folders says changed).
QList<SyncConflictFile> FindSyncConflicts(const QString& dataDir, const QSet<QString>& noteIds);
// The NoteIds of the note folders that hold a conflict copy of one of our
// files, every folder looked at. A listing only (nothing read, nothing
// moved), so it may run off the window's thread; once *stop is set it ends
// with what it found so far.
QSet<QString> NoteFoldersWithSyncConflicts(const QString& dataDir, const std::atomic<bool>* stop = nullptr);

// Moves a conflict copy into deleted/sync-conflicts/<NoteId or
// "catalogue">/ under its own name (a number added when taken), never
// deleting anything. Returns the new path; throws Error.
QString MoveConflictIntoDeleted(const QString& dataDir, const SyncConflictFile& file);

}  // namespace korvel
