/*
 * Combines catalogue trees by NoteId, either as a three-way merge against a common base or as a
 * union that adds to ours what it lacks. The merge flattens each tree into arrays in tree order
 * and replaces NoteIds by small shared integers, so the later steps work on indexes. It then
 * chooses the surviving nodes, merges their fields, gives each a parent, orders the siblings and
 * builds a new tree. Each step reads what the previous ones stored in the result list, so their
 * order is fixed. The union needs none of this and edits ours in place.
 */
#include "catalogue/catalogue_merge.h"

#include <QHash>
#include <algorithm>

namespace korvel {
namespace {

using Side = CatalogueMerge::Side;
using Field = CatalogueMerge::Field;

// All markers are negative, so a test for >= 0 is enough to recognise a real index. kUnknown must
// differ from -1, which the anchor memo stores as a finished answer meaning "before the whole
// primary list".
constexpr int kNone = -1;      // no such node
constexpr int kTop = -2;       // the hidden root, as a parent
constexpr int kUnplaced = -3;  // a result node not given its parent yet
constexpr int kUnknown = -3;   // an anchor not worked out yet

// NoteIds as small numbers shared by the three trees, numbered in the order
// first met (base, ours, theirs, each in tree order), so nothing depends on
// hash order.
class Keys {
public:
    explicit Keys(qsizetype expected) { index_.reserve(expected); }
    // The text stays in its tree, which outlives the merge.
    int of(const QString& id) {
        const auto it = index_.constFind(id);
        if (it != index_.cend()) return it.value();
        const int key = static_cast<int>(text_.size());
        index_.insert(id, key);
        // Keeps the address of the node's own string, not a copy, so the input trees must not
        // change while the merge runs.
        text_.push_back(&id);
        return key;
    }
    int count() const { return static_cast<int>(text_.size()); }
    QString text(int key) const { return key >= 0 ? *text_[static_cast<size_t>(key)] : QString(); }

private:
    QHash<QString, int> index_;
    std::vector<const QString*> text_;
};

// One input tree in tree order, walked once.
struct Flat {
    std::vector<const CatalogueNode*> node;
    std::vector<int> parent;      // kTop for a top-level node
    std::vector<int> prev, next;  // siblings, kNone at the ends
    std::vector<int> firstChild;
    int firstTop = kNone;
    std::vector<int> key;         // kNone: no NoteId
    std::vector<char> canonical;  // the first node with its key stands for it
    std::vector<int> parentKey;   // the nearest canonical ancestor's key, kTop for none
    std::vector<int> at;          // per key: its canonical node, kNone

