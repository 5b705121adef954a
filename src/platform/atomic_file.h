#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>
#include <utility>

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

// What a replacing write took out of its target's place: the file itself,
// kept under a temporary name of ours until this object goes (it is then
// removed), so the caller can look at it and keep it elsewhere first.
class DisplacedFile {
public:
    DisplacedFile() = default;
    explicit DisplacedFile(QString path) : path_(std::move(path)) {}
    DisplacedFile(DisplacedFile&& other) noexcept : path_(std::exchange(other.path_, QString())) {}
    DisplacedFile& operator=(DisplacedFile&& other) noexcept;
    ~DisplacedFile();
    // False when the target did not exist before the write.
    bool exists() const { return !path_.isEmpty(); }
    // Where the old file lies now (empty when there was none).
    const QString& path() const { return path_; }
    // Its bytes; nothing when it is no regular file (a link is never
    // followed) or larger than limit.
    std::optional<QByteArray> bytes(qint64 limit) const;
    // Keeps the old file under another name in its folder instead of
    // removing it (a link is moved as a link). Throws Error.
    void keepAs(const QString& path);
    // Leaves the old file where it lies now (it is not removed).
    void release() { path_.clear(); }

private:
    QString path_;
};

// Writes the file as WriteFileAtomically does, and hands back what stood in
// its place at the very moment of the rename. The two names are exchanged
// in one step (renameat2 RENAME_EXCHANGE), so another writer's rename that
// lands between our look at the file and our write is never overwritten
// unseen: it is what comes back. On a file system that cannot exchange
// names, the old file is linked aside just before the rename (a writer
// landing between the two steps is then not seen). Throws Error; the old
// file is in place then.
DisplacedFile ReplaceFileAtomically(const QString& path, const QByteArray& data, const WriteOptions& options = {});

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
