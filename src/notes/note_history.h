#pragma once
// The history of a note: history/<NoteId>/<yyyyMMdd-HHmmss>.kvl in the data
// folder (history_folders.h: where, and the move out of the note folders
// that earlier builds used), the text file as it was before a save replaced
// it. A protected note's version is its sealed file as it was on disk (never
// opened to be stored), with the settings file of that moment beside it
// (<name>.setup: the check line that opens it). Keyed by NoteId, it stays
// when the note goes to the trash and is there again when it comes back.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "notes/history_folders.h"

namespace korvel {

class CatalogueTree;

namespace history {
// A save keeps a version when the newest one is older than this.
constexpr qint64 kKeepAfterSeconds = 10 * 60;
// What a note's history may hold; the oldest versions go first.
constexpr qint64 kCapBytes = 20LL * 1024 * 1024;
constexpr int kEveryVersionDays = 1;  // every version of the last day
constexpr int kHourlyDays = 7;        // then one per hour for a week
constexpr int kDailyDays = 90;        // then one per day; older ones go
// Beside a sealed version: the settings file it was saved with.
inline const QString kSettingsSuffix = QStringLiteral(".setup");
}  // namespace history

struct NoteVersion {
    QString name;      // "20260314-162933.kvl"
    QString path;
    QDateTime time;
    qint64 size = 0;   // the text file's bytes (with its settings beside)
    bool sealed = false;
};

// "yyyyMMdd-HHmmss.kvl"; the time of such a name (a "-2" before ".kvl" for
// a second version in the same second), nothing for any other name.
QString VersionFileName(const QDateTime& time);
std::optional<QDateTime> VersionTime(const QString& fileName);

// The note's versions, newest first: those of history/<NoteId>/ and those
// still in the note folder's old history/ (read only, never moved here).
// Links are never read through.
QList<NoteVersion> NoteVersions(const QString& noteId);
// The version of that time (as `history` prints it, yyyy-MM-ddTHH:mm:ss,
// or its file name); nothing when there is none.
std::optional<NoteVersion> FindNoteVersion(const QString& noteId, const QString& time);

enum class KeepWhen { IfDue, Always };
// Before the note's text file is replaced: its bytes as they are on disk are
// kept as a version (IfDue: only when the newest is older than ten
// minutes), then the history is thinned. A text over the cap is not kept
// (it would be thinned away at once). Versions still in the note folder are
// moved out first. Returns whether one was kept. Throws Error when the
// version cannot be written (nothing half-written is left).
bool KeepNoteVersion(const QString& noteId, const QDateTime& now, KeepWhen when);

// The same for a text file that is no longer the note's own (another
// copy's text our write displaced): its bytes as they are, with the settings
// file that stood beside it (empty: the note's settings now), kept whatever
// the newest version's age. Throws Error.
void KeepNoteVersionOf(const QString& noteId, const QString& textPath, const QString& settingsPath, const QDateTime& now);

// The versions thinning drops, oldest rule first: of the last day none,
// up to a week all but the newest of each hour, up to 90 days all but the
// newest of each day, everything older; then the oldest while the rest is
// over the cap. versions: newest first.
QStringList VersionsToDrop(const QList<NoteVersion>& versions, const QDateTime& now, qint64 capBytes = history::kCapBytes);
// Thins both places; a folder left empty goes.
void ThinNoteHistory(const QString& noteId, const QDateTime& now);
// Removes every version, in both places (a note that becomes protected must
// not keep its clear text on disk).
void DropNoteHistory(const QString& noteId);
// A note deleted for good: once no node names the NoteId, no note folder has
// it and no entry of the trash holds it, its history goes too. Returns
// whether it went.
bool DropHistoryOfGoneNote(const QString& noteId, CatalogueTree& tree);

// A version's text file bytes, and the settings lines it was saved with
// (empty for a clear version). Throws Error.
QByteArray ReadVersionBytes(const NoteVersion& version);
QStringList VersionSettingsLines(const NoteVersion& version);

enum class VersionOpen { Ok, NeedsPassword, WrongPassword };
// A version's text in the clear: a sealed one opened with the password,
// which must pass the verifier of the settings kept with it. Throws Error
// when the files cannot be read.
VersionOpen OpenNoteVersion(const QString& noteId, const NoteVersion& version, const std::optional<QString>& password,
                            QByteArray* clear);

}  // namespace korvel
