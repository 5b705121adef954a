#pragma once
// File sync tools (Syncthing, the Nextcloud and ownCloud clients, Dropbox)
// keep both sides of a file changed on two machines: one under its name,
// the other under a conflict name beside it. This recognises those names and
// gives back the name of the file they are a version of.
#include <QString>
#include <optional>

namespace korvel {

struct SyncConflictName {
    QString original;  // the file's own name ("start.kvl")
    QString tool;      // "Syncthing", "Nextcloud", "ownCloud", "Dropbox"
    QString marker;    // what the tool put into the name: copies of one sync share it
};

// The conflict copy's original name and tool, or nothing for a name that is
// not a conflict name. Only the tools' exact shapes are taken, each with its
// date and time: a name that merely contains "conflicted copy" is not one.
//   Syncthing  <stem>.sync-conflict-<yyyymmdd>-<hhmmss>-<device>.<ext>
//   Nextcloud  <stem> (conflicted copy [<who> ]<yyyy-mm-dd hhmmss>).<ext>
//   ownCloud   <stem>_conflict-<yyyymmdd>-<hhmmss>.<ext>
//   Dropbox    <stem> (<who>'s conflicted copy <yyyy-mm-dd>[ (<n>)]).<ext>
std::optional<SyncConflictName> ParseSyncConflictName(const QString& fileName);

// A file a sync tool is still writing (Syncthing's ".syncthing.<name>.tmp"
// and "~syncthing~<name>.tmp", Nextcloud's ".<name>.~<id>"): such
// partials are not ours to copy.
bool IsSyncToolTemporary(const QString& fileName);

}  // namespace korvel