    int size() const { return static_cast<int>(node.size()); }
    int first(int index) const { return index == kTop ? firstTop : firstChild[static_cast<size_t>(index)]; }
};

// Walks the tree in pre-order with an explicit stack, so a deep tree cannot exhaust the call
// stack. A parent gets a lower index than its children, which Index relies on. Frame::last is the
// child most recently numbered under that frame; it links siblings in both directions.
void Flatten(const CatalogueTree& tree, Keys& keys, Flat& f) {
    const size_t n = static_cast<size_t>(tree.count());
    for (auto* v : {&f.parent, &f.prev, &f.next, &f.firstChild, &f.key}) v->reserve(n);
    f.node.reserve(n);
    struct Frame {
        const CatalogueNode* node;
        size_t next;
        int index;
        int last;
    };
    std::vector<Frame> stack{{&tree.root(), 0, kTop, kNone}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.node->children.size()) {
            stack.pop_back();
            continue;
        }
        const CatalogueNode* c = top.node->children[top.next++].get();
        // Everything needed from the top frame is read or updated before the push below, because
        // push_back may reallocate the stack and leave the reference dangling.
        const int i = f.size();
        const int parent = top.index;
        const int prev = top.last;
        top.last = i;
        f.node.push_back(c);
        f.parent.push_back(parent);
        f.prev.push_back(prev);
        f.next.push_back(kNone);
        f.firstChild.push_back(kNone);
        if (prev != kNone)
            f.next[static_cast<size_t>(prev)] = i;
        else if (parent != kTop)
            f.firstChild[static_cast<size_t>(parent)] = i;
        else
            f.firstTop = i;
        f.key.push_back(c->noteId.isEmpty() ? kNone : keys.of(c->noteId));
        stack.push_back({c, 0, i, kNone});
    }
}

// Makes the first node with a given key canonical; later duplicates and nodes without a NoteId are
// not. One ascending pass is enough, since a parent's entries are complete before its children are
// reached. With A > (no NoteId) > B, B's parentKey is A's key, so the node in between does not
// count as a parent when sides are compared.
void Index(Flat& f, int keyCount) {
    const size_t n = f.node.size();
    f.at.assign(static_cast<size_t>(keyCount), kNone);
    f.canonical.assign(n, 0);
    f.parentKey.assign(n, kTop);
    for (size_t i = 0; i < n; ++i) {
        const int k = f.key[i];
        if (k != kNone && f.at[static_cast<size_t>(k)] == kNone) {
            f.at[static_cast<size_t>(k)] = static_cast<int>(i);
            f.canonical[i] = 1;
        }
        const int p = f.parent[i];
        if (p != kTop) {
            const auto up = static_cast<size_t>(p);
            f.parentKey[i] = f.canonical[up] ? f.key[up] : f.parentKey[up];
        }
    }
}

// A node of the result.
struct Out {
    int o = kNone, t = kNone, b = kNone;  // the node in each tree
    const QString* noteId = nullptr;
    const QString* caption = nullptr;
    int icon = 0;
    Side placedBy = Side::Ours;  // the side whose parent it takes
    int parent = kUnplaced;
    Side anchorSide = Side::Ours;
    int anchor = kNone;  // on that side, the node directly under the parent there (itself or an ancestor)
    int seq = 0;         // order of placing, for nodes sharing an anchor
    // Index in the primary list of its parent's children, set by orderSiblings; kNone while the
    // node has to be slotted in by its anchor.
    int primaryPos = kNone;
};

class Merger {
public:
    Merger(const CatalogueTree& base, const CatalogueTree& ours, const CatalogueTree& theirs,
           const CatalogueMergeOptions& options)
        : options_(options), keys_(std::max({base.count(), ours.count(), theirs.count()}) + 1024) {
        Flatten(base, keys_, b_);
        Flatten(ours, keys_, o_);
        Flatten(theirs, keys_, t_);
        // Indexing waits until all three trees are flattened: the per-key table is sized by the
        // final key count, and theirs may still add keys that base and ours lack.
        for (Flat* f : {&b_, &o_, &t_}) Index(*f, keys_.count());
        merged_.tree.treEncoding = ours.treEncoding;
        merged_.tree.idsEncoding = ours.idsEncoding;
        merged_.tree.imsEncoding = ours.imsEncoding;
    }

    // Can be called once per Merger, as it moves the result out.
    CatalogueMerge run() {
        chooseNodes();
        mergeFields();
        place(Side::Ours);  // ours' parents first: taken alone they cannot make a cycle
        place(Side::Theirs);
        orderSiblings();
        build();
        return std::move(merged_);
    }

private:
    const Flat& flat(Side s) const { return s == Side::Ours ? o_ : t_; }
    const std::vector<int>& res(Side s) const { return s == Side::Ours ? resO_ : resT_; }
    Out& out(int r) { return out_[static_cast<size_t>(r)]; }

    // Tells whether a side touched a node since base. Parents are compared by key, so a mere
    // reordering among siblings is not a change, and neither is being wrapped in a node without a
    // NoteId.
    bool changed(const Flat& f, int i, int b) const {
        const CatalogueNode& n = *f.node[static_cast<size_t>(i)];
        const CatalogueNode& was = *b_.node[static_cast<size_t>(b)];
        return n.caption != was.caption || n.icon != was.icon ||
               f.parentKey[static_cast<size_t>(i)] != b_.parentKey[static_cast<size_t>(b)];
    }

    // Appends a result node and records its index for both sides. A side's node whose entry stays
    // kNone is absent from the result, which is how the placing and ordering steps recognise it.
    int add(int o, int t, int b) {
        Out n;
        n.o = o;
        n.t = t;
        n.b = b;
        out_.push_back(n);
        const int r = static_cast<int>(out_.size()) - 1;
        if (o != kNone) resO_[static_cast<size_t>(o)] = r;
        if (t != kNone) resT_[static_cast<size_t>(t)] = r;
        return r;
    }

    void drop(Side side, const CatalogueNode& n) { merged_.dropped.push_back({side, n.noteId, n.caption}); }

