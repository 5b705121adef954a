#pragma once
// The catalogue: a tree of nodes, each owning one note named by its NoteId.
// Nodes are addressed by absolute index: the position in a top-to-bottom walk
// of the whole tree, expanded or not, from 0.
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "platform/line_file.h"

namespace korvel {

struct CatalogueNode {
    QString caption;
    int icon = 0;
    QString noteId;
    CatalogueNode* parent = nullptr;  // nullptr for the hidden root
    std::vector<std::unique_ptr<CatalogueNode>> children;
    int row = 0;  // position among its parent's children

    int depth() const;  // 0 for a top-level node
    bool isTopLevel() const { return parent && !parent->parent; }
};

class CatalogueTree {
public:
    CatalogueTree();

    CatalogueNode& root() { return *root_; }
    const CatalogueNode& root() const { return *root_; }
    bool isEmpty() const { return root_->children.empty(); }
    int count() const { return count_; }

    void clear();
    // Exchanges the whole content with another tree (a reload built aside).
    void swap(CatalogueTree& other);
    // Appends a node as the last child of parent (root() for top level).
    CatalogueNode* append(CatalogueNode& parent, const QString& caption, int icon = 0, const QString& noteId = QString());
    // Inserts at a position among parent's children.
    CatalogueNode* insert(CatalogueNode& parent, int row, const QString& caption, int icon = 0,
                          const QString& noteId = QString());
    // Removes a node with its subtree.
    void remove(CatalogueNode* node);
    // Moves a node with its subtree to be the last child of newParent.
    void moveTo(CatalogueNode* node, CatalogueNode& newParent);
    // Keeps the row numbers right after the children were reordered.
    static void renumber(CatalogueNode& parent);

    CatalogueNode* nodeAt(int absoluteIndex);
    const CatalogueNode* nodeAt(int absoluteIndex) const;
    int absoluteIndexOf(const CatalogueNode* node) const;  // -1 when not in the tree

    // Calls f for every node in absolute order.
    template <typename F>
    void forEach(F&& f) {
        walk(*root_, f);
    }
    template <typename F>
    void forEach(F&& f) const {
        walk(static_cast<const CatalogueNode&>(*root_), f);
    }

    // Encodings of the files as last read, kept for writing back. An ANSI
    // tree file whose captions the code page cannot hold is written as UTF-8.
    TextEncoding treEncoding = TextEncoding::Ansi;
    TextEncoding idsEncoding = TextEncoding::Ansi;
    TextEncoding imsEncoding = TextEncoding::Ansi;

private:
    template <typename Node, typename F>
    static void walk(Node& node, F& f) {
        for (auto& c : node.children) {
            f(*c);
            walk(static_cast<Node&>(*c), f);
        }
    }
    static int subtreeSize(const CatalogueNode& node);
    std::unique_ptr<CatalogueNode> root_;
    int count_ = 0;
};

}  // namespace korvel
