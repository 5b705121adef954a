/*
 * Lists the dated backup folders, loads the tree of one, and restores its note folders in two
 * steps. StageBackupNotes does the copying, which may fail, while base/ still holds its notes
 * untouched; SwapInStagedNotes then renames the staged files into place. A caller that gives up in
 * between removes the copy with DropStaging.
 */
#include "catalogue/backups.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>

#include "catalogue/archive.h"
#include "catalogue/catalogue_store.h"
#include "catalogue/note_id.h"
#include "platform/app_dir.h"
#include "platform/error.h"

namespace korvel {

QList<BackupEntry> ListBackups() {
    static const QRegularExpression pattern(QStringLiteral("^(\\d{6})(-\\d{6})?$"));
    QList<BackupEntry> out;
    const QString dir = AppDir() + QStringLiteral("backups/");
    for (const QFileInfo& info : QDir(dir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch match = pattern.match(info.fileName());
        if (!match.hasMatch() || info.isSymLink()) continue;
        QDate date = QDate::fromString(match.captured(1), QStringLiteral("ddMMyy"));
        if (!date.isValid()) continue;
        // Qt reads a two-digit year as 19yy: "140326" parses as 1926 and becomes 2026 here.
        if (date.year() < 2000) date = date.addYears(100);
        BackupEntry e;
        e.name = info.fileName();
        e.folder = info.absoluteFilePath() + QLatin1Char('/');
        e.date = date;
        for (const QString& name : QDir(e.folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (IsValidNoteId(name)) ++e.notes;
        out << e;
    }
    std::sort(out.begin(), out.end(), [](const BackupEntry& a, const BackupEntry& b) {
        // On the same date the longer name sorts first, so "140326-093000" comes before "140326".
        return a.date != b.date ? a.date > b.date : a.name > b.name;
    });
    return out;
}

void LoadBackupTree(const BackupEntry& backup, CatalogueTree& tree) {
    tree.clear();
    LoadTreeText(tree, backup.folder + QStringLiteral("test.tre"));
    AttachNodeData(tree, backup.folder + QStringLiteral("test.ids"), backup.folder + QStringLiteral("test.ims"));
}

QString BackupNoteFolder(const BackupEntry& backup, const QString& noteId) {
    // Checked before the id becomes part of a path.
    if (!IsValidNoteId(noteId)) return QString();
    const QString folder = backup.folder + noteId + QLatin1Char('/');
    return QFileInfo(QDir::cleanPath(folder)).isDir() ? folder : QString();
}

void DropStaging(const QString& staging) {
    // An empty path makes QDir mean the current directory, which would then be deleted.
    if (!staging.isEmpty()) QDir(staging).removeRecursively();
}

QString StageBackupNotes(const BackupEntry& backup) {
    const QString staging = AppDir() + QStringLiteral("base/.korvel-restore/");
    CheckInsideDataFolder(staging + QStringLiteral("x"));
    // Leftovers of an interrupted restore would otherwise be swapped in along with this backup's
    // files.
    DropStaging(staging);
    for (const QString& name : QDir(backup.folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!IsValidNoteId(name)) continue;
        const QString to = staging + name + QLatin1Char('/');
        if (!QDir().mkpath(to)) {
            DropStaging(staging);
            throw Error(QStringLiteral("%1: cannot make the folder").arg(QDir::toNativeSeparators(to)));
        }
        for (const QFileInfo& file : QDir(backup.folder + name).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
            if (!CopyFileKeepTime(file.absoluteFilePath(), to + file.fileName())) {
                DropStaging(staging);
                throw Error(QStringLiteral("%1: cannot copy").arg(QDir::toNativeSeparators(file.absoluteFilePath())));
            }
        }
    }
    return staging;
}

void SwapInStagedNotes(const QString& staging) {
    for (const QString& name : QDir(staging).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = NoteFolder(name);
        QDir().mkpath(target);
        for (const QFileInfo& file : QDir(staging + name).entryInfoList(QDir::Files | QDir::Hidden)) {
            const QByteArray to = QFile::encodeName(target + file.fileName());
            // std::rename rather than QFile::rename, which refuses a target that exists. Staging
            // lies under base/, so the move normally stays on one file system and needs no
            // copying.
            if (std::rename(QFile::encodeName(file.absoluteFilePath()).constData(), to.constData()) != 0)
                throw Error(QStringLiteral("%1: cannot be put in place").arg(QDir::toNativeSeparators(target + file.fileName())));
        }
    }
    // Reached only when every rename succeeded; until then staging still holds the files not yet
    // moved.
    DropStaging(staging);
}

}  // namespace korvel
