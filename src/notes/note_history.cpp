#include "notes/note_history.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

#include "catalogue/note_id.h"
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
const QString kSettingsSuffix = QStringLiteral(".setup");

QString SettingsBeside(const QString& versionPath) { return versionPath + kSettingsSuffix; }

// "yyyyMMdd-HHmmss" at the start, cheaply.
bool LooksLikeVersionName(const QString& name) {
    if (name.size() < 19 || name[8] != QLatin1Char('-')) return false;
    for (int i = 0; i < 15; ++i)
        if (i != 8 && !name[i].isDigit()) return false;
    return true;
}
}  // namespace

QString HistoryFolder(const QString& noteId) {
    const QString folder = NoteFolder(noteId);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("history/");
}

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
// Names and times only: what a save needs to know whether one is due.
QList<std::pair<QString, QDateTime>> VersionNames(const QString& folder) {
    QList<std::pair<QString, QDateTime>> out;
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.kvl")}, QDir::Files | QDir::Hidden);
    for (const QString& name : names)
        if (const auto time = VersionTime(name)) out.append({name, *time});
    // Newest first; a "-2" of the same second is the newer.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        if (a.second != b.second) return a.second > b.second;
        return a.first.size() != b.first.size() ? a.first.size() > b.first.size() : a.first > b.first;
    });
    return out;
}
}  // namespace

QList<NoteVersion> NoteVersions(const QString& noteId) {
    QList<NoteVersion> versions;
    const QString folder = HistoryFolder(noteId);
    if (folder.isEmpty()) return versions;
    for (const auto& [name, time] : VersionNames(folder)) {
        NoteVersion v;
        v.name = name;
        v.path = folder + name;
        v.time = time;
        const QFileInfo settings(SettingsBeside(v.path));
        v.size = QFileInfo(v.path).size() + (settings.exists() ? settings.size() : 0);
        v.sealed = settings.exists();
        versions << v;
    }
    return versions;
}

std::optional<NoteVersion> FindNoteVersion(const QString& noteId, const QString& time) {
    for (const NoteVersion& v : NoteVersions(noteId))
        if (v.name == time || v.time.toString(Qt::ISODate) == time || v.name.chopped(4) == time) return v;
    return std::nullopt;
}

namespace {
// Writes one version: the text's bytes as they are (a sealed text stays
// sealed) and, for a protected note, its settings beside; then thins.
void writeVersion(const QString& noteId, const QByteArray& bytes, const QString& settingsPath, const QDateTime& now) {
    const QString folder = HistoryFolder(noteId);
    CheckInsideDataFolder(folder + QStringLiteral("x"));
    if (!QDir().mkpath(folder)) throw Error(QStringLiteral("%1: cannot make the folder").arg(QDir::toNativeSeparators(folder)));
    QString name = VersionFileName(now);
    for (int n = 2; QFileInfo::exists(folder + name) && n < 1000; ++n)
        name = now.toString(kStampFormat) + QStringLiteral("-%1.kvl").arg(n);
    const LineList settings = ReadNoteSettingsFile(settingsPath);
    WriteOptions options;
    options.modified = now;
    // The settings first: a sealed version is never found without the
    // check line that opens it.
    if (IsProtected(settings.lines)) WriteFileAtomically(SettingsBeside(folder + name), EncodeLines(settings.lines, settings.encoding), options);
    WriteFileAtomically(folder + name, bytes, options);
    ThinNoteHistory(noteId, now);
}
}  // namespace

bool KeepNoteVersion(const QString& noteId, const QDateTime& now, KeepWhen when) {
    const NoteFiles files = NoteFiles::For(noteId);
    if (!files.isValid() || !QFileInfo(files.text).isFile()) return false;
    const QString folder = HistoryFolder(noteId);
    if (when == KeepWhen::IfDue) {
        // Every save asks: the newest name is found without reading the
        // others' times (the names sort as their times do).
        QString newest;
        QDirIterator it(folder, {QStringLiteral("*.kvl")}, QDir::Files | QDir::Hidden);
        while (it.hasNext()) {
            const QString name = it.nextFileInfo().fileName();
            if (name > newest && LooksLikeVersionName(name)) newest = name;
        }
        const std::optional<QDateTime> time = newest.isEmpty() ? std::nullopt : VersionTime(newest);
        if (time && time->secsTo(now) < history::kKeepAfterSeconds && *time <= now) return false;
    }
    writeVersion(noteId, ReadNoteTextFile(files.text), files.settings, now);
    return true;
}

void KeepNoteVersionOf(const QString& noteId, const QString& textPath, const QString& settingsPath, const QDateTime& now) {
    const NoteFiles files = NoteFiles::For(noteId);
    if (!files.isValid()) return;
    writeVersion(noteId, ReadNoteTextFile(textPath), settingsPath.isEmpty() ? files.settings : settingsPath, now);
}

QStringList VersionsToDrop(const QList<NoteVersion>& versions, const QDateTime& now, qint64 capBytes) {
    QStringList drop;
    QSet<QString> buckets;
    qint64 total = 0;
    bool overCap = false;
    for (const NoteVersion& v : versions) {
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
        if (!keep || overCap) drop << v.name;
    }
    return drop;
}

void ThinNoteHistory(const QString& noteId, const QDateTime& now) {
    const QString folder = HistoryFolder(noteId);
    if (folder.isEmpty()) return;
    for (const QString& name : VersionsToDrop(NoteVersions(noteId), now)) {
        QFile::remove(folder + name);
        QFile::remove(SettingsBeside(folder + name));
    }
}

void DropNoteHistory(const QString& noteId) {
    const QString folder = HistoryFolder(noteId);
    if (folder.isEmpty() || QFileInfo(QDir::cleanPath(folder)).isSymLink()) return;
    CheckInsideDataFolder(folder + QStringLiteral("x"));
    QDir(folder).removeRecursively();
}

QByteArray ReadVersionBytes(const NoteVersion& version) { return ReadNoteTextFile(version.path); }

QStringList VersionSettingsLines(const NoteVersion& version) {
    if (!QFileInfo::exists(SettingsBeside(version.path))) return {};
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
