#pragma once
// The deletion archive (deleted/<NoteId>_<caption>/) and dated backups
// (backups/<ddmmyy>/), and the two copy operations behind them.
#include <QDate>
#include <QString>
#include <functional>

namespace korvel {

struct CopyResult {
    bool ok = true;
    QString failedEntry;  // the first entry that could not be copied
    explicit operator bool() const { return ok; }
};

// Copies one file and gives the copy the source's modification time. The
// target is replaced whole or not at all. False when the source cannot be
// read or the target cannot be written.
bool CopyFileKeepTime(const QString& source, const QString& target);

// Copies a folder tree, hidden entries included. A sub-folder (also an empty
// one) is copied as a folder; a link to a folder is not followed and counts
// as a file, so it cannot copy. With replace off an existing target file is
// left and counts as copied. The copy fails when the source is not a folder,
// the target cannot be made, or some entry could not be copied; with
// stopOnError it stops at that entry. skip, when given, leaves out the
// entries it names by their path below the source ("<NoteId>/history").
using CopySkip = std::function<bool(const QString& relativePath)>;
CopyResult CopyFolder(const QString& source, const QString& target, bool stopOnError, bool replace,
                      const CopySkip& skip = {});

// Removes a folder with its content, never following links: a folder that
// is itself a link loses only the link, and nothing outside the data folder
// is removed. Failures leave what could not be removed.
void RemoveFolderContent(const QString& folder);

// "<NoteId>_<caption>" with the characters that a folder name cannot hold on
// the file systems a data folder may live on (/ \ : * ? " < > | and control
// characters) replaced by "_", the caption shortened (on a character
// boundary) so the name stays within 200 bytes. Empty when no safe name can
// be made (a malformed NoteId).
QString ArchiveFolderName(const QString& noteId, const QString& caption);
// AppDir/deleted/<name>/, or empty when ArchiveFolderName is empty or the
// folder would lie outside the data folder (a link on the way).
QString ArchiveFolder(const QString& noteId, const QString& caption);

// The date as ddmmyy.
QString BackupFolderName(const QDate& date);
// Copies AppDir/base/ and the three catalogue files into
// AppDir/backups/<ddmmyy>/. Versions an earlier build kept inside a note
// folder (<NoteId>/history/) are left out. A stop in base/ goes on with the catalogue files;
// a catalogue file that cannot be copied ends the backup. The result names
// the first entry that failed.
CopyResult MakeBackupCopy(const QDate& date);
// The same into backups/<folderName>/.
CopyResult MakeBackupCopy(const QString& folderName);

}  // namespace korvel
