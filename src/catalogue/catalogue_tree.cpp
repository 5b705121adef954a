/*
 * Keeps a tree of nodes under a hidden root and translates between node pointers and absolute
 * indexes. Each parent owns its children through unique_ptr, so a node's address survives inserts
 * and moves. Two stored values have to follow changes of structure: a child's row, by which remove
 * and moveTo find it in its parent's list, and count_, which bounds nodeAt. Subtree sizes are not
 * stored but recounted on demand.
 */
#include "catalogue/catalogue_tree.h"

namespace korvel {

// Starting from -1 cancels the step to the hidden root, so a top-level node gives 0 and the root
// itself -1.
int CatalogueNode::depth() const {
    int d = -1;
    for (const CatalogueNode* p = parent; p; p = p->parent) ++d;
    return d;
}

CatalogueTree::CatalogueTree() : root_(std::make_unique<CatalogueNode>()) {}

void CatalogueTree::clear() {
    root_->children.clear();
    count_ = 0;
}

// Parent pointers stay right because the root objects change owner without moving in memory.
void CatalogueTree::swap(CatalogueTree& other) {
    std::swap(root_, other.root_);
    std::swap(count_, other.count_);
    std::swap(treEncoding, other.treEncoding);
    std::swap(idsEncoding, other.idsEncoding);
    std::swap(imsEncoding, other.imsEncoding);
}

CatalogueNode* CatalogueTree::append(CatalogueNode& parent, const QString& caption, int icon, const QString& noteId) {
    return insert(parent, static_cast<int>(parent.children.size()), caption, icon, noteId);
}

CatalogueNode* CatalogueTree::insert(CatalogueNode& parent, int row, const QString& caption, int icon,
                                     const QString& noteId) {
    auto node = std::make_unique<CatalogueNode>();
    node->caption = caption;
    node->icon = icon;
    node->noteId = noteId;
    node->parent = &parent;
    CatalogueNode* raw = node.get();
    // Taken before the insert changes the size. A row at or past the end appends: row 9 among 3
    // children becomes row 3, and no sibling needs renumbering.
    const bool atEnd = row >= static_cast<int>(parent.children.size());
    parent.children.insert(parent.children.begin() + (atEnd ? static_cast<long>(parent.children.size()) : row),
                           std::move(node));
    if (atEnd)
        raw->row = static_cast<int>(parent.children.size()) - 1;
    else
        renumber(parent);
    ++count_;
    return raw;
}

int CatalogueTree::subtreeSize(const CatalogueNode& node) {
    int n = 1;
    for (const auto& c : node.children) n += subtreeSize(*c);
    return n;
}

void CatalogueTree::remove(CatalogueNode* node) {
    if (!node || !node->parent) return;
    CatalogueNode& parent = *node->parent;
    // Counted before the erase, which destroys the node and everything below it.
    count_ -= subtreeSize(*node);
    parent.children.erase(parent.children.begin() + node->row);
    renumber(parent);
}

void CatalogueTree::moveTo(CatalogueNode* node, CatalogueNode& newParent) {
    CatalogueNode& oldParent = *node->parent;
    // Taking ownership first keeps the subtree alive through the erase. count_ stays as it is,
    // since no node is added or lost.
    std::unique_ptr<CatalogueNode> owned = std::move(oldParent.children[static_cast<size_t>(node->row)]);
    oldParent.children.erase(oldParent.children.begin() + node->row);
    renumber(oldParent);
    owned->parent = &newParent;
    newParent.children.push_back(std::move(owned));
    node->row = static_cast<int>(newParent.children.size()) - 1;
}

void CatalogueTree::renumber(CatalogueNode& parent) {
    int i = 0;
    for (auto& c : parent.children) c->row = i++;
}

CatalogueNode* CatalogueTree::nodeAt(int absoluteIndex) {
    return const_cast<CatalogueNode*>(static_cast<const CatalogueTree*>(this)->nodeAt(absoluteIndex));
}

const CatalogueNode* CatalogueTree::nodeAt(int absoluteIndex) const {
    if (absoluteIndex < 0 || absoluteIndex >= count_) return nullptr;
    // Skip whole subtrees on the way down.
    const CatalogueNode* level = root_.get();
    int remaining = absoluteIndex;
    while (true) {
        bool descended = false;
        for (const auto& c : level->children) {
            if (remaining == 0) return c.get();
            const int size = subtreeSize(*c);
            if (remaining < size) {
                // Stepping into c uses up one index for c itself. With A holding B and C, index 2
                // is below A's size 3, becomes 1 inside A, drops to 0 past B and returns C.
                --remaining;
                level = c.get();
                descended = true;
                break;
            }
            remaining -= size;
        }
        if (!descended) return nullptr;
    }
}

int CatalogueTree::absoluteIndexOf(const CatalogueNode* node) const {
    if (!node || !node->parent) return -1;
    // Nodes before it: for each ancestor level, the subtrees of the earlier
    // siblings, plus the ancestors themselves.
    int index = 0;
    for (const CatalogueNode* n = node; n->parent; n = n->parent) {
        const CatalogueNode& p = *n->parent;
        if (n->row < 0 || n->row >= static_cast<int>(p.children.size()) || p.children[static_cast<size_t>(n->row)].get() != n)
            return -1;
        for (int i = 0; i < n->row; ++i) index += subtreeSize(*p.children[static_cast<size_t>(i)]);
        if (p.parent) ++index;  // the parent itself comes first
        // The climb ended at the root of a different tree.
        if (!p.parent && &p != root_.get()) return -1;
    }
    return index;
}

}  // namespace korvel
