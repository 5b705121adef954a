#include "notes/history_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSet>
#include <sys/stat.h>

#include "catalogue/note_id.h"
#include "notes/note_history.h"
#include "platform/app_dir.h"
#include "platform/rename_no_replace.h"

namespace korvel {

namespace {
const QString kFolderName = QStringLiteral("history");
// The highest "-N" a version's name takes (as VersionTime reads them).
constexpr int kMaxSameSecond = 9999;

// Anything at the path, a link or a dangling link too.
bool Taken(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

QString HistoryRoot() { return AppDir() + kFolderName; }

std::function<void()>& MoveHook() {
    static std::function<void()> hook;
    return hook;
}

MoveOutcome Move(const QString& from, const QString& to) {
    if (MoveHook()) MoveHook()();
    return RenameNoReplace(from, to);
}

class OldHistoryMover {
public:
    OldHistoryMover(const QString& from, const QString& to) : from_(from), to_(to) {}

    // Regular files only; anything else stays and keeps the folder.
    void MoveFiles(const QFileInfoList& entries, HistoryMove& result) {
        QSet<QString> files;
        for (const QFileInfo& entry : entries) {
            if (!entry.isSymLink() && entry.isFile())
                files.insert(entry.fileName());
            else
                result.left = true;
        }
        for (const QFileInfo& entry : entries) {
            const QString name = entry.fileName();
            if (!files.contains(name)) continue;
            const bool settingsOfVersion = name.endsWith(history::kSettingsSuffix) &&
                                           files.contains(name.chopped(history::kSettingsSuffix.size())) &&
                                           VersionTime(name.chopped(history::kSettingsSuffix.size()));
            if (settingsOfVersion) continue;  // moved with its text
            const bool moved = VersionTime(name) ? MoveVersion(name, files.contains(name + history::kSettingsSuffix))
                                                 : MoveOther(name);
            if (moved)
                ++result.moved;
            else
                result.left = true;
        }
    }

private:
    // The names a version may take: its own, then the same second's next.
    static QString Candidate(const QString& name, int n) {
        const QString stem = name.chopped(4);  // ".kvl"
        if (n == 1) return stem;
        const QString next = stem.left(15) + QStringLiteral("-%1").arg(n);  // "yyyyMMdd-HHmmss-N"
        return next == stem ? QString() : next;
    }

    bool MoveVersion(const QString& name, bool sealed) {
        const QString text = from_ + name;
        const QString settings = text + history::kSettingsSuffix;
        for (int n = 1; n <= kMaxSameSecond; ++n) {
            const QString stem = Candidate(name, n);
            if (stem.isEmpty()) continue;
            const QString toText = to_ + stem + QStringLiteral(".kvl");
            const QString toSettings = toText + history::kSettingsSuffix;
            if (Taken(toText)) continue;
            if (Taken(toSettings)) {
                // A sealed version whose settings went ahead when a kill cut
                // the move short: its text follows them.
                if (sealed) continue;
            } else if (sealed) {
                // The settings first: a sealed version is never found without
                // the check line that opens it.
                const MoveOutcome first = Move(settings, toSettings);
                if (first == MoveOutcome::TargetExists) continue;
                if (first == MoveOutcome::Failed) return false;
            }
            const MoveOutcome moved = Move(text, toText);
            if (moved == MoveOutcome::Moved) return true;
            if (sealed) Move(toSettings, settings);
            if (moved == MoveOutcome::Failed) return false;
        }
        return false;
    }

    bool MoveOther(const QString& name) {
        for (int n = 1; n <= kMaxSameSecond; ++n) {
            const QString target = n == 1 ? name : QStringLiteral("moved-%1-").arg(n) + name;
            const MoveOutcome moved = Move(from_ + name, to_ + target);
            if (moved != MoveOutcome::TargetExists) return moved == MoveOutcome::Moved;
        }
        return false;
    }

    QString from_;
    QString to_;
};
}  // namespace

QString HistoryFolder(const QString& noteId) {
    if (!IsValidNoteId(noteId)) return QString();
    return HistoryRoot() + QLatin1Char('/') + noteId + QLatin1Char('/');
}

QString OldHistoryFolder(const QString& noteId) {
    const QString folder = NoteFolder(noteId);
    return folder.isEmpty() ? QString() : folder + kFolderName + QLatin1Char('/');
}

QRecursiveMutex& HistoryMutex() {
    static QRecursiveMutex mutex;
    return mutex;
}

void SetHistoryMoveHookForTests(std::function<void()> beforeEachRename) { MoveHook() = std::move(beforeEachRename); }

bool HasOldHistory(const QString& noteId) {
    const QString folder = OldHistoryFolder(noteId);
    return !folder.isEmpty() && Taken(QDir::cleanPath(folder));
}

HistoryMove MoveOldHistory(const QString& noteId) {
    HistoryMove result;
    if (!HasOldHistory(noteId)) return result;
    const QMutexLocker lock(&HistoryMutex());
    const QString from = QDir::cleanPath(OldHistoryFolder(noteId));
    const QString to = QDir::cleanPath(HistoryFolder(noteId));
    const QFileInfo old(from);
    if (old.isSymLink() || !old.isDir() || !IsInsideDataFolder(from + QStringLiteral("/x")) ||
        !IsInsideDataFolder(to + QStringLiteral("/x"))) {
        result.left = Taken(from);
        return result;
    }
    const QFileInfoList entries =
        QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    bool onlyFiles = true;
    for (const QFileInfo& entry : entries) onlyFiles = onlyFiles && !entry.isSymLink() && entry.isFile();

    // The common case in one rename: nothing is ever split between the places.
    if (onlyFiles && !Taken(to) && QDir().mkpath(HistoryRoot()) && Move(from, to) == MoveOutcome::Moved) {
        result.moved = int(entries.size());
    } else if (QDir().mkpath(to)) {
        OldHistoryMover(from + QLatin1Char('/'), to + QLatin1Char('/')).MoveFiles(entries, result);
        // Only an empty one goes; what was left alone keeps it.
        if (!QDir().rmdir(from)) result.left = true;
    } else {
        result.left = true;
    }
    SyncFolderEntries(to);
    SyncFolderEntries(QFileInfo(from).absolutePath());
    // A folder that was empty, or moves that all failed, leave nothing behind.
    RemoveEmptyHistoryFolder(noteId);
    return result;
}

void RemoveEmptyHistoryFolder(const QString& noteId) {
    const QString folder = HistoryFolder(noteId);
    if (folder.isEmpty()) return;
    // rmdir removes only an empty folder, never a link.
    QDir().rmdir(QDir::cleanPath(folder));
    QDir().rmdir(HistoryRoot());
}

}  // namespace korvel
