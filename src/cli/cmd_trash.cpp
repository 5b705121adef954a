// korvel-cli deleted and restore: the trash (deleted/) listed, and an
// archived note put back into the tree where it was.
#include <QDir>
#include <memory>

#include "catalogue/catalogue_store.h"
#include "catalogue/note_id.h"
#include "catalogue/trash.h"
#include "cli/cli_catalogue.h"
#include "cli/cli_command.h"
#include "notes/history_folders.h"
#include "platform/error.h"

namespace korvel::cli {
namespace {

// Lists the archive of deleted notes and puts entries of it back into the catalogue. For a
// restore, FindEntry picks the entry, and RestoreTrashEntry works on the catalogue through a
// RestoreTarget. FileTarget is the one that holds the tree read from the files; UnderTarget
// changes only where a node is inserted. The folder must be held before the entry is looked up and
// the tree is read, since both have to stay true until the save.
int RunDeleted(const QStringList& argsIn, const CliContext&) {
    QStringList args = argsIn;
    RejectUnknownOptions(args);
    if (!args.isEmpty()) throw UsageError(QStringLiteral("unexpected argument \"%1\"").arg(args.first()));
    QString out;
    for (const TrashEntry& entry : ListTrash()) {
        // An entry without a known origin gets an empty last field, so that each line keeps its
        // seven fields.
        const QString path = entry.origin ? entry.origin->captionPath.join(QStringLiteral(" / ")) : QString();
        out += QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\n")
                   .arg(OneField(entry.name), entry.noteId, entry.deleted.toString(Qt::ISODate))
                   .arg(entry.size)
                   .arg(entry.isProtected ? QStringLiteral("protected") : QStringLiteral("clear"),
                        OneField(entry.caption), OneField(path));
    }
    PrintOut(out);
    return 0;
}

// The catalogue files as the command read them; written as one set.
class FileTarget : public RestoreTarget {
public:
    // The order matters: a save that was cut short is finished first, so the snapshot is not taken
    // from a half-switched set. The tree and the hash are then made from that one snapshot. A
    // throw here leaves no object, so a FileTarget that exists holds a complete tree.
    explicit FileTarget(const CliContext& context) : files_(CatalogueFiles::In(context.dataDir)) {
        FinishPendingCatalogueSave(files_);
        const CatalogueSnapshot snapshot = ReadCatalogueSnapshot(files_);
        const CatalogueLoad load = BuildCatalogue(tree_, snapshot);
        // A tree read in part is never written over its files.
        if (!load.complete()) throw Error(QStringLiteral("the catalogue cannot be written: %1").arg(load.damage));
        // Files from different saves may each be readable and still not belong together, so this
        // is tested apart from the damage.
        if (load.mixedSet) throw Error(QStringLiteral("the catalogue files come from different saves: %1").arg(load.mixedText));
        // Hashes the snapshot instead of reading the files again, so the value describes the bytes
        // the tree was built from. save() passes it on with the tree.
        baseSet_ = CatalogueSetHash(snapshot);
    }
    CatalogueTree& tree() override { return tree_; }
    CatalogueNode* insert(CatalogueNode& parent, int row, const QString& caption, int icon,
                          const QString& noteId) override {
        return tree_.insert(parent, row, caption, icon, noteId);
    }
    // Takes the node out of the tree in memory; the files change in save(). An id that is not in
    // the tree is ignored.
    void remove(const QString& noteId) override {
        CatalogueNode* found = nullptr;
        tree_.forEach([&](CatalogueNode& node) {
            // The walk goes on after a hit, so the test of found keeps the first match. The node
            // is removed after the walk, because removing it inside would change the children
            // being walked.
            if (!found && node.noteId == noteId) found = &node;
        });
        if (found) tree_.remove(found);
    }
    void save() override { SaveCatalogue(tree_, files_, baseSet_); }

private:
    CatalogueFiles files_;
    CatalogueTree tree_;
    QByteArray baseSet_;
};

// ENTRY as `deleted` prints it, or the NoteId of exactly one entry.
TrashEntry FindEntry(const QString& given) {
    // The folder name is tried first because it names one entry; a NoteId may belong to several.
    if (const auto entry = FindTrashEntry(given)) return *entry;
    if (!IsValidNoteId(given)) throw Error(QStringLiteral("%1: no such entry in deleted/").arg(given));
    QList<TrashEntry> found;
    for (const TrashEntry& entry : ListTrash())
        if (entry.noteId == given) found << entry;
    if (found.isEmpty()) throw Error(QStringLiteral("%1: no entry of this NoteId in deleted/").arg(given));
    // No choice is made between several entries, such as two deletions of the same note: their
    // names are listed so that the user can give one.
    if (found.size() > 1) {
        QStringList names;
        for (const TrashEntry& entry : found) names << entry.name;
        throw Error(QStringLiteral("%1 entries in deleted/ have the NoteId %2; give one of their names: %3")
                        .arg(found.size())
                        .arg(given, names.join(QStringLiteral(", "))));
    }
    return found.first();
}

// --under NOTE: the restored note goes there as its last child, whatever
// its description says.
class UnderTarget : public FileTarget {
public:
    // The base constructor has already read the tree, so the parent is searched in the very tree
    // that will be saved. An unknown id throws here, before the entry is touched.
    UnderTarget(const CliContext& context, const QString& underId) : FileTarget(context), underId_(underId) {
        tree().forEach([&](CatalogueNode& node) {
            if (!parent_ && node.noteId == underId_) parent_ = &node;
        });
        if (!parent_) throw Error(QStringLiteral("%1: no such note in the catalogue").arg(underId_));
    }
    CatalogueNode* insert(CatalogueNode&, int, const QString& caption, int icon, const QString& noteId) override {
        // The parent and row passed in are ignored. With three children at rows 0 to 2 the new
        // node gets row 3. The qualified call is needed, as a plain insert would call this
        // override again without end.
        return FileTarget::insert(*parent_, int(parent_->children.size()), caption, icon, noteId);
    }

private:
    QString underId_;
    // Points into the tree owned by the base class, so it must not be used after that node is
    // removed. It starts as null, which the search in the constructor relies on.
    CatalogueNode* parent_ = nullptr;
};

int RunRestore(const QStringList& argsIn, const CliContext& context) {
    QStringList args = argsIn;
    const bool withChildren = TakeFlag(args, QStringLiteral("--with-children"));
    QString under;
    const bool hasUnder = TakeOption(args, QStringLiteral("--under"), &under);
    RejectUnknownOptions(args);
    if (args.size() != 1) throw UsageError(QStringLiteral("restore takes one ENTRY"));
    // Kept in a named variable so that it lasts to the end of the command, including the restores
    // of the children.
    const auto lock = HoldFolderForWriting(context);
    const TrashEntry entry = FindEntry(args.first());
    // The catalogue is read here, under the lock, and whichever type is built, the restore sees
    // just a FileTarget.
    std::unique_ptr<FileTarget> target =
        hasUnder ? std::make_unique<UnderTarget>(context, ResolveNoteId(context, under)) : std::make_unique<FileTarget>(context);
    RestoreTrashEntry(entry, *target);
    // Versions an older entry holds inside the folder join the history.
    MoveOldHistory(entry.noteId);
    PrintOut(QStringLiteral("%1\t%2\n").arg(entry.noteId, OneField(entry.caption)));
    // The notes deleted from under it go back under it, where they stood
    // (their parent is in the tree again, --under or not).
    if (withChildren) {
        // A new FileTarget reads the catalogue files again after the first restore. Using the old
        // target would be wrong with --under: its insert would put each child beside the restored
        // note, not below it.
        FileTarget plain(context);
        // The trash is listed anew, as the first restore has taken an entry out of it.
        for (const TrashEntry& one : ArchivedChildren(ListTrash(), entry.noteId)) {
            RestoreTrashEntry(one, plain);
            MoveOldHistory(one.noteId);
            // Printed after each restore, so when a later child fails, the output already names
            // the notes that were put back before it.
            PrintOut(QStringLiteral("%1\t%2\n").arg(one.noteId, OneField(one.caption)));
        }
    }
    return 0;
}

const CliRegistration deletedRegistration{{
    QStringLiteral("deleted"),
    QStringLiteral("list the deleted notes kept in deleted/"),
    QStringLiteral("Usage: korvel-cli [--dir DIR] deleted\n"
                   "\n"
                   "Lists the archive of deleted notes (deleted/ in DIR), newest deletion first,\n"
                   "one per line:\n"
                   "  entry<TAB>noteid<TAB>deleted<TAB>size<TAB>protected|clear<TAB>caption<TAB>path\n"
                   "entry is the folder's name in deleted/ (what restore takes), deleted the\n"
                   "deletion time (yyyy-MM-ddTHH:mm:ss; the folder's time for entries without\n"
                   "origin.kvl), size the bytes of its files, path the captions of the node's\n"
                   "old parents joined by \" / \" (empty when unknown). Sync tools' conflict\n"
                   "copies (deleted/sync-conflicts) are not deleted notes and are not listed.\n"),
    RunDeleted,
    false,
}};

// ENTRY and the NOTE of --under are looked up differently: the first by FindEntry in the trash,
// the second by ResolveNoteId in the catalogue.
const CliRegistration restoreRegistration{{
    QStringLiteral("restore"),
    QStringLiteral("put a deleted note back into the catalogue"),
    QStringLiteral("Usage: korvel-cli [--dir DIR] restore ENTRY [--under NOTE] [--with-children]\n"
                   "\n"
                   "Moves the note folder of a deleted/ entry (a name `deleted` prints, or its\n"
                   "NoteId when exactly one entry has it; several are refused with their names)\n"
                   "back into base/ and adds its node where it stood: under its old parent (found\n"
                   "by NoteId) at its old position, else at the top level; an entry without\n"
                   "origin.kvl goes to the top level with the caption of its folder name.\n"
                   "--under NOTE (a NoteId, an absolute index or a caption path) puts it under\n"
                   "that node as its last child instead. --with-children also\n"
                   "restores the notes that were deleted from under it. Prints noteid<TAB>caption\n"
                   "per restored note. A NoteId that is in base/ or the catalogue already is never\n"
                   "written over (exit 2). A failure leaves the entry, base/ and the catalogue as\n"
                   "they were. Refused (exit 2) while the window program runs on the folder.\n"),
    RunRestore,
    false,
}};

}  // namespace
}  // namespace korvel::cli
