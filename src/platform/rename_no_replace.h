#pragma once
// Moves inside one file system that never replace what is at the target:
// moving the pieces of a folder into another that may hold the same names
// must not lose either file.
#include <QString>

namespace korvel {

enum class MoveOutcome { Moved, TargetExists, Failed };

// Renames a file or a folder (a link is moved as the link) unless the
// target exists. Atomic where the file system can refuse an existing target
// itself (renameat2 RENAME_NOREPLACE; else a hard link, then the old name
// removed); on one that has neither, a look at the target comes first.
MoveOutcome RenameNoReplace(const QString& from, const QString& to);

// The same for a whole folder, telling why it did not move: 0, or the
// errno — EEXIST (or ENOTEMPTY) when to is taken, EXDEV when the two lie on
// different file systems. On file systems without the no-replace rename, a
// look first and a plain rename.
int RenameWithoutReplacing(const QString& from, const QString& to);

// Makes the renames into and out of a folder durable (nothing to lose on a
// file system that cannot sync a folder).
void SyncFolderEntries(const QString& folder);

}  // namespace korvel
