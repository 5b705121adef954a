#pragma once
// Folders of our own that hold note text outside the data folder (the
// search cache, recovered notes): only their owner may enter them and their
// files are the owner's alone, whatever the umask is or an older run left.
#include <QString>

namespace korvel {

// Makes the folder (with its parents) and narrows it to its owner: no
// group or other bits. Returns false when it stays open to others (not our
// folder); throws Error when it cannot be made.
bool MakePrivateFolder(const QString& folder);

// Narrows an existing file (or folder) to its owner; a missing one is fine.
// Returns false when it stays open to others.
bool NarrowToOwner(const QString& path);

}  // namespace korvel
