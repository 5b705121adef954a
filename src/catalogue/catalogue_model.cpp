#include "catalogue/catalogue_model.h"

namespace korvel {

const std::vector<QIcon>& CatalogueIcons() {
    static const std::vector<QIcon> icons = [] {
        std::vector<QIcon> list;
        for (int i = 0; i < 45; ++i) list.emplace_back(QStringLiteral(":/icons/catalogue/%1.png").arg(i, 2, 10, QLatin1Char('0')));
        return list;
    }();
    return icons;
}

CatalogueModel::CatalogueModel(CatalogueTree& tree, QObject* parent) : QAbstractItemModel(parent), tree_(tree) {}

CatalogueNode* CatalogueModel::nodeFor(const QModelIndex& index) const {
    return index.isValid() ? static_cast<CatalogueNode*>(index.internalPointer()) : nullptr;
}

QModelIndex CatalogueModel::indexFor(const CatalogueNode* node) const {
    if (!node || !node->parent) return QModelIndex();
    return createIndex(node->row, 0, const_cast<CatalogueNode*>(node));
}

QModelIndex CatalogueModel::index(int row, int column, const QModelIndex& parent) const {
    const CatalogueNode* p = parent.isValid() ? nodeFor(parent) : &tree_.root();
    if (column != 0 || row < 0 || row >= static_cast<int>(p->children.size())) return QModelIndex();
    return createIndex(row, 0, p->children[static_cast<size_t>(row)].get());
}

QModelIndex CatalogueModel::parent(const QModelIndex& child) const {
    const CatalogueNode* node = nodeFor(child);
    if (!node || !node->parent || !node->parent->parent) return QModelIndex();
    return indexFor(node->parent);
}

int CatalogueModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0) return 0;
    const CatalogueNode* p = parent.isValid() ? nodeFor(parent) : &tree_.root();
    return static_cast<int>(p->children.size());
}

int CatalogueModel::columnCount(const QModelIndex&) const { return 1; }

QVariant CatalogueModel::data(const QModelIndex& index, int role) const {
    const CatalogueNode* node = nodeFor(index);
    if (!node) return QVariant();
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
        case Qt::ToolTipRole: return node->caption;
        case Qt::DecorationRole: {
            const auto& icons = CatalogueIcons();
            if (node->icon >= 0 && node->icon < static_cast<int>(icons.size())) return icons[static_cast<size_t>(node->icon)];
            return QVariant();
        }
        default: return QVariant();
    }
}

Qt::ItemFlags CatalogueModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace korvel
