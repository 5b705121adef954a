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

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    CatalogueTree& tree_;
};

}  // namespace korvel
