#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace korvel {

struct WriteOptions {
    // The modification time the new file gets (copies keep the source's).
    std::optional<QDateTime> modified;
};

// Writes the whole file through a temporary file in the same folder and a
// rename: every byte is written and synced before the rename, so a crash, a
// kill or a full disk never leaves a cut or empty file. On failure the
// temporary file is removed, the old file stays, and Error names the file
// and the problem ("диск заполнен" when the disk is full). A symbolic link
// at path is replaced by the file, never written through.
void WriteFileAtomically(const QString& path, const QByteArray& data, const WriteOptions& options = {});

// The two halves of WriteFileAtomically, for writes that must land together
// (the catalogue's three files). PrepareAtomicWrite leaves the synced
// temporary file beside the target and returns its path.
QString PrepareAtomicWrite(const QString& path, const QByteArray& data, const WriteOptions& options = {});
// Renames a prepared file into place and syncs the folder; throws Error.
void CommitAtomicWrite(const QString& tempPath, const QString& path);
void DiscardAtomicWrite(const QString& tempPath);

// Our temporary files are named ".<name>.korvel-tmp-<random>".
bool IsTemporaryFileName(const QString& fileName);
// The target a temporary file was written for ("test.tre"), or empty.
QString TemporaryFileTarget(const QString& fileName);
// Removes temporary files of our own naming in a folder (not below it) that
// are older than maxAgeSeconds: a kill during a write leaves them behind.
// Returns how many were removed.
int RemoveStaleTemporaries(const QString& folder, qint64 maxAgeSeconds);

// Makes the folder with its parents; throws Error naming it.
void MakeFolder(const QString& folder);

}  // namespace korvel
