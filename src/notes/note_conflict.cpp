#include "notes/note_conflict.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include "catalogue/note_id.h"
#include "catalogue/note_id_maker.h"
#include "notes/note_files.h"
#include "platform/app_dir.h"
#include "platform/atomic_file.h"
#include "platform/error.h"
#include "platform/line_file.h"
#include "platform/sync_conflict_name.h"
#include "protection/note_cipher.h"
#include "protection/note_seal.h"

namespace korvel {

namespace {

QByteArray Sha256(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }

// The regular files of a note folder, links and subfolders left out.
QFileInfoList NoteFolderFiles(const QString& folder) {
    QFileInfoList files;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries)
        // Neither this copy's own note of origin nor a sync tool's conflict
        // copies lying beside (each becomes a conflict note of its own).
        if (!entry.isSymLink() && entry.isFile() && !IsTemporaryFileName(entry.fileName()) &&
            entry.fileName() != QLatin1String("conflict-of.kvl") && !ParseSyncConflictName(entry.fileName()) &&
            !IsSyncToolTemporary(entry.fileName()))
            files << entry;
    return files;
}

void RemoveCopyFolder(const QString& folder) {
    // Only what this copy wrote there: plain files, no links to follow.
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(entry.absoluteFilePath());
    QDir().rmdir(folder);
}

}  // namespace

FileStamp StampFile(const QString& path, bool cheap) {
    FileStamp stamp;
    // Stat first, then read: a write between the two makes the stamp older
    // than the bytes, which can only cost a needless conflict copy, never
    // hide another copy's write.
    const QFileInfo info(path);
    if (!info.isFile()) return stamp;
    stamp.size = info.size();
    stamp.modified = info.fileTime(QFileDevice::FileModificationTime);
    if (!cheap) {
        try {
            stamp.sha256 = Sha256(ReadWholeFile(path, kNoteTextLimit));
        } catch (const Error&) {
            return {};
        }
    }
    stamp.exists = true;
    return stamp;
}

FileStamp StampBytes(const QByteArray& bytes) {
    FileStamp stamp;
    stamp.exists = true;
    stamp.size = bytes.size();
    stamp.sha256 = Sha256(bytes);
    return stamp;
}

bool ChangedSince(const QString& path, const FileStamp& stamp) {
    const QFileInfo info(path);
    if (info.isFile() != stamp.exists) return true;
    if (!stamp.exists) return false;
    if (info.size() != stamp.size) return true;
    if (stamp.sha256.isEmpty()) return info.fileTime(QFileDevice::FileModificationTime) != stamp.modified;
    // Same size: only the bytes tell (two writes within one tick of a
    // share's clock keep the time).
    try {
        return Sha256(ReadWholeFile(path, kNoteTextLimit)) != stamp.sha256;
    } catch (const Error&) {
        // Unreadable now: nothing is known to differ; the write that follows
        // meets the same trouble and reports it.
        return false;
    }
}

