#include "platform/note_folder_watch.h"

#include <QFile>
#include <QHash>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace korvel {

namespace {

constexpr uint32_t kBaseMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// A file replaced by rename, written in place, made, removed or made
// unreadable. IN_DONT_FOLLOW: a link in base/ is never watched through
// (its target may change without an event here).
constexpr uint32_t kFolderMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_MODIFY |
                                 IN_ATTRIB | IN_DELETE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;

bool MayHoldFolder(unsigned char type) { return type == DT_DIR || type == DT_LNK || type == DT_UNKNOWN; }

}  // namespace

bool IsRemoteFileSystemType(long type) {
    switch (static_cast<unsigned long>(type) & 0xFFFFFFFFul) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x65735546:  // FUSE (sshfs, rclone, virtiofs...)
    case 0x01021997:  // 9P
    case 0x73757245:  // CODA
    case 0x5346414F:  // AFS
    case 0x6B414653:  // kAFS
    case 0x00C36400:  // CEPH
    case 0x564C:      // NCP
    case 0x7461636F:  // OCFS2
    case 0x01161970:  // GFS2
    case 0x0BD00BD0:  // Lustre
    case 0x20030528:  // OrangeFS
        return true;
    default:
        return false;
    }
}

void FolderChanges::Merge(const FolderChanges& later) {
    everything = everything || later.everything;
    baseChanged = baseChanged || later.baseChanged;
    names.unite(later.names);
}

NoteFolderWatch::NoteFolderWatch(const QString& baseFolder)
    : base_(baseFolder), basePath_([&] {
          QByteArray path = QFile::encodeName(baseFolder);
          if (!path.endsWith('/')) path.append('/');
          return path;
      }()) {
#ifdef KORVEL_TEST_HOOKS
    // The benchmark measures the fallback in the real program this way.
    if (qEnvironmentVariableIsSet("KORVEL_WATCH_LIMIT")) watchLimit_ = qEnvironmentVariableIntValue("KORVEL_WATCH_LIMIT");
#endif
}

NoteFolderWatch::~NoteFolderWatch() {
    stop_.store(true);
    if (starter_.joinable()) starter_.join();
    if (fd_ >= 0) ::close(fd_);
}

int NoteFolderWatch::AddReader() {
    std::lock_guard lock(mutex_);
    readers_.push_back(Reader{});
    return int(readers_.size()) - 1;
}

NoteFolderWatch::State NoteFolderWatch::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

QString NoteFolderWatch::givenUpReason() const {
    std::lock_guard lock(mutex_);
    return reason_;
}

void NoteFolderWatch::SetWatchLimitForTests(int limit) {
    std::lock_guard lock(mutex_);
    watchLimit_ = limit;
}

void NoteFolderWatch::StartInBackground() {
    std::lock_guard lock(mutex_);
    if (state_ != State::Idle || starting_ || stop_.load()) return;
    if (starter_.joinable()) starter_.join();  // finished: starting_ is false
    starting_ = true;
    starter_ = std::thread([this] {
        // Behind the program's own work: one lookup per note folder.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
        Start();
        std::lock_guard done(mutex_);
        starting_ = false;
    });
}

void NoteFolderWatch::Start() {
    int limit = -1;
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::Idle) return;
        state_ = State::Starting;
        limit = watchLimit_;
    }
    // Built aside, without the lock: readers meanwhile get "everything" and
    // the queue is not read until the names of its watches are known.
    enum class Outcome { Ready, Retry, GiveUp } outcome = Outcome::Ready;
    QString reason;
    int fd = -1;
    int baseWd = -1;
    int count = 0;
    QHash<int, QByteArray> names;
    QSet<QByteArray> unwatchable;
    auto add = [&](const QByteArray& path, uint32_t mask, int& wd) -> int {
        if (limit >= 0 && count >= limit) return ENOSPC;
        wd = ::inotify_add_watch(fd, path.constData(), mask);
        if (wd < 0) return errno;
        ++count;
        return 0;
    };
    [&] {
        struct statfs info {};
        if (::statfs(basePath_.constData(), &info) != 0) {
            outcome = Outcome::Retry;  // no base/ yet
            return;
        }
        if (IsRemoteFileSystemType(info.f_type)) {
            outcome = Outcome::GiveUp;
            reason = QStringLiteral("network or FUSE file system (type 0x%1)").arg(qulonglong(info.f_type), 0, 16);
            return;
        }
        fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd < 0) {
            // Out of instances (other programs hold them): tried again at
            // the next start; without inotify at all, never.
            outcome = errno == EMFILE || errno == ENFILE || errno == ENOMEM ? Outcome::Retry : Outcome::GiveUp;
            reason = QStringLiteral("inotify: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        // base/ first: an entry made while the list is read is in the list,
        // in the queue, or both.
        if (const int error = add(basePath_, kBaseMask, baseWd)) {
            if (error == ENOSPC || error == ENOMEM) {
                outcome = Outcome::GiveUp;
                reason = QStringLiteral("watch limit reached");
            } else {
                outcome = Outcome::Retry;
            }
            return;
        }
        DIR* dir = ::opendir(basePath_.constData());
        if (!dir) {
            outcome = Outcome::Retry;
            return;
        }
        int seen = 0;
        while (const dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
            if ((++seen & 1023) == 0 && stop_.load(std::memory_order_relaxed)) {
                outcome = Outcome::Retry;
                break;
            }
            // A plain file in base/ holds nothing; it becoming a folder is
            // an event of base/.
            if (!MayHoldFolder(entry->d_type)) continue;
            const QByteArray entryName(name);
            int wd = -1;
            const int error = add(basePath_ + entryName, kFolderMask, wd);
            if (error == 0) {
                names.insert(wd, entryName);
            } else if (error == ENOSPC || error == ENOMEM) {
                outcome = Outcome::GiveUp;
                reason = QStringLiteral("watch limit reached");
                break;
            } else if (error != ENOENT) {
                unwatchable.insert(entryName);  // a link, or no permission
            }
        }
        ::closedir(dir);
    }();

    std::lock_guard lock(mutex_);
    if (outcome != Outcome::Ready || stop_.load()) {
        // Every watch goes with the descriptor.
        if (fd >= 0) ::close(fd);
        state_ = outcome == Outcome::GiveUp ? State::GivenUp : State::Idle;
        reason_ = reason;
        return;
    }
    fd_ = fd;
    baseWd_ = baseWd;
    watchCount_ = count;
    names_ = std::move(names);
    unwatchable_ = std::move(unwatchable);
    ++generation_;
    state_ = State::Watching;
}

