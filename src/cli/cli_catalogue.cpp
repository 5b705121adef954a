/*
 * Gives commands their way into a data folder: loading the catalogue, turning a NOTE argument into
 * a NoteId, holding the folder's lock and taking a password option. LoadCatalogue works on one
 * snapshot of three files, so the tree and the data attached to it belong together. ResolveNoteId
 * builds on it when the argument is an index or a caption path. Failures leave as exceptions, and
 * warnings go to stderr.
 */
#include "cli/cli_catalogue.h"

#include <map>

#include <QDeadlineTimer>
#include <QThread>

#include "catalogue/catalogue_store.h"
#include "catalogue/note_id.h"
#include "platform/error.h"
#include "search/catalogue_hash.h"
#include "notes/note_protection.h"

namespace korvel::cli {

void LoadCatalogue(const CliContext& context, CatalogueTree& tree, QByteArray* bytesHash) {
    // Emptied first, so the caller never keeps an old hash when loading throws or gives warnings.
    if (bytesHash) bytesHash->clear();
    const CatalogueFiles files = CatalogueFiles::In(context.dataDir);
    // One consistent set, also while the window program saves.
    const CatalogueSnapshot snapshot = ReadCatalogueSnapshot(files);
    if (!snapshot.notice.isEmpty()) PrintErr(QStringLiteral("warning: %1\n").arg(snapshot.notice));
    // The tree comes first: without it there are no nodes for the companion files to describe.
    if (!snapshot.tre.read) throw Error(snapshot.tre.error);
    try {
        LoadTreeText(tree, snapshot.tre.bytes);
    } catch (const Error& e) {
        // The parser's message does not have the file's path, so it is put in front here.
        throw Error(QStringLiteral("%1: %2").arg(files.tre, e.message()));
    }
    for (const CatalogueSnapshot::File* file : {&snapshot.ids, &snapshot.ims})
        if (!file->read) throw Error(file->error);
    const QStringList warnings = AttachNodeData(tree, ParseLines(snapshot.ids.bytes), ParseLines(snapshot.ims.bytes));
    for (const QString& warning : warnings) PrintErr(QStringLiteral("warning: %1\n").arg(warning));
    // A hash is given just for a load without any warning or notice; an empty one tells the caller
    // that there is none.
    if (bytesHash && warnings.isEmpty() && snapshot.notice.isEmpty())
        *bytesHash = CatalogueBytesHash(snapshot.tre.bytes, snapshot.ids.bytes, snapshot.ims.bytes);
}

namespace {

// A caption path as search prints it: "Работа / Проекты".
QString NoteIdAtPath(const CatalogueTree& tree, const QString& path) {
    QStringList found;
    // Builds each path from the parent's, so a parent must be visited before its children. A
    // top-level "A" gives "A", and its child "B" gives "A / B". The comparison is exact, including
    // case and the blanks around the slash.
    std::map<const CatalogueNode*, QString> paths;
    tree.forEach([&](const CatalogueNode& node) {
        const auto parent = paths.find(node.parent);
        const QString here = parent == paths.end() ? node.caption : parent->second + QStringLiteral(" / ") + node.caption;
        paths[&node] = here;
        if (here == path) found << node.noteId;
    });
    if (found.isEmpty())
        throw UsageError(QStringLiteral("NOTE must be a NoteId (32 lower-case hex digits), an absolute index or a "
                                        "caption path such as \"A / B\"; no node has the path \"%1\"").arg(path));
    // Captions need not be unique, so two nodes may share a path. The NoteIds are listed instead
    // of one being picked.
    if (found.size() > 1)
        throw Error(QStringLiteral("%1 nodes have the path \"%2\"; give one of their NoteIds: %3")
                        .arg(found.size())
                        .arg(path, found.join(QStringLiteral(", "))));
    if (!IsValidNoteId(found.first())) throw Error(QStringLiteral("the node \"%1\" has no readable NoteId").arg(path));
    return found.first();
}

QString NoteIdOf(const CliContext& context, const QString& note) {
    // A well-formed NoteId is returned without loading the catalogue, so whether such a node
    // exists is not checked here.
    if (IsValidNoteId(note)) return note;
    bool isIndex = false;
    const int index = note.toInt(&isIndex, 10);
    CatalogueTree tree;
    LoadCatalogue(context, tree);
    // A number is taken as an index first: "12" means node 12, even if a top-level node has the
    // caption "12".
    if (!isIndex) return NoteIdAtPath(tree, note);
    const CatalogueNode* node = tree.nodeAt(index);
    if (!node) throw Error(QStringLiteral("the catalogue has no node %1 (it has %2)").arg(index).arg(tree.count()));
    if (!IsValidNoteId(node->noteId)) throw Error(QStringLiteral("node %1 has no readable NoteId").arg(index));
    return node->noteId;
}

}  // namespace

// Tries to take the lock until it succeeds, fails for good, meets the window program or runs out
// of time. The caller owns the returned lock and must keep it for as long as it writes.
std::unique_ptr<InstanceLock> HoldFolderForWriting(const CliContext& context, int waitMs) {
    auto lock = std::make_unique<InstanceLock>(context.dataDir, InstanceLock::Role::Command);
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        if (lock->TryClaim()) return lock;
        if (lock->failed()) throw Error(QStringLiteral("cannot take the folder's lock: %1").arg(lock->error()));
        const InstanceHolder holder = InstanceHolderOf(context.dataDir);
        // The window program keeps the note it shows in memory and writes it
        // back: a change made under it would be overwritten, or would
        // overwrite its work.
        if (holder.isWindowProgram()) throw Error(QStringLiteral("Korvel is running on this folder; close it first"));
        // Checked after an attempt, so a wait of 0 still tries once.
        if (deadline.hasExpired())
            throw Error(QStringLiteral("the folder is busy (%1 holds %2); try again when it has finished")
                            .arg(holder.describe(), lock->names().lockFile));
        // With the default wait of 10000 ms this allows about 100 attempts.
        QThread::msleep(100);
    }
}

QString ResolveNoteId(const CliContext& context, const QString& note) {
    const QString noteId = NoteIdOf(context, note);
    // Runs for all three forms of NOTE, since each has become a NoteId by now.
    FinishPendingProtection(noteId);
    return noteId;
}

std::optional<QString> TakePassword(QStringList& args) {
    QString file;
    // No option gives nullopt, which differs from an empty password read from the file.
    if (!TakeOption(args, QStringLiteral("--password-file"), &file)) return std::nullopt;
    return ReadPasswordFile(file);
}

}  // namespace korvel::cli
