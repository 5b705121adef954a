// Three catalogues from outside merged: the input is split at 0xFF 0x00
// markers into base, ours and theirs, each "tree text 0xFE ids" (icons 0).
// The merge must never give two nodes one NoteId, never lose a node only one
// side has, and give the other side back when one side is the base.
#include <cstddef>
#include <cstdint>

#include <QSet>

#include "catalogue/catalogue_merge.h"
#include "catalogue/catalogue_store.h"
#include "platform/line_file.h"

namespace {

using namespace korvel;

void Build(CatalogueTree& tree, const QByteArray& part) {
    const qsizetype split = part.indexOf('\xFE');
    CatalogueSnapshot snapshot;
    snapshot.tre.exists = snapshot.tre.read = true;
    snapshot.tre.bytes = split < 0 ? part : part.left(split);
    snapshot.ids.exists = snapshot.ids.read = true;
    snapshot.ids.bytes = split < 0 ? QByteArray() : part.mid(split + 1);
    snapshot.ims.exists = snapshot.ims.read = true;
    BuildCatalogue(tree, snapshot);
}

// The nodes as a reader sees them; the file encodings are ours' by design.
QStringList Shape(const CatalogueTree& tree) {
    QStringList nodes;
    tree.forEach([&](const CatalogueNode& n) {
        nodes << QString::number(n.depth()) + QLatin1Char('|') + n.caption + QLatin1Char('|') + n.noteId + QLatin1Char('|') +
                     QString::number(n.icon);
    });
    return nodes;
}

void CheckUnique(const CatalogueTree& tree) {
    QSet<QString> seen;
    tree.forEach([&](const CatalogueNode& node) {
        if (node.noteId.isEmpty()) return;
        if (seen.contains(node.noteId)) __builtin_trap();
        seen.insert(node.noteId);
    });
}

bool HasDuplicates(const CatalogueTree& tree) {
    QSet<QString> seen;
    bool twice = false;
    tree.forEach([&](const CatalogueNode& node) {
        if (!node.noteId.isEmpty() && seen.contains(node.noteId)) twice = true;
        seen.insert(node.noteId);
    });
    return twice;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    const QByteArray all(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QList<QByteArray> parts = all.split('\xFF');
    CatalogueTree base, ours, theirs;
    Build(base, parts.value(0));
    Build(ours, parts.value(1));
    Build(theirs, parts.value(2));

    const CatalogueMerge merged = MergeCatalogues(base, ours, theirs);
    CheckUnique(merged.tree);
    // A NoteId only ours or only theirs has (and base had not) stays.
    QSet<QString> baseIds, result;
    base.forEach([&](const CatalogueNode& n) { baseIds.insert(n.noteId); });
    merged.tree.forEach([&](const CatalogueNode& n) { result.insert(n.noteId); });
    for (const CatalogueTree* side : {&ours, &theirs})
        side->forEach([&](const CatalogueNode& n) {
            if (!n.noteId.isEmpty() && !baseIds.contains(n.noteId) && !result.contains(n.noteId)) __builtin_trap();
        });
    // One side unchanged: the other side comes back (when it has no
    // duplicate NoteIds and every node has one).
    auto clean = [](const CatalogueTree& tree) {
        bool ok = !HasDuplicates(tree);
        tree.forEach([&](const CatalogueNode& n) { ok = ok && !n.noteId.isEmpty(); });
        return ok;
    };
    if (clean(base) && clean(ours)) {
        if (Shape(MergeCatalogues(base, ours, base).tree) != Shape(ours)) __builtin_trap();
        if (clean(theirs) && Shape(MergeCatalogues(base, base, theirs).tree) != Shape(theirs)) __builtin_trap();
    }
    // A sync tool's copy taken as a union: ours stays as it was, node for
    // node, with theirs' other notes added; no NoteId twice.
    if (!HasDuplicates(ours)) {
        CatalogueTree united;
        BuildCatalogue(united, SnapshotOf(ours));
        QSet<QString> oursIds;
        QStringList expected;
        united.forEach([&](const CatalogueNode& n) {
            oursIds.insert(n.noteId);
            expected << QString::number(n.depth()) + QLatin1Char('|') + n.caption + QLatin1Char('|') + n.noteId;
        });
        const int before = united.count();
        const CatalogueUnion added = UnionCatalogues(united, theirs, [](const QString& id) { return id.size() % 2 == 0; });
        CheckUnique(united);
        if (united.count() != before + added.added) __builtin_trap();
        QStringList kept;
        united.forEach([&](const CatalogueNode& n) {
            if (oursIds.contains(n.noteId))
                kept << QString::number(n.depth()) + QLatin1Char('|') + n.caption + QLatin1Char('|') + n.noteId;
        });
        if (kept != expected) __builtin_trap();
    }
    return 0;
}