NoteFolderWatch::AddOutcome NoteFolderWatch::addFolderWatch(const QByteArray& name, int& wd) {
    if (watchLimit_ >= 0 && watchCount_ >= watchLimit_) return AddOutcome::LimitReached;
    wd = ::inotify_add_watch(fd_, (basePath_ + name).constData(), kFolderMask);
    if (wd >= 0) {
        ++watchCount_;
        return AddOutcome::Watched;
    }
    if (errno == ENOSPC || errno == ENOMEM) return AddOutcome::LimitReached;
    if (errno == ENOENT) return AddOutcome::Gone;
    return AddOutcome::Unwatchable;
}

void NoteFolderWatch::dropWatchLocked(State next, const QString& reason) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    baseWd_ = -1;
    watchCount_ = 0;
    names_ = {};
    unwatchable_.clear();
    state_ = next;
    reason_ = reason;
}

void NoteFolderWatch::noteChangedLocked(const QByteArray& name, bool baseEntry) {
    for (Reader& reader : readers_) {
        reader.pending.names.insert(name);
        if (baseEntry) reader.pending.baseChanged = true;
    }
}

void NoteFolderWatch::drainLocked() {
    alignas(inotify_event) char buffer[64 * 1024];
    while (state_ == State::Watching) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // EAGAIN: nothing more queued
        for (ssize_t at = 0; at < n && state_ == State::Watching;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            const QByteArray name = event->len ? QByteArray(event->name) : QByteArray();
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were lost, folders made meanwhile may lack their
                // watch: set up again from the start.
                dropWatchLocked(State::Idle);
                return;
            }
            if (event->wd == baseWd_) {
                if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) {
                    dropWatchLocked(State::Idle);  // base/ itself replaced
                    return;
                }
                if (name.isEmpty()) continue;
                if (event->mask & (IN_CREATE | IN_MOVED_TO)) {
                    unwatchable_.remove(name);
                    struct stat info {};
                    const bool folderOrLink = (event->mask & IN_ISDIR) ||
                                              (::lstat((basePath_ + name).constData(), &info) == 0 && S_ISLNK(info.st_mode));
                    int wd = -1;
                    switch (folderOrLink ? addFolderWatch(name, wd) : AddOutcome::Gone) {
                    case AddOutcome::Watched:
                        // A folder renamed within base/ keeps its watch
                        // under its new name.
                        names_.insert(wd, name);
                        break;
                    case AddOutcome::Unwatchable:
                        unwatchable_.insert(name);
                        break;
                    case AddOutcome::LimitReached:
                        dropWatchLocked(State::GivenUp, QStringLiteral("watch limit reached"));
                        return;
                    case AddOutcome::Gone:
                        break;
                    }
                } else if (event->mask & (IN_DELETE | IN_MOVED_FROM)) {
                    unwatchable_.remove(name);
                }
                noteChangedLocked(name, true);
                continue;
            }
            const QByteArray folder = names_.value(event->wd);
            if (folder.isEmpty()) continue;
            if (event->mask & IN_IGNORED) {
                // The folder is gone (its removal came as an event of base/).
                names_.remove(event->wd);
                --watchCount_;
            }
            noteChangedLocked(folder, false);
        }
    }
}

FolderChanges NoteFolderWatch::Take(int reader) {
    std::lock_guard lock(mutex_);
    Reader& r = readers_.at(size_t(reader));
    if (state_ == State::Watching) drainLocked();
    if (state_ != State::Watching) {
        r.seen = 0;
        r.pending = FolderChanges::None();
        return FolderChanges::Everything();
    }
    if (r.seen != generation_) {
        // The first answer from this setup: a full look, after every watch.
        r.seen = generation_;
        r.pending = FolderChanges::None();
        return FolderChanges::Everything();
    }
    FolderChanges out = std::move(r.pending);
    r.pending = FolderChanges::None();
    out.everything = false;
    out.names.unite(unwatchable_);
    return out;
}

}  // namespace korvel
