#include "catalogue/note_archiving.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#include "base/message_ids.h"
#include "base/messages.h"
#include "catalogue/archive.h"
#include "catalogue/note_id.h"
#include "catalogue/staging_folders.h"
#include "catalogue/trash.h"
#include "platform/app_dir.h"
#include "platform/error.h"
#include "platform/rename_no_replace.h"

namespace korvel {

namespace {

std::function<int(ArchiveStep, const QString&)>& StepHook() {
    static std::function<int(ArchiveStep, const QString&)> hook;
    return hook;
}

Error ArchiveFailed(const QString& what) { return Error(ResString(msg::kTrashArchiveFailed).arg(QDir::toNativeSeparators(what))); }

QString SystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

bool Taken(const QString& path) { return QFileInfo::exists(path) || QFileInfo(path).isSymLink(); }

ArchiveOrigin OriginOf(const CatalogueNode& node, const QDateTime& when) {
    ArchiveOrigin origin;
    const CatalogueNode* parent = node.parent;
    origin.parentId = parent && parent->parent ? parent->noteId : QString();
    origin.position = node.row;
    origin.caption = node.caption;
    origin.icon = node.icon;
    origin.deleted = when;
    for (const CatalogueNode* up = parent; up && up->parent; up = up->parent) origin.captionPath.prepend(up->caption);
    return origin;
}

// The archive folders a note may go to, best first (no trailing separator):
// with its caption, then, where the caption's name cannot be made, the
// NoteId alone (origin.kvl still holds the caption). Each is followed by
// its numbered forms when taken.
class ArchiveNames {
public:
    ArchiveNames(const QString& noteId, const QString& caption) {
        for (const QString& folder : {ArchiveFolder(noteId, caption), ArchiveFolder(noteId, QString())})
            if (!folder.isEmpty() && !stems_.contains(QDir::cleanPath(folder))) stems_ << QDir::cleanPath(folder);
    }
    const QStringList& stems() const { return stems_; }
    static QString Numbered(const QString& stem, int n) { return n == 1 ? stem : stem + QStringLiteral(" (%1)").arg(n); }
    static constexpr int kMaxNumber = 1000;

private:
    QStringList stems_;
};

// A name the file system refused to make (too long, characters it cannot
// hold): the next name may do.
bool IsNameError(int error) { return error == ENAMETOOLONG || error == EINVAL || error == EILSEQ; }

// Renames the note folder into the first free archive name. Returns the
// archive folder with its separator, or empty with the errno of the last try.
QString RenameIntoArchive(const QString& folder, const ArchiveNames& names, int& error) {
    error = ENOENT;
    for (const QString& stem : names.stems()) {
        for (int n = 1; n <= ArchiveNames::kMaxNumber; ++n) {
            const QString target = ArchiveNames::Numbered(stem, n);
            if (Taken(target)) continue;
            error = StepHook() ? StepHook()(ArchiveStep::RenameIntoArchive, target) : 0;
            if (error == 0) error = RenameWithoutReplacing(folder, target);
            if (error == 0) return target + QLatin1Char('/');
            // Taken meanwhile (the same note deleted by another copy): the next number.
            if (error != EEXIST && error != ENOTEMPTY) break;
        }
        if (!IsNameError(error)) return QString();
    }
    return QString();
}

// Makes a fresh, empty archive folder for a copy; empty when none can be made.
QString MakeArchiveFolder(const ArchiveNames& names) {
    for (const QString& stem : names.stems())
        for (int n = 1; n <= ArchiveNames::kMaxNumber; ++n) {
            const QString target = ArchiveNames::Numbered(stem, n);
            if (Taken(target)) continue;
            if (QDir().mkdir(target)) return target + QLatin1Char('/');
            if (!Taken(target)) break;  // the name cannot be made: the next stem
        }
    return QString();
}

// Copies a folder into a fresh archive folder with its origin; throws Error
// leaving no archive behind.
QString CopyIntoArchive(const QString& source, const ArchiveNames& names, const ArchiveOrigin& origin) {
    const QString archive = MakeArchiveFolder(names);
    if (archive.isEmpty()) throw ArchiveFailed(names.stems().value(0, source));
    const CopyResult copied = CopyFolder(source, archive, true, true);
    try {
        if (!copied) throw ArchiveFailed(copied.failedEntry);
        WriteArchiveOrigin(archive, origin);
    } catch (...) {
        RemoveFolderContent(archive);
        throw;
    }
    SyncFolderEntries(QFileInfo(QDir::cleanPath(archive)).absolutePath());
    return archive;
}

}  // namespace

void SetArchiveStepHookForTests(std::function<int(ArchiveStep, const QString&)> hook) { StepHook() = std::move(hook); }

QString MoveNoteIntoArchive(const CatalogueNode& node, const QDateTime& when) {
    const QString noteId = node.noteId;
    if (NoteFolder(noteId).isEmpty()) throw ArchiveFailed(node.caption);
    const ArchiveNames names(noteId, node.caption);
    if (names.stems().isEmpty()) throw ArchiveFailed(node.caption);
    const QString base = AppDir() + QStringLiteral("base");
    const QString folder = QDir::cleanPath(NoteFolder(noteId));
    const QFileInfo info(folder);
    if (!info.isDir()) throw ArchiveFailed(folder);
    const QString deleted = AppDir() + QStringLiteral("deleted");
    if (!QDir().mkpath(deleted)) throw ArchiveFailed(deleted);
    const ArchiveOrigin origin = OriginOf(node, when);

    // A note folder that is a link: the archive gets a copy of what it points
    // to, which stays where it is; only the link goes.
    if (info.isSymLink()) {
        const QString archive = CopyIntoArchive(folder, names, origin);
        QFile::remove(folder);
        return archive;
    }

    int error = 0;
    const QString archive = RenameIntoArchive(folder, names, error);
    if (!archive.isEmpty()) {
        try {
            WriteArchiveOrigin(archive, origin);
        } catch (const Error&) {
            // Without origin.kvl the entry would lose its place in the tree:
            // the folder goes back and nothing is deleted. When another copy
            // made the note folder again meanwhile, the archive stays whole
            // as it is (the folder name still says which note it was).
            if (RenameWithoutReplacing(QDir::cleanPath(archive), folder) == 0) throw;
        }
        SyncFolderEntries(deleted);
        SyncFolderEntries(base);
        return archive;
    }
    if (error != EXDEV) throw ArchiveFailed(folder + QStringLiteral(": ") + SystemError(error));

    // deleted/ lies on another file system. The folder is set aside first:
    // whatever another copy writes into base/<NoteId> from now on makes a
    // folder of its own there, which the removal below never touches.
    const QString aside = DeletingAsideFolder(base, noteId);
    if (const int e = RenameWithoutReplacing(folder, aside); e != 0)
        throw ArchiveFailed(folder + QStringLiteral(": ") + SystemError(e));
    // Young again: the start's sweep puts back only what a kill left an hour ago.
    ::utimensat(AT_FDCWD, QFile::encodeName(aside).constData(), nullptr, 0);
    if (StepHook()) StepHook()(ArchiveStep::SetAside, aside);
    QString copied;
    try {
        copied = CopyIntoArchive(aside, names, origin);
    } catch (const Error&) {
        // Back in place; when another copy made the folder again meanwhile,
        // the set-aside one stays beside it for the user (check lists it).
        if (RenameWithoutReplacing(aside, folder) != 0) throw ArchiveFailed(aside);
        throw;
    }
    RemoveFolderContent(aside);
    SyncFolderEntries(base);
    return copied;
}

}  // namespace korvel
