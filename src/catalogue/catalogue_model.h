#pragma once
// The catalogue tree as a Qt item model for the tree view. Every change to
// the tree goes through here so the view stays in step.
#include <QAbstractItemModel>
#include <QIcon>
#include <vector>

#include "catalogue/catalogue_tree.h"

namespace korvel {

// The 45 catalogue icons, in index order.
const std::vector<QIcon>& CatalogueIcons();

class CatalogueModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit CatalogueModel(CatalogueTree& tree, QObject* parent = nullptr);

    CatalogueTree& tree() { return tree_; }
    CatalogueNode* nodeFor(const QModelIndex& index) const;
    QModelIndex indexFor(const CatalogueNode* node) const;

    // Wraps a wholesale change of the tree (load, reload).
    template <typename F>
    void reset(F&& change) {
        beginResetModel();
        try {
            change();
        } catch (...) {
            endResetModel();
            throw;
        }
        endResetModel();
    }

    // Single-node changes, each announced to the views.
    CatalogueNode* appendNode(CatalogueNode& parent, const QString& caption, int icon = 0, const QString& noteId = QString());
    // Inserts a node at a row among parent's children (clamped to them).
    CatalogueNode* insertNode(CatalogueNode& parent, int row, const QString& caption, int icon = 0,
                              const QString& noteId = QString());
    // Removes a node with its subtree.
    void removeNode(CatalogueNode* node);
    // Moves a node with its subtree to be the last child of newParent. False
    // (and nothing changes) when newParent is the node or inside its subtree.
    bool moveNode(CatalogueNode* node, CatalogueNode& newParent);
    // Sorts the children of parent by caption with the locale-aware
    // comparison; one level deep, stable for equal captions.
    void sortChildren(CatalogueNode& parent);
    void setIcon(CatalogueNode* node, int icon);
    // True when node is ancestor or ancestor's descendant (or ancestor itself).
    static bool isInSubtree(const CatalogueNode* node, const CatalogueNode* ancestor);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Editing the caption in place; an empty caption is accepted.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    // A confirmed in-place edit; changed is false when the text stayed the same.
    void captionEdited(korvel::CatalogueNode* node, bool changed);

private:
    CatalogueTree& tree_;
};

}  // namespace korvel
