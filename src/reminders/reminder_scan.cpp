/*
 * Reads the reminder files of the note folders and turns them into the list of coming events.
 * Reading and judging are kept apart: ReadHeld records what a file holds, and AppendHeld weighs
 * that against the clock. ScanReminders does both for each folder in turn, while ReminderPassCache
 * keeps what was read and judges it anew at each pass. PassAlerts then picks the titles to
 * announce from either result, using a gate that the caller owns and moves on.
 */
#include "reminders/reminder_scan.h"

#include <QFile>

#include <algorithm>
#include <optional>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/error.h"
#include "platform/line_file.h"
#include "base/messages.h"
#include "reminders/reminder_file.h"

namespace korvel {

namespace {

// What remind.kvl of one folder holds; nothing when there is none. One open
// per note, relative to base/: a note without a reminder costs one failed
// lookup. Non-blocking, and only regular files are read, so a FIFO in place
// of the file cannot hang the pass; a file over the limit is refused
// unread.
std::optional<HeldReminder> ReadHeld(int baseFd, const QByteArray& name) {
    using Kind = HeldReminder::Kind;
    HeldReminder held;
    const QByteArray relative = name + "/remind.kvl";
    const int fd = ::openat(baseFd, relative.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because later calls may overwrite errno.
        const int error = errno;
        // No such file, or the entry in base/ is itself a plain file: either way there is no
        // reminder. Other errors, such as a denied permission, are held so that the note still
        // shows up in the list.
        if (error == ENOENT || error == ENOTDIR) return std::nullopt;
        held.kind = Kind::SystemError;
        held.systemError = QString::fromLocal8Bit(std::strerror(error));
        return held;
    }
    struct stat info {};
    // Asks about the open descriptor, not the path, so the file checked is the file read even if
    // the name is replaced in between.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        held.kind = Kind::NotRegularFile;
        return held;
    }
    if (info.st_size > remind::kFileLimit) {
        ::close(fd);
        held.kind = Kind::TooLarge;
        return held;
    }
    QByteArray bytes;
    char buffer[4096];
    while (bytes.size() <= remind::kFileLimit) {
        // Reads up to one byte past the limit. After 65536 bytes the room is 1: if that byte
        // arrives the file is too large, and if the read gives 0 it fits exactly.
        const qsizetype room = std::min<qsizetype>(sizeof buffer, remind::kFileLimit + 1 - bytes.size());
        const ssize_t n = ::read(fd, buffer, static_cast<size_t>(room));
        // A read interrupted by a signal before any data came is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            held.kind = Kind::SystemError;
            // The text is made before close, which may change errno.
            held.systemError = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            return held;
        }
        if (n == 0) break;
        bytes.append(buffer, n);
    }
    ::close(fd);
    // Grown since it was looked at: refused all the same.
    if (bytes.size() > remind::kFileLimit) {
        held.kind = Kind::TooLarge;
        return held;
    }
    try {
        held.reminder = ParseReminderLines(ParseLines(bytes).lines);
    } catch (const Error&) {
        held.kind = Kind::NotAReminder;
        held.bytes = bytes;
    }
    return held;
}

// One note's entry of the pass (when it is listed) against now.
void AppendHeld(ScanResult& result, const QByteArray& base, const QByteArray& name, const HeldReminder& held,
                const QDateTime& now) {
    using Kind = HeldReminder::Kind;
    // Counted before anything is judged, so a reminder too far ahead to be listed and one that
    // does not read are both included.
    ++result.reminderCount;
    const QString noteId = QFile::decodeName(name);
    // Every way of being unreadable becomes an Error here, so one handler makes the entry. It also
    // catches an hour or minute that ClassifyReminder cannot parse, which ReadHeld lets through.
    try {
        switch (held.kind) {
        case Kind::SystemError:
            throw Error(held.systemError);
        case Kind::NotRegularFile:
            throw Error(ResString(msg::kReminderNotRegularFile));
        case Kind::TooLarge:
            throw Error(FileTooLargeMessage(QFile::decodeName(base + name + "/remind.kvl"), remind::kFileLimit));
        case Kind::NotAReminder:
            ParseReminderLines(ParseLines(held.bytes).lines);  // throws, in today's words
            // Keeps this case from running on into the next one with an empty record, should the
            // parse above ever return.
            throw Error(QString());
        case Kind::Reminder:
            break;
        }
        const ReminderRecord& reminder = held.reminder;
        const std::optional<DueInfo> due = ClassifyReminder(reminder.date, reminder.hour, reminder.minute, now);
        if (!due) return;
        result.entries.append(
            ScanEntry{noteId, DueText(reminder.title, *due), due->state, due->dueNow, due->overdue(), reminder.title});
    } catch (const Error& e) {
        result.skipped.append(SkippedReminder{noteId, e.message()});
        // The state puts it in the last grade, but overdue is passed as false on purpose:
        // PassAlerts goes by that flag, so the entry is never announced.
        result.entries.append(ScanEntry{noteId, UnreadableEntryText(noteId), DueState::DaysOverdue, false, false, QString()});
    }
}

// Names stay as raw bytes, as the system gave them, so they can be used to open the folders again.
// A folder that cannot be opened gives an empty list.
QList<QByteArray> ListFolder(const QByteArray& folder) {
    QList<QByteArray> names;
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        names.append(QByteArray(name));
    }
    ::closedir(dir);
    // The file system's own order differs between systems; name order
    // keeps the list steady from pass to pass.
    std::sort(names.begin(), names.end());
    return names;
}

