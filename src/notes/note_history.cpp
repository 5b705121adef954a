#include "notes/note_history.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

#include "catalogue/note_id.h"
#include "catalogue/trash.h"
#include "notes/note_conflict.h"
#include "notes/note_files.h"
#include "platform/app_dir.h"
#include "platform/atomic_file.h"
#include "platform/error.h"
#include "platform/code_page.h"
#include "platform/line_file.h"
#include "protection/note_cipher.h"
#include "protection/note_seal.h"

namespace korvel {

namespace {
const QString kStampFormat = QStringLiteral("yyyyMMdd-HHmmss");

QString SettingsBeside(const QString& versionPath) { return versionPath + history::kSettingsSuffix; }

// A regular file, never a link.
bool IsPlainFile(const QFileInfo& info) { return !info.isSymLink() && info.isFile(); }

// A real folder inside the data folder: a link is never read through.
bool ReadableFolder(const QString& folder) {
    if (folder.isEmpty()) return false;
    const QFileInfo info(QDir::cleanPath(folder));
    return !info.isSymLink() && info.isDir() && IsInsideDataFolder(folder + QStringLiteral("x"));
}

// The two places, the current one first.
QStringList HistoryPlaces(const QString& noteId) {
    QStringList places;
    for (const QString& folder : {HistoryFolder(noteId), OldHistoryFolder(noteId)})
        if (ReadableFolder(folder)) places << folder;
    return places;
}

// "yyyyMMdd-HHmmss" at the start, cheaply.
bool LooksLikeVersionName(const QString& name) {
    if (name.size() < 19 || name[8] != QLatin1Char('-')) return false;
    for (int i = 0; i < 15; ++i)
        if (i != 8 && !name[i].isDigit()) return false;
    return true;
}
}  // namespace

QString VersionFileName(const QDateTime& time) { return time.toString(kStampFormat) + QStringLiteral(".kvl"); }

std::optional<QDateTime> VersionTime(const QString& fileName) {
    static const QRegularExpression pattern(QStringLiteral("^(\\d{8}-\\d{6})(-\\d{1,4})?\\.kvl$"));
    const QRegularExpressionMatch match = pattern.match(fileName);
    if (!match.hasMatch()) return std::nullopt;
    const QDateTime time = QDateTime::fromString(match.captured(1), kStampFormat);
    if (!time.isValid()) return std::nullopt;
    return time;
}

namespace {
// The newest version's name without reading the others' times (the names
// sort as their times do): every save asks.
QString NewestVersionName(const QString& folder) {
    QString newest;
    QDirIterator it(folder, {QStringLiteral("*.kvl")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    while (it.hasNext()) {
        const QString name = it.nextFileInfo().fileName();
        if (name > newest && LooksLikeVersionName(name)) newest = name;
    }
    return newest;
}
}  // namespace

QList<NoteVersion> NoteVersions(const QString& noteId) {
    const QMutexLocker lock(&HistoryMutex());
    QList<NoteVersion> versions;
    for (const QString& folder : HistoryPlaces(noteId)) {
        const QFileInfoList files =
            QDir(folder).entryInfoList({QStringLiteral("*.kvl")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
        for (const QFileInfo& file : files) {
            const auto time = VersionTime(file.fileName());
            if (!time) continue;
            NoteVersion v;
            v.name = file.fileName();
            v.path = folder + v.name;
            v.time = *time;
            const QFileInfo settings(SettingsBeside(v.path));
            v.sealed = IsPlainFile(settings);
            v.size = file.size() + (v.sealed ? settings.size() : 0);
            versions << v;
        }
    }
    // Newest first; a "-2" of the same second is the newer; the current
    // place first among equals.
    std::stable_sort(versions.begin(), versions.end(), [](const NoteVersion& a, const NoteVersion& b) {
        if (a.time != b.time) return a.time > b.time;
        if (a.name.size() != b.name.size()) return a.name.size() > b.name.size();
        return a.name > b.name;
    });
    return versions;
}

std::optional<NoteVersion> FindNoteVersion(const QString& noteId, const QString& time) {
    for (const NoteVersion& v : NoteVersions(noteId))
        if (v.name == time || v.time.toString(Qt::ISODate) == time || v.name.chopped(4) == time) return v;
    return std::nullopt;
}


namespace {
// Writes one version: the text's bytes as they are (a sealed text stays
// sealed) and, for a protected note, the settings it was sealed with beside
// it; then thins. Returns false for a version over the cap (never written).
// The caller holds the history's lock.
bool WriteVersion(const QString& noteId, const QByteArray& bytes, const QString& settingsPath, const QDateTime& now) {
    const QString folder = HistoryFolder(noteId);
    const LineList settings = ReadNoteSettingsFile(settingsPath);
    const bool sealed = IsProtected(settings.lines);
    const QByteArray settingsBytes = sealed ? EncodeLines(settings.lines, settings.encoding) : QByteArray();
    if (bytes.size() + settingsBytes.size() > history::kCapBytes) return false;
    CheckInsideDataFolder(folder + QStringLiteral("x"));
    if (!QDir().mkpath(folder)) throw Error(QStringLiteral("%1: cannot make the folder").arg(QDir::toNativeSeparators(folder)));
    QString name = VersionFileName(now);
    for (int n = 2; (QFileInfo::exists(folder + name) || QFileInfo::exists(SettingsBeside(folder + name))) && n < 1000; ++n)
        name = now.toString(kStampFormat) + QStringLiteral("-%1.kvl").arg(n);
    WriteOptions options;
    options.modified = now;
    try {
        // The settings first: a sealed version is never found without the
        // check line that opens it.
        if (sealed) WriteFileAtomically(SettingsBeside(folder + name), settingsBytes, options);
        try {
            WriteFileAtomically(folder + name, bytes, options);
        } catch (...) {
            if (sealed) QFile::remove(SettingsBeside(folder + name));
            throw;
        }
    } catch (...) {
        RemoveEmptyHistoryFolder(noteId);
        throw;
    }
    ThinNoteHistory(noteId, now);
    return true;
}
}  // namespace

bool KeepNoteVersion(const QString& noteId, const QDateTime& now, KeepWhen when) {
    const NoteFiles files = NoteFiles::For(noteId);
    if (!files.isValid() || !QFileInfo(files.text).isFile()) return false;
    const QMutexLocker lock(&HistoryMutex());
    // Versions an earlier build kept in the note folder join the others
    // first; whatever cannot move is still read where it is.
    MoveOldHistory(noteId);
    const QString folder = HistoryFolder(noteId);
    if (when == KeepWhen::IfDue) {
        QString newest;
        for (const QString& place : HistoryPlaces(noteId)) newest = std::max(newest, NewestVersionName(place));
        const std::optional<QDateTime> time = newest.isEmpty() ? std::nullopt : VersionTime(newest);
        if (time && time->secsTo(now) < history::kKeepAfterSeconds && *time <= now) return false;
    }
    // One over the cap would be the first to go: never written at all.
    if (QFileInfo(files.text).size() > history::kCapBytes) return false;
    return WriteVersion(noteId, ReadNoteTextFile(files.text), files.settings, now);
}

void KeepNoteVersionOf(const QString& noteId, const QString& textPath, const QString& settingsPath, const QDateTime& now) {
    const NoteFiles files = NoteFiles::For(noteId);
    if (!files.isValid()) return;
    if (QFileInfo(textPath).size() > history::kCapBytes) return;
    const QMutexLocker lock(&HistoryMutex());
    MoveOldHistory(noteId);
    WriteVersion(noteId, ReadNoteTextFile(textPath), settingsPath.isEmpty() ? files.settings : settingsPath, now);
}

namespace {
QList<qsizetype> IndicesToDrop(const QList<NoteVersion>& versions, const QDateTime& now, qint64 capBytes) {
    QList<qsizetype> drop;
    QSet<QString> buckets;
    qint64 total = 0;
    bool overCap = false;
    for (qsizetype i = 0; i < versions.size(); ++i) {
        const NoteVersion& v = versions[i];
        const qint64 age = v.time.secsTo(now);
        bool keep = true;
        if (age >= qint64(history::kDailyDays) * 86400) {
            keep = false;
        } else if (age >= qint64(history::kHourlyDays) * 86400) {
            keep = !buckets.contains(v.time.toString(QStringLiteral("'d'yyyyMMdd")));
            buckets.insert(v.time.toString(QStringLiteral("'d'yyyyMMdd")));
        } else if (age >= qint64(history::kEveryVersionDays) * 86400) {
            keep = !buckets.contains(v.time.toString(QStringLiteral("'h'yyyyMMddHH")));
            buckets.insert(v.time.toString(QStringLiteral("'h'yyyyMMddHH")));
            // The newest of an hour also stands for its day further on.
            buckets.insert(v.time.toString(QStringLiteral("'d'yyyyMMdd")));
        } else {
            buckets.insert(v.time.toString(QStringLiteral("'h'yyyyMMddHH")));
            buckets.insert(v.time.toString(QStringLiteral("'d'yyyyMMdd")));
        }
        if (keep && !overCap) {
            total += v.size;
            overCap = total > capBytes;
        }
        if (!keep || overCap) drop << i;
    }
    return drop;
}
}  // namespace

QStringList VersionsToDrop(const QList<NoteVersion>& versions, const QDateTime& now, qint64 capBytes) {
    QStringList names;
    for (qsizetype i : IndicesToDrop(versions, now, capBytes)) names << versions[i].name;
    return names;
}

void ThinNoteHistory(const QString& noteId, const QDateTime& now) {
    const QMutexLocker lock(&HistoryMutex());
    const QList<NoteVersion> versions = NoteVersions(noteId);
    for (qsizetype i : IndicesToDrop(versions, now, history::kCapBytes)) {
        QFile::remove(versions[i].path);
        QFile::remove(SettingsBeside(versions[i].path));
    }
    RemoveEmptyHistoryFolder(noteId);
    // Never an empty folder inside a note folder (rmdir takes no link).
    const QString old = OldHistoryFolder(noteId);
    if (!old.isEmpty()) QDir().rmdir(QDir::cleanPath(old));
}

void DropNoteHistory(const QString& noteId) {
    const QMutexLocker lock(&HistoryMutex());
    // Links inside are removed, never followed; a note folder that leads out
    // of the data folder is not reached through.
    const QString old = OldHistoryFolder(noteId);
    if (ReadableFolder(old)) QDir(old).removeRecursively();
    const QString folder = HistoryFolder(noteId);
    if (folder.isEmpty() || QFileInfo(QDir::cleanPath(folder)).isSymLink()) return;
    CheckInsideDataFolder(folder + QStringLiteral("x"));
    QDir(folder).removeRecursively();
    RemoveEmptyHistoryFolder(noteId);
}

bool DropHistoryOfGoneNote(const QString& noteId, CatalogueTree& tree) {
    if (!IsValidNoteId(noteId) || NoteIdInUse(tree, noteId)) return false;
    // Any trash entry of the NoteId (as ListTrash reads them: folders, not links).
    const QFileInfoList entries = QDir(AppDir() + QStringLiteral("deleted")).entryInfoList(
        {noteId, noteId + QStringLiteral("_*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries)
        if (!entry.isSymLink()) return false;
    if (!QFileInfo::exists(QDir::cleanPath(HistoryFolder(noteId)))) return false;
    DropNoteHistory(noteId);
    return true;
}

QByteArray ReadVersionBytes(const NoteVersion& version) { return ReadNoteTextFile(version.path); }

QStringList VersionSettingsLines(const NoteVersion& version) {
    if (!IsPlainFile(QFileInfo(SettingsBeside(version.path)))) return {};
    return ReadNoteSettingsFile(SettingsBeside(version.path)).lines;
}

VersionOpen OpenNoteVersion(const QString& noteId, const NoteVersion& version, const std::optional<QString>& password,
                            QByteArray* clear) {
    const QByteArray bytes = ReadVersionBytes(version);
    const QStringList settings = VersionSettingsLines(version);
    if (!IsProtected(settings)) {
        *clear = bytes;
        return VersionOpen::Ok;
    }
    if (!password) return VersionOpen::NeedsPassword;
    if (settings.size() < 2 || !NoteVerifierOpens(noteId, settings, *password)) return VersionOpen::WrongPassword;
    // As the note's own sealed text: its lines joined with CR LF open to
    // the bytes the editor wrote, as characters of the ANSI code page.
    QString sealed;
    for (const QString& line : ParseLines(bytes).lines) sealed += line + QLatin1String("\r\n");
    NoteCipher cipher;
    *clear = CodePage::ansi().encode(OpenNoteText(settings[setup::kCheck], sealed, *password, cipher));
    return VersionOpen::Ok;
}

}  // namespace korvel
