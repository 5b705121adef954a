#pragma once
// Where a note's versions live: AppDir/history/<NoteId>/, beside base/ and
// never inside the note folder. Programs sharing the data folder copy a note
// folder whole when they delete or back it up and fail on an empty
// sub-folder in it, and every dated backup would carry up to 20 MB of
// versions a note.
//
// Earlier builds kept them in base/<NoteId>/history/. Such a folder (also one
// that comes back with a restored note or through a sync tool) is moved out
// by renames that never replace a file: whole when the note has no versions
// in the new place yet, else file by file, a sealed version's settings
// before its text, so a kill at any point leaves every version in one of the
// two places and the next move finishes. Readers read both places meanwhile.
#include <QRecursiveMutex>
#include <QString>
#include <functional>

namespace korvel {

// AppDir/history/<NoteId>/; empty for a malformed NoteId.
QString HistoryFolder(const QString& noteId);
// base/<NoteId>/history/, where earlier builds kept them; empty for a
// malformed NoteId.
QString OldHistoryFolder(const QString& noteId);

// Held by every change of a history in this process (keep, thin, drop,
// move), so the start's move on its own thread never crosses a save's.
QRecursiveMutex& HistoryMutex();

// Whether the note folder has a "history" entry of any kind (one lstat).
bool HasOldHistory(const QString& noteId);

struct HistoryMove {
    int moved = 0;      // files moved into the new place
    bool left = false;  // the old folder stays: a link, a sub-folder, a move that failed
};
// Moves base/<NoteId>/history/ into history/<NoteId>/; its folder goes once
// empty. A name already taken there gets the next free one ("-2", "-3" for
// a version, as two versions of one second are named; "moved-<n>-" before
// anything else). Links (the folder itself or in it) and sub-folders are
// left alone and never followed, and so is a folder outside the data folder.
HistoryMove MoveOldHistory(const QString& noteId);

// Tests: called before each rename of a move; a throw stands for a kill
// at that point (nothing after it runs).
void SetHistoryMoveHookForTests(std::function<void()> beforeEachRename);

// Removes history/<NoteId>/ when nothing is in it (and history/ when that
// was its last note).
void RemoveEmptyHistoryFolder(const QString& noteId);

}  // namespace korvel
