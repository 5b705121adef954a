/*
 * Puts an imported note tree on disk in two phases. Write makes a staging folder inside base_ with
 * mkdtemp, walks the tree parent first, stores a fresh NoteId in each note and writes its folder
 * there; Commit then renames those folders into base_. PlaceTop belongs between the two, because
 * it rewrites the top note's record at its staging path. The members staging_, written_ and moved_
 * track what exists on disk, so that Discard can undo a run from any step. AddImportedNodes comes
 * after Write, since it hands the stored NoteIds to the insert callback.
 */
#include "exchange/import_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/message_ids.h"
#include "base/messages.h"
#include "catalogue/note_id.h"
#include "catalogue/note_id_maker.h"
#include "catalogue/staging_folders.h"
#include "notes/note_files.h"
#include "notes/note_pictures.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/line_file.h"

namespace korvel {

namespace {

QString SystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A new file in the import's own staging folder: no flush per file, the
// whole folder is flushed once before anything moves into base/.
void WriteNewFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // NewOnly makes the open fail if the file is already there, so nothing is overwritten. A short
    // write or a failed flush (a full disk, say) counts as a failure too.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size() || !file.flush())
        throw Error(ResString(msg::kImportCannotWrite).arg(QDir::toNativeSeparators(path), file.errorString()));
    file.close();
    // close() returns nothing; a failure while closing shows only in error().
    if (file.error() != QFileDevice::NoError)
        throw Error(ResString(msg::kImportCannotWrite).arg(QDir::toNativeSeparators(path), file.errorString()));
}

// With wholeFileSystem, syncfs flushes everything on the file system that holds folder, file
// contents included; otherwise fsync flushes just the directory itself, which is what makes
// renames into it last.
void SyncFolder(const QString& folder, bool wholeFileSystem) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool ok = fd >= 0 && (wholeFileSystem ? ::syncfs(fd) : ::fsync(fd)) == 0;
    // Taken before close(), which may overwrite errno.
    const int error = errno;
    if (fd >= 0) ::close(fd);
    if (!ok) throw Error(ResString(msg::kImportCannotWrite).arg(QDir::toNativeSeparators(folder), SystemError(error)));
}

// NoteIds by the rule of new notes (a number and the clock); ten thousand
// numbers per second of the clock, so a large import moves on through the
// seconds after it as numbers run out.
class NoteIdSource {
public:
    // taken is held by reference and must outlive this object. The clock is read once here; after
    // that when_ moves only when next() pushes it on.
    NoteIdSource(const QString& base, const QSet<QString>& taken) : base_(base), taken_(taken), when_(ProgramClock().Now()) {}
    QString next() {
        for (int attempt = 0;; ++attempt) {
            // Every 16 failed tries move the clock on by a second, and it stays there for later
            // calls. One call gives up after 100001 tries, by which time it has moved 6250 seconds
            // ahead.
            if (attempt > 0 && attempt % 16 == 0) when_ = when_.addSecs(1);
            if (attempt > 100000) throw Error(ResString(msg::kNoFreeNoteId).arg(base_));
            const QString id = NoteIdFromText(NoteIdText(int(QRandomGenerator::global()->bounded(10000)), when_));
            // made_ is needed besides the check on disk: NoteIds given out earlier in this import
            // have their folders in staging, not yet in base_.
            if (taken_.contains(id) || made_.contains(id) || QFileInfo::exists(base_ + id)) continue;
            made_.insert(id);
            return id;
        }
    }

private:
    QString base_;
    const QSet<QString>& taken_;
    QSet<QString> made_;
    QDateTime when_;
};

}  // namespace

// cleanPath drops a trailing separator, so "/data/base" and "/data/base/" both become
// "/data/base/". Paths here are built as base_ + id and rely on that one slash.
ImportStaging::ImportStaging(const QString& baseDir, SettingsLines settingsLines)
    : base_(QDir::cleanPath(baseDir) + QLatin1Char('/')), settingsLines_(std::move(settingsLines)) {}

// Also acts after a successful Commit: without Keep the folders already in base/ are removed
// again.
ImportStaging::~ImportStaging() {
    if (!kept_) Discard();
}

