#pragma once
// Marks that a copy of the window program runs on a data folder. The lock
// file and the socket of the running copy live in the user's runtime folder
// (readable by the user alone) under a name made from the data folder, so
// another user can neither hold nor command this copy, and a copy on
// another data folder runs alongside. A copy that crashed leaves its lock
// file behind; the next copy takes it over once that process is gone.
#include <QString>
#include <memory>

class QLockFile;

namespace korvel {

struct InstanceNames {
    QString lockFile;  // full path
    QString socket;    // full path of the local socket
};

// The names for the data folder (resolved through links, so two spellings of
// one folder give one name).
InstanceNames InstanceNamesFor(const QString& dataFolder);

class InstanceLock {
public:
    explicit InstanceLock(const QString& dataFolder);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this process now holds the lock (and keeps it until the
    // object goes); false when a living copy holds it, or the lock cannot
    // be made at all (unreadable runtime folder).
    bool TryClaim();
    bool held() const { return held_; }
    // Whether the lock could not be made for a reason other than a running copy.
    bool failed() const { return failed_; }
    const InstanceNames& names() const { return names_; }

private:
    InstanceNames names_;
    std::unique_ptr<QLockFile> lock_;
    bool held_ = false;
    bool failed_ = false;
};

// True while a window program holds the lock of this data folder. Commands
// that write into the folder refuse then.
bool IsProgramRunningOn(const QString& dataFolder);

}  // namespace korvel
