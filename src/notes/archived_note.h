#pragma once
// A note the other copy removed while this copy changed its node (renamed,
// moved, wrote it): the merge keeps the node, and its folder comes back from
// the archive the removal made. The archive itself stays.
#include <QString>

namespace korvel {

// Copies the newest archive of the note (deleted/<NoteId>_<caption>/) back
// to base/<NoteId>/, made under a temporary name and renamed into place.
// False when there is no archive of it or base/<NoteId> exists; throws Error
// when the copy cannot be made (nothing is left behind).
bool RestoreArchivedNoteFolder(const QString& noteId);

// A note folder made again by a save after another copy moved it into the
// archive holds only what the save writes: the files it lacks (pictures,
// the reminder) are copied in from the note's newest archive, never over a
// file that is there. Returns how many; failures leave the file out.
int CompleteFromArchive(const QString& noteId);

}  // namespace korvel
