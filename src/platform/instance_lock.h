#pragma once
// Marks that a process works on a data folder: the window program for its
// whole run, a korvel-cli command that writes into the folder for the
// length of the command. The lock is a kernel lock (an open file
// description lock) on a file in the user's runtime folder, named from the
// data folder: it goes with its holder, however that holder ends, so a file
// left by a dead process never blocks, whatever it says, and a living
// holder is always seen. The file also names its holder (pid, program,
// host), for messages only. The runtime folder is the user's alone (0700),
// the files in it 0600, so another user can neither hold nor command a copy.
#include <QString>

namespace korvel {

struct InstanceNames {
    QString lockFile;  // full path; empty when no private runtime folder can be had
    QString socket;    // full path of the local socket
};

// The names for the data folder (resolved through links, so two spellings of
// one folder give one name). Makes the runtime folder when it is missing and
// narrows it to 0700 when it is ours and wider.
InstanceNames InstanceNamesFor(const QString& dataFolder);

class InstanceLock {
public:
    enum class Role {
        Window,   // the window program, which answers on the socket
        Command,  // a korvel-cli command that writes into the folder
    };

    explicit InstanceLock(const QString& dataFolder, Role role = Role::Window);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this object now holds the lock (and keeps it until it goes);
    // false at once, without waiting, when another holder has it or the lock
    // cannot be made at all. Two objects of one process exclude each other too.
    bool TryClaim();
    bool held() const { return fd_ >= 0; }
    // Whether the last claim failed for a reason other than another holder
    // (no usable runtime folder, a lock file that is not ours); error() says why.
    bool failed() const { return !error_.isEmpty(); }
    const QString& error() const { return error_; }
    const InstanceNames& names() const { return names_; }

private:
    InstanceNames names_;
    Role role_;
    int fd_ = -1;
    QString error_;
};

// Who holds the lock of a data folder now.
struct InstanceHolder {
    bool held = false;  // a living process holds the lock (the kernel's word)
    // What the holder wrote; empty or 0 while it has not written yet, or
    // when the file holds something else.
    qint64 pid = 0;
    QString program;
    QString host;

    bool isWindowProgram() const;
    // "korvel-cli, pid 1234" and the like, for messages.
    QString describe() const;
};

// Looks without taking: a process claiming the lock at this moment never
// finds it taken by a look.
InstanceHolder InstanceHolderOf(const QString& dataFolder);

// True while the window program holds the lock of this data folder.
bool IsProgramRunningOn(const QString& dataFolder);

}  // namespace korvel
