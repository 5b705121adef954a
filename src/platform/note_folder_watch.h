#pragma once
// NoteFolderWatch: which entries of base/ (the note folders) changed since a
// reader last asked, told by the kernel (inotify), so the passes over the
// notes read a few folders instead of every one of them.
//
// Never missing a change rests on the order of the setup: base/ is watched
// first, then listed, then each folder is watched, and only then does a
// reader look at everything once (its first answer is "everything"). A
// change after a folder's watch exists comes as an event; one before it is
// seen by that full look. A folder that appears later is watched when its
// event is read, before any reader is told about it.
//
// Where the kernel cannot be trusted to tell (the system's watch limit
// reached, a data folder on a network or FUSE file system, whose other
// machines raise no local event, the event queue overflowed, base/ itself
// replaced) every answer is "everything": the readers fall back to full
// passes. An entry whose folder cannot be watched (a link, no permission)
// is named in every answer.
//
// Safe on any thread: readers on a worker and on the main thread share one
// watch. No widgets, no event loop: events are read when a reader asks.
#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace korvel {

struct FolderChanges {
    // Any folder may have changed: the reader looks at every one.
    bool everything = true;
    // Entries of base/ itself came, went or were renamed.
    bool baseChanged = false;
    // The entries of base/ (folder names) whose folder or entry changed.
    QSet<QByteArray> names;

    static FolderChanges Everything() { return FolderChanges{}; }
    static FolderChanges None() { return FolderChanges{false, false, {}}; }
    // Folds later changes in, for a reader that could not act on these yet.
    void Merge(const FolderChanges& later);
};

class NoteFolderWatch {
public:
    enum class State { Idle, Starting, Watching, GivenUp };

    // Cheap: no system call until Start.
    explicit NoteFolderWatch(const QString& baseFolder);
    ~NoteFolderWatch();
    NoteFolderWatch(const NoteFolderWatch&) = delete;
    NoteFolderWatch& operator=(const NoteFolderWatch&) = delete;

    const QString& baseFolder() const { return base_; }
    // A reader of its own changes; its first answer is "everything".
    int AddReader();

    // Watches base/ and every folder in it: one system call per note, so
    // never on the start-up path. Returns at once when already watching,
    // starting or given up. Without a base/ yet, or with the system's
    // inotify instances all taken, it stays Idle (tried again at the next
    // Start).
    void Start();
    // The same on a thread of its own, at a lower priority.
    void StartInBackground();

    // What changed since this reader last asked. Reads the kernel's queue.
    FolderChanges Take(int reader);

    State state() const;
    // Why the watch is not on: given up, or its last start failed.
    QString givenUpReason() const;
    // Tests: the system's limit on watches, as though this many were all
    // it allows (tests cannot change /proc). Set before Start.
    void SetWatchLimitForTests(int limit);

private:
    struct Reader {
        quint64 seen = 0;  // the setup the reader's last answer came from
        FolderChanges pending = FolderChanges::None();
    };
    enum class AddOutcome { Watched, Gone, Unwatchable, LimitReached };

    AddOutcome addFolderWatch(const QByteArray& name, int& wd);
    void drainLocked();
    void noteChangedLocked(const QByteArray& name, bool baseEntry);
    void dropWatchLocked(State next, const QString& reason = QString());

    const QString base_;
    const QByteArray basePath_;  // encoded, with a trailing '/'
    mutable std::mutex mutex_;
    State state_ = State::Idle;
    QString reason_;
    int fd_ = -1;
    int baseWd_ = -1;
    int watchLimit_ = -1;  // -1: the system's own
    int watchCount_ = 0;
    quint64 generation_ = 0;
    QHash<int, QByteArray> names_;  // by watch descriptor
    QSet<QByteArray> unwatchable_;
    std::vector<Reader> readers_;
    std::thread starter_;
    bool starting_ = false;  // starter_ has not finished
    std::atomic<bool> stop_{false};
};

// File systems where changes made elsewhere raise no local event: network
// and cluster file systems, FUSE. type is statfs's f_type.
bool IsRemoteFileSystemType(long type);

}  // namespace korvel
