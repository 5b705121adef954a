#pragma once
// A deleted note's folder goes into the archive (deleted/<NoteId>_<caption>/,
// origin.kvl beside its files) by one rename, before its node leaves the
// catalogue. What another copy of the program writes into base/<NoteId>/
// after that lands in a folder of its own (its save makes the folder again)
// and is never removed here.
#include <QDateTime>
#include <QString>
#include <functional>

#include "catalogue/catalogue_tree.h"

namespace korvel {

// Moves node's note folder into a free archive folder and writes origin.kvl
// there; returns the archive folder. Free: deleted/<NoteId>_<caption>/, else
// that name with " (2)", " (3)"... (the same note deleted before): an
// archive is never written into. One rename where deleted/ and base/ share a
// file system, under a name of the NoteId alone when the caption's name
// cannot be made there. Across file systems the note folder is first
// renamed aside in base/ (see staging_folders.h), so nothing written into
// base/<NoteId>/ afterwards is in it, then copied, and removed only once
// the copy is whole. A note folder that is a link: what it points to is
// copied and stays, the link goes. Throws Error (the message of a failed
// archive copy): then base/<NoteId> holds what it held, and no partial
// archive is left.
QString MoveNoteIntoArchive(const CatalogueNode& node, const QDateTime& when);

// Tests: a step of MoveNoteIntoArchive about to happen. Before the rename
// straight into deleted/ (path: the archive folder) the hook's errno makes
// it fail (0: it is tried); after the note folder was set aside (path: that
// folder) the hook stands for another copy writing meanwhile (its result
// is ignored). nullptr for none.
enum class ArchiveStep { RenameIntoArchive, SetAside };
void SetArchiveStepHookForTests(std::function<int(ArchiveStep step, const QString& path)> hook);

}  // namespace korvel
