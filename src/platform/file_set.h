#pragma once
// Several files of one folder replaced as one unit: each is written and
// synced beside its target, a small record names them, they are renamed into
// place and the record is removed. A kill after the record exists leaves it
// behind, and the next reader finishes the renames; before it, the old files
// stay. Readers call FinishPendingFileSet before they read.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace korvel {

struct FileSetEntry {
    QString name;  // a file name in the folder, no separators
    QByteArray bytes;
};

struct FileSetRecord {
    QString name;       // the record's file name in the folder ("test.commit")
    QByteArray header;  // its first line, so one kind of set is never taken for another
    QStringList targets;  // the only file names such a set may replace
};

// Throws Error; before the record is written nothing has changed.
void CommitFileSet(const QString& folder, const FileSetRecord& record, const QList<FileSetEntry>& files);
// Finishes a set a crash cut short. A record that is not ours, or names a
// file outside its targets, is removed and changes nothing.
void FinishPendingFileSet(const QString& folder, const FileSetRecord& record);

}  // namespace korvel