    // Decides which nodes survive. A node present on both sides stays, and one that is new on
    // either side is added. One that a single side removed goes only if the other left it
    // unchanged: removed in theirs but renamed in ours, it stays. Nodes given up as duplicates, or
    // theirs without a NoteId, are listed in dropped; plain removals are not.
    void chooseNodes() {
        resO_.assign(o_.node.size(), kNone);
        resT_.assign(t_.node.size(), kNone);
        out_.reserve(o_.node.size() + t_.node.size());  // pages are only touched when used
        for (int i = 0; i < o_.size(); ++i) {
            const int k = o_.key[static_cast<size_t>(i)];
            if (k == kNone) {  // names no note, matches nothing: ours' stay
                add(i, kNone, kNone);
                continue;
            }
            if (!o_.canonical[static_cast<size_t>(i)]) {
                drop(Side::Ours, *o_.node[static_cast<size_t>(i)]);
                continue;
            }
            const int t = t_.at[static_cast<size_t>(k)];
            const int b = b_.at[static_cast<size_t>(k)];
            // Theirs removed it: gone, unless ours changed the node or wrote
            // its note since base (an edit is never dropped with its node).
            if (t == kNone && b != kNone && !changed(o_, i, b) &&
                !options_.notesWritten.contains(o_.node[static_cast<size_t>(i)]->noteId))
                continue;
            add(i, t, b);
        }
        for (int j = 0; j < t_.size(); ++j) {
            const int k = t_.key[static_cast<size_t>(j)];
            if (k == kNone || !t_.canonical[static_cast<size_t>(j)]) {
                drop(Side::Theirs, *t_.node[static_cast<size_t>(j)]);
                continue;
            }
            // Ours has a canonical node with this key, so the first loop has already added the
            // pair and filled in resT_.
            if (o_.at[static_cast<size_t>(k)] != kNone) continue;  // met above
            const int b = b_.at[static_cast<size_t>(k)];
            if (b != kNone && !changed(t_, j, b)) continue;  // ours removed it
            add(kNone, j, b);
        }
    }

    void conflict(const Out& n, Field field, const QString& theirValue) {
        merged_.conflicts.push_back({*n.noteId, field, theirValue});
    }

    // Starts from ours and takes a value of theirs where they alone changed it. If both changed it
    // differently, ours stays and their value is recorded as a conflict. With base icon 1, ours 1
    // and theirs 4 the result is 4; with ours 2 and theirs 4 it is 2 plus a conflict holding "4";
    // with 4 on both sides there is no conflict.
    void mergeFields() {
        for (Out& n : out_) {
            const CatalogueNode* on = n.o != kNone ? o_.node[static_cast<size_t>(n.o)] : nullptr;
            const CatalogueNode* tn = n.t != kNone ? t_.node[static_cast<size_t>(n.t)] : nullptr;
            const CatalogueNode& one = on ? *on : *tn;
            n.noteId = &one.noteId;
            n.caption = &one.caption;
            n.icon = one.icon;
            n.placedBy = on ? Side::Ours : Side::Theirs;
            if (!on || !tn) continue;
            // Adopted notes take caption, icon and place from theirs as a whole, without comparing
            // against base or reporting conflicts here.
            if (!options_.adopted.isEmpty() && options_.adopted.contains(on->noteId)) {
                n.caption = &tn->caption;
                n.icon = tn->icon;
                n.placedBy = Side::Theirs;
                continue;
            }
            const CatalogueNode* bn = n.b != kNone ? b_.node[static_cast<size_t>(n.b)] : nullptr;
            // Added on both sides, everything counts as changed on both.
            const bool ourCaption = !bn || on->caption != bn->caption;
            const bool theirCaption = !bn || tn->caption != bn->caption;
            if (!ourCaption && theirCaption) n.caption = &tn->caption;
            if (ourCaption && theirCaption && on->caption != tn->caption) conflict(n, Field::Caption, tn->caption);
            const bool ourIcon = !bn || on->icon != bn->icon;
            const bool theirIcon = !bn || tn->icon != bn->icon;
            if (!ourIcon && theirIcon) n.icon = tn->icon;
            if (ourIcon && theirIcon && on->icon != tn->icon) conflict(n, Field::Icon, QString::number(tn->icon));
            const int ourParent = o_.parentKey[static_cast<size_t>(n.o)];
            const int theirParent = t_.parentKey[static_cast<size_t>(n.t)];
            const int baseParent = bn ? b_.parentKey[static_cast<size_t>(n.b)] : kNone;
            const bool ourMove = !bn || ourParent != baseParent;
            const bool theirMove = !bn || theirParent != baseParent;
            if (!ourMove && theirMove) n.placedBy = Side::Theirs;
            // For a top-level parent the key is negative, so the conflict carries an empty NoteId.
            if (ourMove && theirMove && ourParent != theirParent) conflict(n, Field::Parent, keys_.text(theirParent));
        }
    }