void ImportStaging::Write(ImportedNote& root, const QSet<QString>& taken, const std::function<bool(int, int)>& progress) {
    if (!QDir().mkpath(base_)) throw Error(ResString(msg::kImportCannotWrite).arg(QDir::toNativeSeparators(base_), QString()));
    // mkdtemp writes the name it chose into this buffer, so it has to be a modifiable copy.
    QByteArray pattern = QFile::encodeName(ImportStagingPattern(base_));
    if (!mkdtemp(pattern.data()))
        throw Error(ResString(msg::kImportCannotWrite).arg(QDir::toNativeSeparators(base_), SystemError(errno)));
    // Set only once the folder exists, so Discard never looks for one that was not made.
    staging_ = QFile::decodeName(pattern) + QLatin1Char('/');
    // Note folders get the permissions a new folder gets.
    const mode_t mask = umask(0);
    // The mask can be read only by replacing it, so it is set to 0 and put straight back. With a
    // mask of 022 the note folders get 0755.
    umask(mask);
    NoteIdSource ids(base_, taken);
    const int total = root.count();
    int done = 0;
    try {
        // parent: the note's parent in the import (nullptr for the top note).
        std::function<void(ImportedNote&, int, const ImportedNote*, int)> write = [&](ImportedNote& note, int depth,
                                                                                       const ImportedNote* parent, int row) {
            note.noteId = ids.next();
            const QString folder = staging_ + note.noteId + QLatin1Char('/');
            if (!QDir().mkdir(folder))
                throw Error(ResString(msg::kImportCannotWrite).arg(QDir::toNativeSeparators(folder), SystemError(errno)));
            ::chmod(QFile::encodeName(folder).constData(), 0777 & ~mask);
            // Recorded parent first, so the top note leads the list and Commit moves it before the
            // notes under it.
            written_ << note.noteId;
            QStringList lines = settingsLines_(note.noteId, depth);
            if (!note.pictures.empty())
                while (lines.size() < setup::kLineCount) lines << QStringLiteral(".jpg");
            int slot = 0;
            for (const ImportPicture& picture : note.pictures) {
                // Three slots at most: a fourth picture ends the loop.
                if (++slot > 3) break;
                const QString name = SlotFileName(slot, picture.extension, false);
                // A picture without a slot file name still uses up its number: if the second of
                // three has none, the others land in slots 1 and 3.
                if (name.isEmpty()) continue;
                WriteNewFile(folder + name, picture.bytes);
                MarkSlotSaved(lines, slot, picture.extension);
            }
            CheckNoteTextSize(folder + QStringLiteral("start.kvl"), note.text);
            WriteNewFile(folder + QStringLiteral("start.kvl"), note.text);
            // Written after the picture loop, because MarkSlotSaved changes lines there.
            WriteNewFile(folder + QStringLiteral("setup.kvl"), EncodeLines(lines));
            // The top note's place is known at PlaceTop only.
            PlaceRecord place{note.noteId, note.caption, QString(), QString(), row, note.icon};
            if (parent) {
                place.parentId = parent->noteId;
                // The sibling before this one already has its NoteId, as children are written in
                // order: row 2 takes it from children[1].
                if (row > 0) place.previousId = parent->children[size_t(row) - 1].noteId;
            } else {
                // Kept so that PlaceTop can fill in the parent, sibling and row and write the
                // record again.
                top_ = place;
            }
            WriteNewFile(folder + kPlaceRecordName, EncodePlaceRecord(place));
            ++done;
            // Reports each hundredth note and the last: 250 notes give calls at 100, 200 and 250.
            // A false return, even at the last, takes the same way out as an error, through
            // Discard.
            if (progress && (done % 100 == 0 || done == total) && !progress(done, total))
                throw Error(ResString(msg::kImportCancelled));
            int childRow = 0;
            for (ImportedNote& child : note.children) write(child, depth + 1, &note, childRow++);
        };
        write(root, 0, nullptr, 0);
        // Everything is on disk before any of it enters base/.
        SyncFolder(staging_, true);
    } catch (...) {
        Discard();
        throw;
    }
}

// Does nothing if Write has not run or its folders were discarded.
void ImportStaging::PlaceTop(const QString& parentId, const QString& previousId, int row) {
    if (written_.isEmpty()) return;
    top_.parentId = parentId;
    top_.previousId = previousId;
    top_.position = row;
    WritePlaceRecordInto(staging_ + top_.noteId, top_);
}

void ImportStaging::Commit() {
    try {
        for (const QString& id : std::as_const(written_)) {
            const QByteArray from = QFile::encodeName(staging_ + id), to = QFile::encodeName(base_ + id);
            // Never over a folder another copy made meanwhile (renameat2 would
            // say so at once; a check first is enough for NoteIds this fresh).
            if (QFileInfo::exists(base_ + id) || std::rename(from.constData(), to.constData()) != 0)
                throw Error(ResString(msg::kImportCannotWrite).arg(QDir::toNativeSeparators(base_ + id), SystemError(errno)));
            // Noted only after the rename worked, so Discard never removes a folder in base/ that
            // something else put there.
            moved_ << id;
        }
        // The contents were flushed in Write; this makes the renames themselves last.
        SyncFolder(base_, false);
    } catch (...) {
        Discard();
        throw;
    }
    // rmdir removes only an empty folder, and by now every note folder has left it.
    QDir().rmdir(staging_);
}

void ImportStaging::Discard() {
    // Only what this import made: its fresh NoteIds and its staging folder.
    for (const QString& id : std::as_const(moved_))
        if (IsValidNoteId(id)) QDir(base_ + id).removeRecursively();
    moved_.clear();
    // The check matters: QDir takes an empty path as the current directory, which would then be
    // deleted. Clearing the members below makes a second call, such as the destructor's after a
    // failed Write, do nothing.
    if (!staging_.isEmpty()) QDir(staging_).removeRecursively();
    written_.clear();
    staging_.clear();
}

// Inserts each node before its children, which need it as their parent. insert must return a node,
// as its result is dereferenced at once.
CatalogueNode* AddImportedNodes(CatalogueNode& parent, int row, const ImportedNote& root, const InsertNode& insert) {
    CatalogueNode* top = insert(parent, row, root.caption, root.icon, root.noteId);
    std::function<void(CatalogueNode&, const ImportedNote&)> add = [&](CatalogueNode& node, const ImportedNote& note) {
        int r = 0;
        for (const ImportedNote& child : note.children) add(*insert(node, r++, child.caption, child.icon, child.noteId), child);
    };
    add(*top, root);
    return top;
}

}  // namespace korvel
