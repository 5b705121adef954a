#pragma once
// Renames that never take another entry's place: a folder renamed onto an
// empty folder would replace it with rename(2), and a note folder another
// copy has just made is never to be replaced.
#include <QString>

namespace korvel {

// Renames from to to when nothing is at to (on file systems without the
// no-replace rename, a look first and a plain rename). Returns 0 or the
// errno: EEXIST (or ENOTEMPTY) when to is taken, EXDEV when the two lie on
// different file systems.
int RenameWithoutReplacing(const QString& from, const QString& to);

// Syncs a folder's entries to disk (a rename in it lasts through a power
// cut); failures are ignored, as there is nothing left to undo.
void SyncFolderEntries(const QString& folder);

}  // namespace korvel
