/*
 * Names, finds and settles the hidden folders that hold notes on their way in or out of base/. The
 * path builders and the name matching share the same prefix and suffixes, so a folder's name alone
 * tells its kind and, for most kinds, its note. Listing matches names first and only then reads
 * link status and times from disk; settling works through that list and removes, renames or leaves
 * each folder by kind.
 */
#include "catalogue/staging_folders.h"

#include <QDir>
#include <QFileInfo>
#include <optional>

#include "catalogue/note_id.h"
#include "platform/rename_no_replace.h"

namespace korvel {

namespace {

const QString kImportPrefix = QStringLiteral(".korvel-import-");
const QString kNoteCopySuffix = QStringLiteral(".korvel-restore");
const QString kNewNoteSuffix = QStringLiteral(".korvel-new");
const QString kDeletingSuffix = QStringLiteral(".korvel-deleting");

// ".<NoteId><suffix>" -> the NoteId.
QString NoteIdBetween(const QString& name, const QString& suffix) {
    if (!name.startsWith(QLatin1Char('.')) || !name.endsWith(suffix)) return QString();
    // The 1 is the leading dot: a 32-digit NoteId with ".korvel-new" makes 44 characters, and 44 -
    // 1 - 11 leaves the 32.
    const QString id = name.mid(1, name.size() - 1 - suffix.size());
    return IsValidNoteId(id) ? id : QString();
}

std::optional<std::pair<StagingKind, QString>> KindOf(const QString& name) {
    if (name.startsWith(kImportPrefix) && name.size() > kImportPrefix.size()) return std::pair{StagingKind::Import, QString()};
    // Must come before the loop: the bare suffix has no NoteId in it, and the length worked out
    // above would be -1, which mid() takes as "up to the end".
    if (name == kNoteCopySuffix) return std::pair{StagingKind::Backup, QString()};
    for (const auto& [suffix, kind] : {std::pair{kNoteCopySuffix, StagingKind::NoteCopy},
                                       std::pair{kNewNoteSuffix, StagingKind::NewNote},
                                       std::pair{kDeletingSuffix, StagingKind::Deleting}})
        if (const QString id = NoteIdBetween(name, suffix); !id.isEmpty()) return std::pair{kind, id};
    return std::nullopt;
}

// The folder's own time and those of what it holds directly: a writer
// still filling it keeps it young.
QDateTime NewestTime(const QString& folder) {
    QDateTime newest = QFileInfo(folder).lastModified();
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        const QDateTime time = entry.lastModified();
        // An invalid time never replaces a valid one, and any valid one replaces an invalid start.
        if (time.isValid() && (!newest.isValid() || time > newest)) newest = time;
    }
    return newest;
}

}  // namespace

QString ImportStagingPattern(const QString& base) { return QDir::cleanPath(base) + QLatin1Char('/') + kImportPrefix + QStringLiteral("XXXXXX"); }

// The NoteId is not checked here; with a malformed one KindOf would not know the folder again, so
// it would never be listed or settled.
QString NewNoteStagingFolder(const QString& base, const QString& noteId) {
    return QDir::cleanPath(base) + QStringLiteral("/.") + noteId + kNewNoteSuffix;
}

QString DeletingAsideFolder(const QString& base, const QString& noteId) {
    return QDir::cleanPath(base) + QStringLiteral("/.") + noteId + kDeletingSuffix;
}

QList<StagingFolder> ListStagingFolders(const QString& base, qint64 olderThanSeconds) {
    QList<StagingFolder> found;
    const QString dir = QDir::cleanPath(base) + QLatin1Char('/');
    const QDateTime limit = QDateTime::currentDateTimeUtc().addSecs(-olderThanSeconds);
    // Hidden names only: base/ may hold 100,000 note folders, which are not looked at.
    const QStringList names = QDir(dir).entryList({QStringLiteral(".*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const auto kind = KindOf(name);
        if (!kind) continue;
        const QFileInfo info(dir + name);
        // isDir() follows links, so a link to a folder passes it and needs the test of its own.
        if (info.isSymLink() || !info.isDir()) continue;
        StagingFolder folder{name, dir + name, kind->first, kind->second, NewestTime(dir + name)};
        // With 3600 at 12:00 the limit is 11:00: a folder last touched at 11:30 is skipped, one at
        // 11:00 or earlier is listed. One without a valid time counts as old.
        if (olderThanSeconds > 0 && folder.newest.isValid() && folder.newest.toUTC() > limit) continue;
        found << folder;
    }
    return found;
}

int SettleStaleStagingFolders(const QString& base, qint64 olderThanSeconds) {
    int settled = 0;
    // The list is complete before the first removal or rename, so these cannot disturb the
    // directory reading.
    for (const StagingFolder& folder : ListStagingFolders(base, olderThanSeconds)) {
        switch (folder.kind) {
            case StagingKind::Import:
            case StagingKind::NoteCopy:
            case StagingKind::NewNote:
                // Links inside are removed, never followed.
                if (QDir(folder.path).removeRecursively()) ++settled;
                break;
            case StagingKind::Deleting:
                // The deletion never reached its catalogue write: the note
                // goes back where it was (or, its node gone, is adopted).
                if (RenameWithoutReplacing(folder.path, QDir::cleanPath(base) + QLatin1Char('/') + folder.noteId) == 0) {
                    // Reached only after a rename that succeeded; otherwise the folder stays
                    // aside, uncounted, and the next call tries again.
                    SyncFolderEntries(base);
                    ++settled;
                }
                break;
            case StagingKind::Backup:
                break;
        }
    }
    return settled;
}

}  // namespace korvel