    // Walks up from node i of a side to the first ancestor in the result.
    // Returns the result parent (kTop for none); anchor becomes the node
    // directly under it on that side.
    int survivingParent(Side s, int i, int& anchor) const {
        const Flat& f = flat(s);
        const std::vector<int>& r = res(s);
        int a = i;
        int p = f.parent[static_cast<size_t>(i)];
        while (p != kTop && r[static_cast<size_t>(p)] == kNone) {
            a = p;
            p = f.parent[static_cast<size_t>(p)];
        }
        anchor = a;
        return p == kTop ? kTop : r[static_cast<size_t>(p)];
    }

    int topAncestor(Side s, int i) const {
        const Flat& f = flat(s);
        while (f.parent[static_cast<size_t>(i)] != kTop) i = f.parent[static_cast<size_t>(i)];
        return i;
    }

    // True if r is the given parent or lies above it in the result so far, meaning that hanging r
    // there would close a loop. The walk ends at the top level or at a node not placed yet, both
    // negative.
    bool inside(int r, int parent) const {
        for (int x = parent; x >= 0; x = out_[static_cast<size_t>(x)].parent)
            if (x == r) return true;
        return false;
    }

    // Gives a parent to the nodes whose placedBy is this side; the two passes together cover the
    // whole result. The theirs pass checks each new link against those already made, which keeps
    // the parent chains free of loops for inside() and build().
    void place(Side s) {
        const Flat& f = flat(s);
        const std::vector<int>& resS = res(s);
        for (int i = 0; i < f.size(); ++i) {
            const int r = resS[static_cast<size_t>(i)];
            if (r == kNone || out(r).placedBy != s) continue;
            int anchor = kNone;
            int parent = survivingParent(s, i, anchor);
            Side anchorSide = s;
            // Example: ours moved A under B, theirs moved B under A. The first pass puts A under
            // B; now B under A would loop, so a conflict is recorded and B returns to its parent
            // in ours.
            if (s == Side::Theirs && inside(r, parent)) {
                // Their move and ours together would close a loop.
                conflict(out(r), Field::Parent, keys_.text(t_.parentKey[static_cast<size_t>(i)]));
                if (out(r).o != kNone) {
                    anchorSide = Side::Ours;
                    parent = survivingParent(Side::Ours, out(r).o, anchor);
                }
                // Either ours has no such node or its parent there loops as well. The top level
                // cannot loop, and the anchor becomes the top-level ancestor so that the node
                // still gets a position.
                if (out(r).o == kNone || inside(r, parent)) {
                    parent = kTop;
                    anchor = topAncestor(anchorSide, anchorSide == Side::Ours ? out(r).o : i);
                }
            } else if (anchor != i) {
                merged_.reparented.push_back(
                    {*out(r).noteId, *out(r).caption, parent >= 0 ? *out(parent).noteId : QString()});
            }
            Out& n = out(r);
            n.parent = parent;
            n.anchorSide = anchorSide;
            n.anchor = anchor;
            n.seq = seq_++;
        }
    }

    // Shifts parents by one so that the top level takes slot 0: kTop gives 0, result node 0 gives
    // 1.
    static size_t bucket(int parent) { return parent == kTop ? 0 : static_cast<size_t>(parent) + 1; }

    // Children lists of the two sides' nodes for one result parent are
    // the same when their NoteIds follow in the same order.
    bool sameChildren(const Flat& f, int fi, int bi) const {
        int x = f.first(fi);
        int y = b_.first(bi);
        for (; x != kNone && y != kNone; x = f.next[static_cast<size_t>(x)], y = b_.next[static_cast<size_t>(y)])
            if (f.key[static_cast<size_t>(x)] != b_.key[static_cast<size_t>(y)]) return false;
        return x == kNone && y == kNone;
    }

