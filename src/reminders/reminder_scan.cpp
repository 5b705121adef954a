#include "reminders/reminder_scan.h"

#include <QFile>

#include <algorithm>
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

enum class ReadOutcome { Missing, Read, Failed };

// One open per note: a note without a reminder costs a failed open only.
// Non-blocking, and only regular files are read, so a FIFO in place of the
// file cannot hang the pass; a file over the limit is refused unread.
ReadOutcome ReadIfPresent(const QByteArray& path, QByteArray& bytes, QString& reason) {
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) return ReadOutcome::Missing;
        reason = QString::fromLocal8Bit(std::strerror(error));
        return ReadOutcome::Failed;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        reason = ResString(msg::kReminderNotRegularFile);
        return ReadOutcome::Failed;
    }
    if (info.st_size > remind::kFileLimit) {
        ::close(fd);
        reason = FileTooLargeMessage(QFile::decodeName(path), remind::kFileLimit);
        return ReadOutcome::Failed;
    }
    bytes.clear();
    char buffer[4096];
    while (bytes.size() <= remind::kFileLimit) {
        const qsizetype room = std::min<qsizetype>(sizeof buffer, remind::kFileLimit + 1 - bytes.size());
        const ssize_t n = ::read(fd, buffer, static_cast<size_t>(room));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            reason = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            return ReadOutcome::Failed;
        }
        if (n == 0) break;
        bytes.append(buffer, n);
    }
    ::close(fd);
    // Grown since it was looked at: refused all the same.
    if (bytes.size() > remind::kFileLimit) {
        reason = FileTooLargeMessage(QFile::decodeName(path), remind::kFileLimit);
        return ReadOutcome::Failed;
    }
    return ReadOutcome::Read;
}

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

}  // namespace

QString UnreadableEntryText(const QString& noteId) { return ResString(msg::kUnreadableReminderEntry).arg(noteId); }

ScanResult ScanReminders(const QString& baseFolder, const QDateTime& now, const std::atomic<bool>* stop) {
    ScanResult result;
    QByteArray base = QFile::encodeName(baseFolder);
    if (!base.endsWith('/')) base.append('/');
    QByteArray bytes;
    QString reason;
    for (const QByteArray& name : ListFolder(base)) {
        if (stop && stop->load(std::memory_order_relaxed)) {
            result.stopped = true;
            return result;
        }
        ++result.noteCount;
        const ReadOutcome outcome = ReadIfPresent(base + name + "/remind.kvl", bytes, reason);
        if (outcome == ReadOutcome::Missing) continue;
        ++result.reminderCount;
        const QString noteId = QFile::decodeName(name);
        try {
            if (outcome == ReadOutcome::Failed) throw Error(reason);
            const ReminderRecord reminder = ParseReminderLines(ParseLines(bytes).lines);
            const std::optional<DueInfo> due = ClassifyReminder(reminder.date, reminder.hour, reminder.minute, now);
            if (!due) continue;
            result.entries.append(ScanEntry{noteId, DueText(reminder.title, *due), due->state, due->dueNow, due->overdue(),
                                            reminder.title});
        } catch (const Error& e) {
            result.skipped.append(SkippedReminder{noteId, e.message()});
            result.entries.append(ScanEntry{noteId, UnreadableEntryText(noteId), DueState::DaysOverdue, false, false, QString()});
        }
    }
    return result;
}

int AdvanceAlertGate(int gate) { return gate >= kAlertGateOpen ? 0 : gate + 1; }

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