QString CopyNoteFolderAsConflict(const QString& noteId, const QString& password, NoteCipher& cipher,
                                 const QHash<QString, QString>& versions) {
    const NoteFiles from = NoteFiles::For(noteId);
    if (!from.isValid()) throw Error(QStringLiteral("%1: not a note").arg(noteId));
    const QString base = AppDir() + QStringLiteral("base/");
    const QString newId = MakeFreshNoteId(base);
    const QString target = NoteFolder(newId);
    const QString staging = base + QStringLiteral(".") + newId + QStringLiteral(".korvel-conflict");
    CheckInsideDataFolder(target + QStringLiteral("start.kvl"));
    CheckInsideDataFolder(staging + QStringLiteral("/start.kvl"));
    MakeFolder(staging);
    try {
        // The folder's files, with the versions given in place of theirs.
        QList<std::pair<QString, QFileInfo>> sources;
        for (const QFileInfo& file : NoteFolderFiles(from.folder))
            if (!versions.contains(file.fileName())) sources.append({file.fileName(), file});
        for (auto it = versions.constBegin(); it != versions.constEnd(); ++it) sources.append({it.key(), QFileInfo(it.value())});
        bool unverified = false;
        for (const auto& [name, file] : sources) {
            QByteArray bytes = ReadWholeFile(file.absoluteFilePath(), kNoteTextLimit);
            if (name == QStringLiteral("setup.kvl")) {
                // The check line names the NoteId (sealed in the verifier of
                // a protected note): the copy gets its own; nothing else of
                // the file changes.
                LineList lines = ParseLines(bytes);
                QString check;
                if (lines.lines.size() > setup::kCheck) {
                    // The strong check line names no NoteId: it stays as it is.
                    if (IsProtected(lines.lines) && SealFormOf(lines.lines[setup::kCheck]) == SealForm::Strong)
                        check = lines.lines[setup::kCheck];
                    else if (IsProtected(lines.lines) && CheckVerifier(lines.lines[setup::kCheck], noteId, password))
                        check = cipher.EncryptText(newId, password);
                    else if (!IsProtected(lines.lines) && lines.lines[setup::kCheck] == noteId)
                        check = newId;
                }
                if (!check.isEmpty()) {
                    lines.lines[setup::kCheck] = check;
                    bytes = EncodeLines(lines.lines, lines.encoding);
                }
                unverified = IsProtected(lines.lines) && check.isEmpty();
            }
            WriteOptions options;
            options.modified = file.fileTime(QFileDevice::FileModificationTime);
            WriteFileAtomically(staging + QLatin1Char('/') + name, bytes, options);
        }
        if (unverified) {
            // A copy of a copy names the note whose NoteId its verifier holds.
            QString origin = noteId;
            try {
                const QStringList named = ReadLineFile(from.folder + QStringLiteral("conflict-of.kvl"), 4096).lines;
                if (!named.isEmpty() && IsValidNoteId(named.first())) origin = named.first();
            } catch (const Error&) {
            }
            WriteLineFile(staging + QStringLiteral("/conflict-of.kvl"), {origin});
        }
        if (!QDir().rename(staging, QDir::cleanPath(target)))
            throw Error(QStringLiteral("%1: cannot be made").arg(QDir::toNativeSeparators(target)));
    } catch (...) {
        RemoveCopyFolder(staging);
        throw;
    }
    return newId;
}

std::optional<QStringList> OwnVerifierLines(const QString& noteId, const QStringList& settingsLines,
                                            const QString& password, NoteCipher& cipher) {
    if (!IsProtected(settingsLines) || settingsLines.size() <= setup::kCheck || password.isEmpty()) return std::nullopt;
    const QString& check = settingsLines[setup::kCheck];
    if (SealFormOf(check) == SealForm::Strong || CheckVerifier(check, noteId, password)) return std::nullopt;
    if (!NoteVerifierOpens(noteId, settingsLines, password)) return std::nullopt;
    QStringList lines = settingsLines;
    lines[setup::kCheck] = cipher.EncryptText(noteId, password);
    return lines;
}

void DropConflictOrigin(const QString& noteId) {
    const NoteFiles files = NoteFiles::For(noteId);
    if (!files.isValid()) return;
    const QString path = files.folder + QStringLiteral("conflict-of.kvl");
    if (QFileInfo(path).isFile()) QFile::remove(path);
}

bool HasBorrowedVerifier(const QString& noteId) {
    const NoteFiles files = NoteFiles::For(noteId);
    return files.isValid() && QFileInfo(files.folder + QStringLiteral("conflict-of.kvl")).isFile();
}

QDateTime NoteFolderTime(const QString& noteId) {
    const NoteFiles files = NoteFiles::For(noteId);
    QDateTime newest;
    if (!files.isValid()) return newest;
    for (const QFileInfo& file : NoteFolderFiles(files.folder)) {
        const QDateTime time = file.fileTime(QFileDevice::FileModificationTime);
        if (!newest.isValid() || time > newest) newest = time;
    }
    return newest;
}

bool NoteVerifierOpens(const QString& noteId, const QStringList& settingsLines, const QString& password) {
    if (settingsLines.size() <= setup::kCheck) return false;
    const QString& check = settingsLines[setup::kCheck];
    if (CheckVerifier(check, noteId, password)) return true;
    const NoteFiles files = NoteFiles::For(noteId);
    if (!files.isValid()) return false;
    try {
        const QStringList origin = ReadLineFile(files.folder + QStringLiteral("conflict-of.kvl"), 4096).lines;
        return !origin.isEmpty() && IsValidNoteId(origin.first()) && CheckVerifier(check, origin.first(), password);
    } catch (const Error&) {
        return false;
    }
}

}  // namespace korvel