    // The primary position of the nearest node at or before sibling x (on
    // side s) that is in the primary list of result parent X; -1 for none.
    int anchorAt(Side s, int x, int X) {
        std::vector<int>& memo = s == Side::Ours ? memoO_ : memoT_;
        const Flat& f = flat(s);
        const std::vector<int>& resS = res(s);
        path_.clear();
        int found = -1;
        for (; x != kNone; x = f.prev[static_cast<size_t>(x)]) {
            if (memo[static_cast<size_t>(x)] != kUnknown) {
                found = memo[static_cast<size_t>(x)];
                break;
            }
            const int r = resS[static_cast<size_t>(x)];
            if (r != kNone && out_[static_cast<size_t>(r)].parent == X && out_[static_cast<size_t>(r)].primaryPos != kNone) {
                found = out_[static_cast<size_t>(r)].primaryPos;
                memo[static_cast<size_t>(x)] = found;
                break;
            }
            path_.push_back(x);
        }
        for (int p : path_) memo[static_cast<size_t>(p)] = found;
        return found;
    }

    // Groups result nodes by parent with a counting sort, then orders each group. One side's child
    // list is the primary order, and children missing from it are slotted in after the neighbour
    // they followed on their own side.
    void orderSiblings() {
        const size_t buckets = out_.size() + 1;
        start_.assign(buckets + 1, 0);
        for (const Out& n : out_) ++start_[bucket(n.parent) + 1];
        // After the running sum, the children of bucket k occupy kids_ from start_[k] up to
        // start_[k + 1]. For three nodes with parents top, top and node 0, start_ is 0, 2, 3, 3,
        // 3: two at the top level, one under node 0.
        for (size_t i = 1; i <= buckets; ++i) start_[i] += start_[i - 1];
        kids_.assign(out_.size(), 0);
        {
            // A separate copy serves as write cursors, because start_ itself is still needed below
            // and in build().
            std::vector<int> fill(start_.begin(), start_.end() - 1);
            for (size_t r = 0; r < out_.size(); ++r) kids_[static_cast<size_t>(fill[bucket(out_[r].parent)]++)] = static_cast<int>(r);
        }
        memoO_.assign(o_.node.size(), kUnknown);
        memoT_.assign(t_.node.size(), kUnknown);
        std::vector<int> primary;
        struct Other {
            int anchorPos;
            int seq;
            int r;
        };
        std::vector<Other> others;
        // Steps from kTop (-2) straight to 0, as -1 is no parent.
        for (int X = kTop; X < static_cast<int>(out_.size()); X = X == kTop ? 0 : X + 1) {
            const size_t bk = bucket(X);
            const int from = start_[bk], to = start_[bk + 1];
            if (from == to) continue;
            int o = kTop, t = kTop, b = kTop;
            if (X != kTop) {
                o = out(X).o;
                t = out(X).t;
                b = out(X).b;
            }
            // Ours gives the order if theirs lacks the parent or left its child list as in base.
            // Otherwise theirs does, also when both sides reordered. With base 1 2 3, ours 3 1 2
            // and theirs 1 2 3, the order is 3 1 2; had theirs been 2 1 3, that would win.
            const bool oursFirst = o != kNone && (t == kNone || (b != kNone && sameChildren(t_, t, b)));
            const Side ps = oursFirst ? Side::Ours : Side::Theirs;
            const Flat& pf = flat(ps);
            const std::vector<int>& resP = res(ps);
            primary.clear();
            for (int j = pf.first(oursFirst ? o : t); j != kNone; j = pf.next[static_cast<size_t>(j)]) {
                const int r = resP[static_cast<size_t>(j)];
                // Children that were removed or moved to another parent are skipped, so primaryPos
                // counts only those that stay under X.
                if (r != kNone && out(r).parent == X) {
                    out(r).primaryPos = static_cast<int>(primary.size());
                    primary.push_back(r);
                }
            }
            if (static_cast<int>(primary.size()) == to - from) {
                std::copy(primary.begin(), primary.end(), kids_.begin() + from);
                continue;
            }
            others.clear();
            for (int q = from; q < to; ++q) {
                const int r = kids_[static_cast<size_t>(q)];
                const Out& n = out(r);
                if (n.primaryPos != kNone) continue;
                // Starts from the sibling before the anchor, not before the node itself, since the
                // node may have moved up from under a parent that is gone.
                const int prev = flat(n.anchorSide).prev[static_cast<size_t>(n.anchor)];
                others.push_back({prev == kNone ? -1 : anchorAt(n.anchorSide, prev, X), n.seq, r});
            }
            std::sort(others.begin(), others.end(), [](const Other& a, const Other& b) {
                // Equal positions fall back to placing order: nodes placed from ours first, then
                // those from theirs, each in tree order.
                return a.anchorPos != b.anchorPos ? a.anchorPos < b.anchorPos : a.seq < b.seq;
            });
            int q = from;
            size_t k = 0;
            // Those with no earlier neighbour in the primary list go to the front; the rest follow
            // their neighbour. With primary P0 P1, Z at -1 and X, Y at 0, the result is Z P0 X Y
            // P1.
            for (; k < others.size() && others[k].anchorPos < 0; ++k) kids_[static_cast<size_t>(q++)] = others[k].r;
            for (int p = 0; p < static_cast<int>(primary.size()); ++p) {
                kids_[static_cast<size_t>(q++)] = primary[static_cast<size_t>(p)];
                for (; k < others.size() && others[k].anchorPos == p; ++k) kids_[static_cast<size_t>(q++)] = others[k].r;
            }
        }
    }

