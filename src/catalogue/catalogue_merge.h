#pragma once
// Three-way merge of the catalogue when another copy of the program saved its
// tree over the files this copy loaded: base is the tree as this copy last
// loaded or saved it, ours the tree in this copy now, theirs the tree now in
// the files. Nodes are identified by NoteId.
//
// The rules:
// - A node added on either side is kept.
// - A node removed on one side and unchanged on the other (same caption, icon
//   and parent as in base) is removed; removed on one side but renamed,
//   re-iconed or moved on the other (or its note written by this copy), it
//   is kept.
// - Caption and icon are merged field by field: the side that changed a field
//   gives it. When both changed the same field differently, ours wins and the
//   node is reported (their value with it), so theirs is not lost silently.
// - A move is a change of parent (the nearest ancestor that has a NoteId).
//   Moved on one side: that side's parent; on both: ours, reported. A node
//   added on both sides is one node: ours wins, differences reported.
// - A node whose parent is not in the result (removed by the other side, or a
//   node dropped below) is kept under its nearest surviving ancestor on the
//   side that placed it (the top level when none), and reported.
// - A theirs move that would put a node inside its own subtree (each side
//   moved one of two nodes under the other) falls back to ours' place, or the
//   top level; reported as a parent conflict.
// - Order of siblings: theirs, with the other nodes (our new ones, those we
//   moved there, those re-parented there) each right after the node before it
//   in its own side's order that is also in theirs' list (at the front when
//   none), in that side's order. When theirs left a parent's children exactly
//   as in base, ours' order is used the same way instead, so a side that
//   changed nothing never overrides the other.
// - A NoteId on several nodes of one side: the first in tree order is the
//   node, the others are dropped (their children kept as above) and reported.
// - A node without a NoteId (a damaged ids line) names no note and matches
//   nothing: ours' are kept where they are, theirs' are dropped and reported.
// The result never holds two nodes with one NoteId, never loses a node that
// either side has and the other did not remove, and depends only on the three
// trees (merge(base, ours, base) is ours, merge(base, base, theirs) is theirs,
// leaving out duplicates and theirs' nodes without a NoteId).
#include <QSet>
#include <QStringList>
#include <functional>
#include <QString>
#include <vector>

#include "catalogue/catalogue_tree.h"

namespace korvel {

struct CatalogueMergeOptions {
    // NoteIds of nodes this copy made for note folders no node named: when
    // theirs names one, their node wins whole (caption, icon, place), silently.
    QSet<QString> adopted;
    // NoteIds whose notes this copy wrote since base: their nodes count as
    // changed on our side, so theirs removing one does not remove it.
    QSet<QString> notesWritten;
};

struct CatalogueMerge {
    enum class Side { Ours, Theirs };
    enum class Field { Caption, Icon, Parent };
    // Both sides changed one field of a node differently; ours was kept.
    struct Conflict {
        QString noteId;
        Field field;
        QString theirValue;  // the caption, the icon in decimal, or the parent's NoteId (empty: top level)
    };
    // A node of one side that is not in the result although neither side removed it.
    struct Dropped {
        Side side;
        QString noteId;  // empty: the node had none
        QString caption;
    };
    // A node placed under another parent than its side gave it, because that
    // parent is not in the result.
    struct Reparented {
        QString noteId;
        QString caption;
        QString newParentId;  // empty: top level, or a parent without a NoteId
    };

    CatalogueTree tree;  // with ours' file encodings
    std::vector<Conflict> conflicts;
    std::vector<Dropped> dropped;
    std::vector<Reparented> reparented;
};

CatalogueMerge MergeCatalogues(const CatalogueTree& base, const CatalogueTree& ours, const CatalogueTree& theirs,
                               const CatalogueMergeOptions& options = {});

// A tree a sync tool kept as a conflict copy has no base to merge against:
// it is taken as a union. Every node of theirs whose NoteId ours lacks and
// keep(NoteId) accepts is added under the nearest of its ancestors that
// ours has (the top level when none), right after the nearest of its
// earlier siblings that ours has there (first when none). Nothing of ours
// is removed, moved or renamed; a node both have whose caption theirs has
// otherwise is listed in captionClashes, one whose icon differs in
// iconClashes (by NoteId; a node may be in both).
struct CatalogueUnion {
    int added = 0;
    QStringList captionClashes;
    QStringList iconClashes;
};
CatalogueUnion UnionCatalogues(CatalogueTree& ours, const CatalogueTree& theirs,
                               const std::function<bool(const QString& noteId)>& keep);

}  // namespace korvel
