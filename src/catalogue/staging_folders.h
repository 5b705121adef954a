#pragma once
// Hidden folders of ours in base/ that carry notes on their way in or out:
// each is filled whole and then renamed, so no half-made note folder is ever
// seen. A kill leaves one behind; the start puts it right once it is an
// hour old (another copy's work in progress is never that old), and
// `korvel-cli check` lists it. None is named like a NoteId, so no catalogue,
// the original program's included, takes one for a note.
#include <QDateTime>
#include <QList>
#include <QString>

namespace korvel {

// How long a staging folder stays untouched before it counts as left by a kill.
constexpr qint64 kStaleStagingSeconds = 3600;

enum class StagingKind {
    Import,    // .korvel-import-XXXXXX: an import's note folders, none named yet
    NoteCopy,  // .<NoteId>.korvel-restore: a note copied from the archive or a backup
    NewNote,   // .<NoteId>.korvel-new: a new node's note before it takes its NoteId
    Deleting,  // .<NoteId>.korvel-deleting: a note folder set aside while it is copied into the archive
    Backup,    // .korvel-restore: a backup's notes waiting to be swapped in
};

// The import's mkdtemp pattern inside base/.
QString ImportStagingPattern(const QString& base);
// base/.<NoteId>.korvel-new (no trailing separator).
QString NewNoteStagingFolder(const QString& base, const QString& noteId);
// base/.<NoteId>.korvel-deleting (no trailing separator).
QString DeletingAsideFolder(const QString& base, const QString& noteId);

struct StagingFolder {
    QString name;
    QString path;    // no trailing separator
    StagingKind kind;
    QString noteId;  // NoteCopy, NewNote, Deleting
    QDateTime newest;  // of the folder and what it holds directly
};

// Our staging folders in base/ untouched for olderThanSeconds (every one
// for 0), in name order; links are never taken for one.
QList<StagingFolder> ListStagingFolders(const QString& base, qint64 olderThanSeconds);

// Puts right what kills left: import, note-copy and new-note folders are
// removed (nothing names what they hold; the sources stay where they were);
// a note folder set aside for deletion goes back to base/<NoteId> when no
// folder took that name meanwhile, else stays (check lists it). A backup's
// staged notes stay for the next restore to replace. Returns how many were
// settled.
int SettleStaleStagingFolders(const QString& base, qint64 olderThanSeconds = kStaleStagingSeconds);

}  // namespace korvel