    // Creates the tree in pre-order from kids_, again with an explicit stack. Appending keeps the
    // sibling order, and since each result node has one parent chain ending at the top level, each
    // is created exactly once.
    void build() {
        CatalogueTree& tree = merged_.tree;
        struct Frame {
            size_t bucket;
            int at;
            CatalogueNode* node;
        };
        std::vector<Frame> stack{{0, start_[0], &tree.root()}};
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.at == start_[top.bucket + 1]) {
                stack.pop_back();
                continue;
            }
            const int r = kids_[static_cast<size_t>(top.at++)];
            const Out& n = out(r);
            CatalogueNode* made = tree.append(*top.node, *n.caption, n.icon, *n.noteId);
            stack.push_back({bucket(r), start_[bucket(r)], made});
        }
    }

    // Held by reference, like the node pointers in the flat trees, so the options and all three
    // inputs must outlive run().
    const CatalogueMergeOptions& options_;
    Keys keys_;
    Flat b_, o_, t_;
    std::vector<Out> out_;
    std::vector<int> resO_, resT_;  // per node of a side: its result node, kNone
    std::vector<int> start_, kids_;  // result children by parent bucket (0: top level, r + 1: node r)
    std::vector<int> memoO_, memoT_, path_;
    int seq_ = 0;
    CatalogueMerge merged_;
};

}  // namespace

CatalogueMerge MergeCatalogues(const CatalogueTree& base, const CatalogueTree& ours, const CatalogueTree& theirs,
                               const CatalogueMergeOptions& options) {
    return Merger(base, ours, theirs, options).run();
}

// Changes ours in place but leaves its existing captions, icons and parents alone; differences
// from theirs are only reported as clashes. keep is asked just about NoteIds that ours lacks.
CatalogueUnion UnionCatalogues(CatalogueTree& ours, const CatalogueTree& theirs,
                               const std::function<bool(const QString& noteId)>& keep) {
    CatalogueUnion result;
    QHash<QString, CatalogueNode*> byId;
    ours.forEach([&](CatalogueNode& node) {
        if (!node.noteId.isEmpty() && !byId.contains(node.noteId)) byId.insert(node.noteId, &node);
    });
    // Theirs in pre-order: a parent is placed before its children.
    QHash<const CatalogueNode*, CatalogueNode*> placed;  // their node -> ours
    theirs.forEach([&](const CatalogueNode& node) {
        // A node without a NoteId, or one that keep declines, gets no entry in placed; its
        // children then climb past it to the nearest ancestor that has one.
        if (node.noteId.isEmpty()) return;
        if (CatalogueNode* mine = byId.value(node.noteId)) {
            placed.insert(&node, mine);
            if (mine->caption != node.caption) result.captionClashes << node.noteId;
            if (mine->icon != node.icon) result.iconClashes << node.noteId;
            return;
        }
        if (!keep(node.noteId)) return;
        CatalogueNode* parent = &ours.root();
        for (const CatalogueNode* up = node.parent; up && up->parent; up = up->parent)
            if (CatalogueNode* there = placed.value(up)) {
                parent = there;
                break;
            }
        // Goes right after the nearest earlier sibling in theirs that stands under the same parent
        // in ours, or to the front if there is none. If that sibling is at row 4, the new node is
        // inserted at row 5.
        int row = 0;
        for (int i = node.row - 1; i >= 0; --i) {
            CatalogueNode* before = placed.value(node.parent->children[size_t(i)].get());
            if (before && before->parent == parent) {
                row = before->row + 1;
                break;
            }
        }
        CatalogueNode* added = ours.insert(*parent, row, node.caption, node.icon, node.noteId);
        placed.insert(&node, added);
        // A later node in theirs with the same NoteId now finds this one instead of being added
        // twice.
        byId.insert(node.noteId, added);
        ++result.added;
    });
    return result;
}

}  // namespace korvel
