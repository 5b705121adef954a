#pragma once
// The dated backups (backups/<ddmmyy>/, see MakeBackupCopy) read back: their
// list, the tree each holds, and the steps of putting notes or the whole
// catalogue back from one.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include "catalogue/catalogue_tree.h"

namespace korvel {

struct BackupEntry {
    QString name;    // "140326", or "140326-093000" for one made before a restore
    QString folder;  // with a trailing separator
    QDate date;
    int notes = 0;   // note folders in it
};

// The backups, newest first; folders that are no backup are left out.
QList<BackupEntry> ListBackups();
// The tree the backup's catalogue files hold. Throws Error.
void LoadBackupTree(const BackupEntry& backup, CatalogueTree& tree);
// The backup's copy of a note: its folder, empty when it has none.
QString BackupNoteFolder(const BackupEntry& backup, const QString& noteId);

// The note folders of a backup copied beside base/ (base/.korvel-restore/),
// their files only: what the swap puts in place. Throws Error with nothing
// left behind.
QString StageBackupNotes(const BackupEntry& backup);
// Moves the staged files into base/<NoteId>/ by renames (no disk space
// needed), each note's history and files the backup lacks staying; the
// staging folder goes.
void SwapInStagedNotes(const QString& staging);
void DropStaging(const QString& staging);

}  // namespace korvel