// Must skip the same two names as ListFolder, since Pass takes its note count from either one.
int CountFolder(const QByteArray& folder) {
    int count = 0;
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return count;
    while (const dirent* entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) ++count;
    ::closedir(dir);
    return count;
}

// The trailing '/' lets a name be appended directly, and gives Pass one form to compare with
// base_.
QByteArray BasePath(const QString& baseFolder) {
    QByteArray base = QFile::encodeName(baseFolder);
    if (!base.endsWith('/')) base.append('/');
    return base;
}

// Closes the folder on every way out of a pass, early returns included. Do not copy it: both
// copies would close the same descriptor.
struct FolderHandle {
    explicit FolderHandle(const QByteArray& path) : fd(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~FolderHandle() {
        if (fd >= 0) ::close(fd);
    }
    const int fd;
};

// Relaxed order is enough, as no other data is read on the strength of the flag. A null pointer
// means the pass cannot be stopped.
bool Stopped(const std::atomic<bool>* stop) { return stop && stop->load(std::memory_order_relaxed); }

}  // namespace

QString UnreadableEntryText(const QString& noteId) { return ResString(msg::kUnreadableReminderEntry).arg(noteId); }

ScanResult ScanReminders(const QString& baseFolder, const QDateTime& now, const std::atomic<bool>* stop) {
    ScanResult result;
    const QByteArray base = BasePath(baseFolder);
    const QList<QByteArray> names = ListFolder(base);
    const FolderHandle folder(base);
    for (const QByteArray& name : names) {
        // Looked at before each folder, so a stop request waits for at most one file read.
        if (Stopped(stop)) {
            result.stopped = true;
            return result;
        }
        ++result.noteCount;
        if (const std::optional<HeldReminder> held = ReadHeld(folder.fd, name)) AppendHeld(result, base, name, *held, now);
    }
    return result;
}

ScanResult ReminderPassCache::Pass(const QString& baseFolder, const QDateTime& now, const FolderChanges& changes,
                                   const std::atomic<bool>* stop) {
    const QByteArray base = BasePath(baseFolder);
    // The steady clock is not moved by changes to the system time, so the backstop interval stays
    // true.
    const auto clock = std::chrono::steady_clock::now();
    const bool backstopDue = fullReadEvery_.count() > 0 && clock - lastFullRead_ >= fullReadEvery_;
    // A whole read is due when the watch cannot name the changes, when the last pass did not
    // complete, when the folder is another one, or when the interval has run out.
    const bool full = changes.everything || !whole_ || base != base_ || backstopDue;
    ScanResult stopped;
    stopped.stopped = true;
    if (full) {
        // Stays false until the reading is complete. A stop or an exception on the way thus leaves
        // a cache that the next pass reads whole.
        whole_ = false;
        base_ = base;
        held_.clear();
        const QList<QByteArray> names = ListFolder(base);
        const FolderHandle folder(base);
        for (const QByteArray& name : names) {
            if (Stopped(stop)) return stopped;
            if (std::optional<HeldReminder> held = ReadHeld(folder.fd, name)) held_.emplace(name, std::move(*held));
        }
        noteCount_ = int(names.size());
        lastFullRead_ = clock;
        ++fullReads_;
    } else {
        // What the watch names, in whatever order: the cache keeps name order.
        whole_ = false;
        if (changes.baseChanged) noteCount_ = CountFolder(base);
        const FolderHandle folder(base);
        for (const QByteArray& name : changes.names) {
            // Returning here leaves whole_ false, so the names not reached yet are covered by the
            // next pass's whole read.
            if (Stopped(stop)) return stopped;
            // A new or changed file replaces what was held; a file or folder that is gone drops
            // it. A name given twice does no harm.
            if (std::optional<HeldReminder> held = ReadHeld(folder.fd, name))
                held_.insert_or_assign(name, std::move(*held));
            else
                held_.erase(name);
        }
    }
    whole_ = true;
    return classify(now);
}

ScanResult ReminderPassCache::classify(const QDateTime& now) const {
    ScanResult result;
    result.noteCount = noteCount_;
    // The map is ordered by folder name, which gives the same order as the sorted list in
    // ScanReminders.
    for (const auto& [name, held] : held_) AppendHeld(result, base_, name, held, now);
    return result;
}

// Runs 0, 1, ... 36 and back to 0. Once an alert has set the gate to 0, it opens again 36 ticks
// later; a gate left unused closes at the next tick. A value above 36 also goes back to 0.
int AdvanceAlertGate(int gate) { return gate >= kAlertGateOpen ? 0 : gate + 1; }

// With the gate at 36 and the list overdue A, due now B, overdue C, the result is A and B: A sets
// the gate to 0, B ignores it, and C finds it closed.
QStringList PassAlerts(const ScanResult& result, int& gate) {
    QStringList titles;
    for (const ScanEntry& entry : result.entries) {
        if (entry.dueNow) {
            titles << entry.title;
        } else if (entry.overdue && gate == kAlertGateOpen) {
            gate = 0;
            titles << entry.title;
        }
    }
    return titles;
}

}  // namespace korvel
