/*
 * Checks the three-way merge of catalogue trees, first on small written cases and then on random
 * edits. Tree() builds the inputs from text and Text() and Report() flatten the outcome, so a case
 * is strings in and strings compared. The random test grows a base, clones it twice, edits each
 * clone, merges, and holds the result against rules worked out from ById() lookups of the four
 * trees. One generator per seed drives base, edits and damage in that order, so one draw more or
 * less changes all that follows it for that seed.
 */
#include <gtest/gtest.h>

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <functional>
#include <random>

#include "catalogue/catalogue_merge.h"
#include "catalogue/catalogue_store.h"

namespace korvel {
namespace {

// A tree written as the tree file is, each node as "caption#NoteId@icon"
// (no "#": no NoteId; no "@": icon 0).
CatalogueTree Tree(const char* text) {
    CatalogueTree tree;
    LoadTreeText(tree, QByteArray(text));
    // LoadTreeText leaves the whole "B#2@7" in the caption, and this form splits it into "B", "2"
    // and 7. The caption part is lazy, so it ends at the first mark from which the rest fits. A
    // group that took no part reads as an empty string, which gives an empty NoteId and icon 0.
    static const QRegularExpression form(QStringLiteral("^(.*?)(?:#([^#@]*))?(?:@(\\d+))?$"));
    tree.forEach([](CatalogueNode& n) {
        const QRegularExpressionMatch m = form.match(n.caption);
        n.noteId = m.captured(2);
        n.icon = m.captured(3).toInt();
        n.caption = m.captured(1);
    });
    return tree;
}

// The inverse of Tree(): one tab per level, and the NoteId and icon only where they are set, so a
// child B with NoteId 2 and icon 4 gives "\tB#2@4". Comparing two such texts compares shape,
// sibling order and the three fields at once.
QString Text(const CatalogueTree& tree) {
    QString out;
    tree.forEach([&](const CatalogueNode& n) {
        out += QString(n.depth(), QLatin1Char('\t')) + n.caption;
        if (!n.noteId.isEmpty()) out += QLatin1Char('#') + n.noteId;
        if (n.icon != 0) out += QLatin1Char('@') + QString::number(n.icon);
        out += QLatin1Char('\n');
    });
    return out;
}

// Conflicts come first, then dropped nodes, then re-parented ones, so a case must list its lines
// in that order. An empty id still leaves its blanks: "reparented 3 under " ends in a space, and
// "dropped theirs  M" has two in the middle.
QStringList Report(const CatalogueMerge& m) {
    // Indexed by the value of the conflict's field, so the order here must stay that of the enum
    // in CatalogueMerge.
    static const char* const fields[] = {"caption", "icon", "parent"};
    QStringList out;
    for (const auto& c : m.conflicts)
        out << QStringLiteral("conflict %1 %2 %3").arg(c.noteId, fields[static_cast<int>(c.field)], c.theirValue);
    for (const auto& d : m.dropped)
        out << QStringLiteral("dropped %1 %2 %3")
                   .arg(d.side == CatalogueMerge::Side::Ours ? "ours" : "theirs", d.noteId, d.caption);
    for (const auto& r : m.reparented) out << QStringLiteral("reparented %1 under %2").arg(r.noteId, r.newParentId);
    return out;
}

// The tree's own bookkeeping agrees with its shape.
void ExpectWellFormed(const CatalogueTree& tree) {
    int count = 0;
    // A std::function because the lambda calls itself. A failed ASSERT leaves only the call it is
    // in; the callers above go on with their next children.
    std::function<void(const CatalogueNode&)> check = [&](const CatalogueNode& parent) {
        for (size_t i = 0; i < parent.children.size(); ++i) {
            const CatalogueNode& c = *parent.children[i];
            ++count;
            ASSERT_EQ(c.parent, &parent);
            ASSERT_EQ(c.row, static_cast<int>(i));
            check(c);
        }
    };
    check(tree.root());
    // The root itself is not counted, neither here nor by count().
    EXPECT_EQ(count, tree.count());
}

TEST(MergeCatalogues, Cases) {
    // One merge: the same NoteId in base, ours and theirs means the same node, whatever its
    // caption or place. An empty report means that the merge had nothing to tell the user.
    struct Case {
        const char* name;
        const char* base;
        const char* ours;
        const char* theirs;
        const char* merged;
        QStringList report;
    };
    // Two rows worth tracing. With A and B at the top of the base, ours puts A under B and theirs
    // B under A; both moves together would be a loop, so ours holds and theirs is reported as
    // "conflict 2 parent 1". With base A B C, ours A D B C and theirs C A B, the order is theirs'
    // and D goes in behind A, its neighbour in the base: C A D B.
    const Case cases[] = {
        {"added on both sides: ours after its base neighbour, before theirs", "A#1\n", "A#1\nB#2\n", "A#1\nC#3\n",
         "A#1\nB#2\nC#3\n", {}},
        {"added on one side, removed elsewhere on the other", "A#1\nB#2\n", "A#1\nB#2\nC#3\n", "B#2\n", "B#2\nC#3\n",
         {}},
        {"added below a node the other side removed", "A#1\nB#2\n", "A#1\nB#2\n\tC#3\n", "A#1\n", "A#1\nC#3\n",
         {"reparented 3 under "}},
        {"added by theirs below a node ours removed", "A#1\n\tB#2\nC#3\n", "C#3\n", "A#1\n\tB#2\n\t\tD#4\nC#3\n",
         "D#4\nC#3\n", {"reparented 4 under "}},
        {"renamed by ours, removed by theirs", "A#1\nB#2\n", "A#1\nB2#2\n", "A#1\n", "A#1\nB2#2\n", {}},
        {"removed by ours, renamed by theirs", "A#1\nB#2\n", "A#1\n", "A#1\nB2#2\n", "A#1\nB2#2\n", {}},
        {"icon changed by ours, removed by theirs", "A#1\nB#2\n", "A#1\nB#2@7\n", "A#1\n", "A#1\nB#2@7\n", {}},
        {"removed by ours, icon changed by theirs", "A#1\nB#2\n", "A#1\n", "A#1\nB#2@7\n", "A#1\nB#2@7\n", {}},
        {"moved by ours, removed by theirs", "A#1\nB#2\nC#3\n", "A#1\n\tC#3\nB#2\n", "A#1\nB#2\n",
         "A#1\n\tC#3\nB#2\n", {}},
        {"removed by ours, moved by theirs", "A#1\nB#2\nC#3\n", "A#1\nB#2\n", "A#1\nB#2\n\tC#3\n",
         "A#1\nB#2\n\tC#3\n", {}},
        {"removed on one side, unchanged on the other", "A#1\nB#2\n\tC#3\nD#4\n", "A#1\nD#4\n", "A#1\nB#2\n\tC#3\n",
         "A#1\n", {}},
        {"moved on both sides: ours, reported", "A#1\nB#2\nC#3\n", "A#1\n\tC#3\nB#2\n", "A#1\nB#2\n\tC#3\n",
         "A#1\n\tC#3\nB#2\n", {"conflict 3 parent 2"}},
        {"moved by theirs only", "A#1\nB#2\nC#3\n", "A2#1\nB#2\nC#3\n", "A#1\nB#2\n\tC#3\n", "A2#1\nB#2\n\tC#3\n",
         {}},
        {"each side moved one node under the other: ours", "A#1\nB#2\n", "B#2\n\tA#1\n", "A#1\n\tB#2\n",
         "B#2\n\tA#1\n", {"conflict 2 parent 1"}},
        {"caption on both sides: ours, reported", "A#1\n", "X#1\n", "Y#1\n", "X#1\n", {"conflict 1 caption Y"}},
        {"icon on both sides: ours, reported", "A#1@2\n", "A#1@3\n", "A#1@4\n", "A#1@3\n", {"conflict 1 icon 4"}},
        {"caption on one side, icon on the other", "A#1\n", "X#1\n", "A#1@5\n", "X#1@5\n", {}},
        {"the same change on both sides", "A#1\nB#2\n", "X#1@3\n\tB#2\n", "X#1@3\n\tB#2\n", "X#1@3\n\tB#2\n", {}},
        {"subtree removed by theirs while ours renamed and added below it",
         "A#1\n\tB#2\n\t\tC#3\n\tD#4\nE#5\n", "A#1\n\tB#2\n\t\tC2#3\n\t\tF#6\n\tD#4\nE#5\n", "E#5\n",
         "C2#3\nF#6\nE#5\n", {"reparented 3 under ", "reparented 6 under "}},
        {"subtree removed by ours while theirs renamed a child", "A#1\n\tB#2\n\t\tC#3\n\tD#4\nE#5\n", "E#5\n",
         "A#1\n\tB#2\n\t\tC2#3\n\tD#4\nE#5\n", "C2#3\nE#5\n", {"reparented 3 under "}},
        {"child re-parented to the nearest surviving ancestor", "R#9\n\tA#1\n\t\tB#2\n", "R#9\n",
         "R#9\n\tA#1\n\t\tB#2@4\n", "R#9\n\tB#2@4\n", {"reparented 2 under 9"}},
        {"a NoteId twice in ours: the first stays, the second's child is kept", "A#1\n", "A#1\nB#1\n\tC#2\n",
         "A#1\n", "A#1\nC#2\n", {"dropped ours 1 B", "reparented 2 under "}},
        {"a NoteId twice in theirs", "A#1\n", "A#1\n", "A#1\nB#2\nC#2\n", "A#1\nB#2\n", {"dropped theirs 2 C"}},
        {"one NoteId added on both sides is one node", "", "A#1\n", "B#1@2\n", "A#1\n",
         {"conflict 1 caption B", "conflict 1 icon 2"}},
        {"one NoteId added on both sides under different parents", "A#1\n", "A#1\n\tC#3\n", "A#1\nC#3\n",
         "A#1\n\tC#3\n", {"conflict 3 parent "}},
        {"theirs' order, with ours' new node after its base neighbour", "A#1\nB#2\nC#3\n",
         "A#1\nD#4\nB#2\nC#3\n", "C#3\nA#1\nB#2\n", "C#3\nA#1\nD#4\nB#2\n", {}},
        {"ours' new nodes in a row keep their order after their neighbour", "A#1\nB#2\nC#3\n",
         "A#1\nB#2\nD#4\nE#5\nC#3\n", "C#3\nB#2\nA#1\nF#6\n", "C#3\nB#2\nD#4\nE#5\nA#1\nF#6\n", {}},
        {"ours' new node with no neighbour in theirs goes first", "A#1\nB#2\nC#3\n", "D#4\nA#1\nB#2\nC#3\n",
         "C#3\nA#1\nB#2\n", "D#4\nC#3\nA#1\nB#2\n", {}},
        {"a node ours moved there follows its neighbour", "A#1\n\tX#5\nB#2\nC#3\n", "A#1\nB#2\nX#5\nC#3\n",
         "C#3\nB#2\nA#1\n\tX#5\n", "C#3\nB#2\nX#5\nA#1\n", {}},
        {"theirs reordered and ours reordered: theirs", "A#1\nB#2\nC#3\n", "C#3\nB#2\nA#1\n", "B#2\nA#1\nC#3\n",
         "B#2\nA#1\nC#3\n", {}},
        {"theirs kept the children as they were: ours' order", "B#2\nA#1\n", "A#1\nB#2\n", "B2#2\nA#1\n",
         "A#1\nB2#2\n", {}},
        {"ours' node without a NoteId stays, theirs' is dropped", "A#1\n", "A#1\nN\n", "A#1\nM\nB#2\n",
         "A#1\nN\nB#2\n", {"dropped theirs  M"}},
        {"theirs unchanged: the result is ours", "A#1\n\tB#2\nC#3\n\tD#4\n", "C2#3\n\tD#4\n\tB#2@4\nA#1\nE#6\n\tN\n",
         "A#1\n\tB#2\nC#3\n\tD#4\n", "C2#3\n\tD#4\n\tB#2@4\nA#1\nE#6\n\tN\n", {}},
        {"ours unchanged: the result is theirs", "A#1\n\tB#2\nC#3\n\tD#4\n", "A#1\n\tB#2\nC#3\n\tD#4\n",
         "C2#3\n\tD#4\n\tB#2@4\nA#1\nE#6\n", "C2#3\n\tD#4\n\tB#2@4\nA#1\nE#6\n", {}},
        {"both sides equal", "A#1\nB#2\n", "B#2\n\tA3#1\n\tC#3\n", "B#2\n\tA3#1\n\tC#3\n", "B#2\n\tA3#1\n\tC#3\n", {}},
        {"empty base, ours empty", "", "", "A#1\n", "A#1\n", {}},
        {"everything removed on both sides", "A#1\n\tB#2\n", "", "", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CatalogueTree base = Tree(c.base), ours = Tree(c.ours), theirs = Tree(c.theirs);
        const CatalogueMerge m = MergeCatalogues(base, ours, theirs);
        EXPECT_EQ(Text(m.tree), QString::fromLatin1(c.merged));
        EXPECT_EQ(Report(m), c.report);
        // Text() shows neither the row numbers nor whether parent pointers match the child lists,
        // so a tree can print correctly and still fail here.
        ExpectWellFormed(m.tree);
    }
}

TEST(MergeCatalogues, AdoptedNodeGivesWayToTheirs) {
    // This copy made node 7 for a note folder no node named; the other copy's
    // tree names it now: theirs is the node, without a conflict.
    CatalogueMergeOptions options;
    options.adopted = {QStringLiteral("7")};
    const CatalogueMerge m =
        MergeCatalogues(Tree("A#1\n"), Tree("A#1\nFound#8\n\tnote#7\n"), Tree("A#1\n\tReal#7@3\n"), options);
    EXPECT_EQ(Text(m.tree), QStringLiteral("A#1\n\tReal#7@3\nFound#8\n"));
    // A NoteId new on both sides with differing fields is normally reported, as the row "one
    // NoteId added on both sides is one node" shows. Here caption, icon and parent all differ, so
    // the empty report depends on the option.
    EXPECT_EQ(Report(m), QStringList());
}

TEST(MergeCatalogues, ANodeWhoseNoteOursWroteIsNotRemovedByTheirs) {
    // Theirs removed 2 and 3; ours wrote note 2 meanwhile (its node unchanged).
    CatalogueMergeOptions options;
    options.notesWritten = {QStringLiteral("2")};
    const CatalogueMerge m = MergeCatalogues(Tree("A#1\nB#2\nC#3\n"), Tree("A#1\nB#2\nC#3\n"), Tree("A#1\n"), options);
    // Node 3 is the control: it is as unchanged in ours as node 2 and also gone from theirs, but
    // its note was not written, so it goes.
    EXPECT_EQ(Text(m.tree), QStringLiteral("A#1\nB#2\n"));
}

// ---- Random edit scripts on both sides of a random base ----

CatalogueTree Clone(const CatalogueTree& from) {
    CatalogueTree to;
    std::function<void(const CatalogueNode&, CatalogueNode&)> copy = [&](const CatalogueNode& a, CatalogueNode& b) {
        // The children are appended in order, each one before its own children, which gives the
        // copy the same sibling order and rows.
        for (const auto& c : a.children) copy(*c, *to.append(b, c->caption, c->icon, c->noteId));
    };
    copy(from.root(), to.root());
    return to;
}

std::vector<CatalogueNode*> Nodes(CatalogueTree& tree) {
    std::vector<CatalogueNode*> out;
    tree.forEach([&](CatalogueNode& n) { out.push_back(&n); });
    return out;
}

// A node counts as within itself. Edit() relies on that to refuse a move of a node onto itself as
// well as one below itself.
bool Within(const CatalogueNode* node, const CatalogueNode* subtree) {
    for (; node; node = node->parent)
        if (node == subtree) return true;
    return false;
}

CatalogueTree RandomBase(std::mt19937& rng, int size) {
    CatalogueTree tree;
    std::vector<CatalogueNode*> made;
    for (int i = 0; i < size; ++i) {
        // The empty check comes first, so the modulo by made.size() never divides by zero. About
        // one node in three goes to the top level, the others below a node already made.
        CatalogueNode& parent = made.empty() || rng() % 3 == 0 ? tree.root() : *made[rng() % made.size()];
        // The NoteIds are the running numbers and so unique. Captions have only five values and
        // icons three, so equal captions among siblings and the same change on both sides come up
        // often.
        made.push_back(tree.append(parent, QStringLiteral("c%1").arg(rng() % 5), static_cast<int>(rng() % 3),
                                   QString::number(i)));
    }
    return tree;
}

// Edits as the window makes them: add, remove a subtree, rename (siblings
// re-sorted), icon, move under another node or to the top level.
void Edit(CatalogueTree& tree, std::mt19937& rng, int edits, const QString& prefix, int& fresh) {
    for (int e = 0; e < edits; ++e) {
        // Listed anew for each edit, since a removal in an earlier round takes its whole subtree
        // out of the tree and old pointers may no longer be valid.
        std::vector<CatalogueNode*> nodes = Nodes(tree);
        CatalogueNode* pick = nodes.empty() ? nullptr : nodes[rng() % nodes.size()];
        // An empty tree can only be added to, so pick is never null in the cases other than 0.
        switch (nodes.empty() ? 0 : rng() % 5) {
        case 0: {
            CatalogueNode& parent = !pick || rng() % 3 == 0 ? tree.root() : *pick;
            // The position runs from 0 to the number of children, the last one meaning the end;
            // the + 1 also keeps the modulo from being by zero. The prefix and the shared counter
            // give ids such as "o3" and "t4", which match no base id and no id added on the other
            // side.
            tree.insert(parent, static_cast<int>(rng() % (parent.children.size() + 1)), QStringLiteral("n"),
                        0, prefix + QString::number(fresh++));
            break;
        }
        case 1:
            tree.remove(pick);
            break;
        case 2: {
            // May draw the caption the node already has; the edit then changes at most the order
            // of the siblings.
            pick->caption = QStringLiteral("c%1").arg(rng() % 5);
            CatalogueNode& parent = *pick->parent;
            // Stable, so siblings with equal captions keep their order: c3, n, c1 becomes c1, c3,
            // n. Only the child pointers change places, which leaves the row of each node out of
            // date until renumber() below.
            std::stable_sort(parent.children.begin(), parent.children.end(),
                             [](const auto& a, const auto& b) { return a->caption < b->caption; });
            CatalogueTree::renumber(parent);
            break;
        }
        case 3:
            pick->icon = static_cast<int>(rng() % 3);
            break;
        case 4: {
            CatalogueNode* target = rng() % 3 == 0 ? &tree.root() : nodes[rng() % nodes.size()];
            // A target inside the picked subtree would cut it off from the root in a loop, so such
            // a draw is passed over and the round makes no edit.
            if (!Within(target, pick)) tree.moveTo(pick, *target);
            break;
        }
        }
    }
}

struct Info {
    // Points into the tree that ById() was given, so that tree must outlive the lookup and stay
    // unchanged.
    const CatalogueNode* node = nullptr;
    QString parent;  // the parent's NoteId, empty at the top level
};

// Nodes without a NoteId are left out, and of two with the same NoteId the first in tree order
// counts, which is also the one the merge keeps.
QHash<QString, Info> ById(const CatalogueTree& tree) {
    QHash<QString, Info> out;
    tree.forEach([&](const CatalogueNode& n) {
        if (n.noteId.isEmpty() || out.contains(n.noteId)) return;
        // Only the root has no parent, so this tells a top-level node from a deeper one. A parent
        // without a NoteId gives an empty string too and then looks like the top level.
        out.insert(n.noteId, {&n, n.parent->parent ? n.parent->noteId : QString()});
    });
    return out;
}

// The place among the siblings does not count: reordering alone does not save a node the other
// side removed. Nor does a move of the parent, since the child still has the same parent id.
bool Changed(const Info& now, const Info& was) {
    return now.node->caption != was.node->caption || now.node->icon != was.node->icon || now.parent != was.parent;
}

QSet<QString> AncestorIds(const CatalogueNode* n) {
    QSet<QString> out;
    for (const CatalogueNode* p = n->parent; p && p->parent; p = p->parent) out.insert(p->noteId);
    return out;
}

// Damage as a broken ids file leaves it: a node without a NoteId, a NoteId twice.
void Damage(CatalogueTree& tree, std::mt19937& rng) {
    std::vector<CatalogueNode*> nodes = Nodes(tree);
    if (nodes.size() < 2) return;
    nodes[rng() % nodes.size()]->noteId.clear();
    // Both draws may hit the same node, or the source may be the one just cleared, so the tree can
    // end up with no doubled NoteId, or with two nodes lacking one.
    nodes[rng() % nodes.size()]->noteId = nodes[rng() % nodes.size()]->noteId;
}

TEST(MergeCatalogues, RandomEditsOnBothSidesKeepEveryNodeNotRemoved) {
    for (unsigned seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const CatalogueTree base = RandomBase(rng, 1 + static_cast<int>(rng() % 40));
        CatalogueTree ours = Clone(base), theirs = Clone(base);
        // Shared by both Edit() calls, so the numbers go on from ours to theirs and are never
        // given out twice.
        int fresh = 0;
        Edit(ours, rng, static_cast<int>(rng() % 12), QStringLiteral("o"), fresh);
        Edit(theirs, rng, static_cast<int>(rng() % 12), QStringLiteral("t"), fresh);
        const bool damaged = seed % 5 == 0;
        if (damaged) {
            Damage(ours, rng);
            Damage(theirs, rng);
        }

        const CatalogueMerge m = MergeCatalogues(base, ours, theirs);
        ExpectWellFormed(m.tree);
        EXPECT_EQ(Text(MergeCatalogues(base, ours, theirs).tree), Text(m.tree)) << "not deterministic";

        // No NoteId twice; ours' nodes without one all stay, theirs' never come in.
        QSet<QString> seen;
        int withoutId = 0, oursWithoutId = 0;
        m.tree.forEach([&](const CatalogueNode& n) {
            if (n.noteId.isEmpty()) {
                ++withoutId;
                return;
            }
            EXPECT_FALSE(seen.contains(n.noteId)) << n.noteId.toStdString();
            seen.insert(n.noteId);
        });
        ours.forEach([&](const CatalogueNode& n) { oursWithoutId += n.noteId.isEmpty(); });
        // Compares the numbers only. In an undamaged round both are zero.
        EXPECT_EQ(withoutId, oursWithoutId);

        // A node is in the result exactly when one side has it and the other
        // did not remove it: it is on both sides, or new on one side, or
        // changed (caption, icon or parent) on the side that kept it.
        const auto b = ById(base), o = ById(ours), t = ById(theirs), r = ById(m.tree);
        QSet<QString> all;
        for (const auto* side : {&o, &t})
            for (auto it = side->cbegin(); it != side->cend(); ++it) all.insert(it.key());
        for (const QString& id : all) {
            SCOPED_TRACE(id.toStdString());
            const bool inO = o.contains(id), inT = t.contains(id), inB = b.contains(id);
            // The order of the tests matters: a lookup of a missing id gives an Info with a null
            // node, which Changed() would follow. Example: a base node missing from theirs is kept
            // if ours renamed it, and not kept if ours has it as it was.
            const bool kept = (inO && inT) || !inB || (inO && Changed(o[id], b[id])) || (inT && Changed(t[id], b[id]));
            if (damaged) {  // parents without a NoteId blur "changed": only removals are checked
                EXPECT_TRUE(r.contains(id) || (inB && (!inO || !inT)));
            } else {
                EXPECT_EQ(r.contains(id), kept);
            }
            if (!r.contains(id)) continue;
            const CatalogueNode& got = *r[id].node;
            // Fields: the side that changed one gives it, ours when both did.
            if (inO && inT && inB) {
                const CatalogueNode& on = *o[id].node;
                const CatalogueNode& tn = *t[id].node;
                const CatalogueNode& bn = *b[id].node;
                // If ours left the caption alone, theirs' is right whether it changed or not. Base
                // c1, ours c1, theirs c4 gives c4; with c2 in ours it gives c2.
                EXPECT_EQ(got.caption, on.caption != bn.caption ? on.caption : tn.caption);
                EXPECT_EQ(got.icon, on.icon != bn.icon ? on.icon : tn.icon);
            }
            // Its parent is one it had on a side, or an ancestor there, or the top level.
            const QString parent = r[id].parent;
            if (!parent.isEmpty() && !damaged) {
                // The ancestors are taken, not just the parent, because a node whose parent is
                // gone goes to the nearest one that survives.
                const bool fromOurs = inO && AncestorIds(o[id].node).contains(parent);
                const bool fromTheirs = inT && AncestorIds(t[id].node).contains(parent);
                EXPECT_TRUE(fromOurs || fromTheirs) << "under " << parent.toStdString();
            }
            // Ours moved it and ours' parent is there: it is under that parent.
            if (inO && inB && !damaged && o[id].parent != b[id].parent &&
                (o[id].parent.isEmpty() || r.contains(o[id].parent))) {
                // Holds even where theirs moved the node elsewhere. There is no matching check for
                // theirs, whose move gives way when ours moved the node too or when the two would
                // form a loop.
                EXPECT_EQ(parent, o[id].parent);
            }
        }
        // An id that only the base has is not in the set either, so this also catches a node that
        // both sides removed.
        for (auto it = r.cbegin(); it != r.cend(); ++it) EXPECT_TRUE(all.contains(it.key())) << "made up";

        // Siblings follow theirs' order under every parent whose children theirs changed.
        if (!damaged) {
            const auto childIds = [](const CatalogueNode& n) {
                QStringList ids;
                for (const auto& c : n.children) ids << c->noteId;
                return ids;
            };
            const auto check = [&](const CatalogueNode& p) {
                const bool top = !p.parent;
                const CatalogueNode* was = top ? &base.root() : (b.contains(p.noteId) ? b[p.noteId].node : nullptr);
                const CatalogueNode* now = top ? &m.tree.root() : (r.contains(p.noteId) ? r[p.noteId].node : nullptr);
                // Nothing to compare if the parent is not in the result. If theirs left its
                // children as in the base, ours' order may stand instead. A parent that is new in
                // theirs has no base list and is checked.
                if (!now || (was && childIds(*was) == childIds(p))) return;
                const QStringList order = childIds(*now);
                qsizetype last = -1;
                for (const auto& c : p.children) {
                    const qsizetype at = order.indexOf(c->noteId);
                    // A child that was removed or now has another parent is skipped, and nodes
                    // from ours may stand in between: only the positions must rise. Theirs C A B
                    // against a merged C A D B gives 0, 1, 3.
                    if (at < 0) continue;
                    EXPECT_GT(at, last) << "order under " << p.noteId.toStdString();
                    last = at;
                }
            };
            // forEach() does not visit the root, so the top level needs its own call.
            check(theirs.root());
            theirs.forEach(check);
        }

        // A side that changed nothing never overrides the other; equal sides stay as they are.
        const auto oursWithoutDuplicates = [&] {
            QSet<QString> ids;
            bool twice = false;
            ours.forEach([&](const CatalogueNode& n) {
                twice |= !n.noteId.isEmpty() && ids.contains(n.noteId);
                ids.insert(n.noteId);
            });
            return !twice;
        };
        // The merge drops the second node of a doubled NoteId even from ours, so the result could
        // not equal ours then. Nodes in ours without a NoteId do no harm here, since they all
        // stay.
        if (oursWithoutDuplicates()) {
            EXPECT_EQ(Text(MergeCatalogues(base, ours, base).tree), Text(ours));
            EXPECT_EQ(Text(MergeCatalogues(base, ours, ours).tree), Text(ours));
        }
        // Damaged trees are left out because theirs' nodes without a NoteId, and its second node
        // of a doubled one, are dropped by design, so the result would differ from theirs.
        if (!damaged) {
            EXPECT_EQ(Text(MergeCatalogues(base, base, theirs).tree), Text(theirs));
        }
    }
}

}  // namespace
}  // namespace korvel
