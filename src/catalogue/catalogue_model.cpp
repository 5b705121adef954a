/*
 * Presents a CatalogueTree to Qt views as a one-column item model. Each index carries a pointer to
 * its node, and the tree's root stands for the invalid index, so lookups need no search. Edits
 * made here change the tree between Qt's begin and end calls or signal afterwards, which keeps
 * views and persistent indexes in step. Those calls rely on every node's row matching its position
 * among its siblings.
 */
#include "catalogue/catalogue_model.h"

#include <algorithm>

#include "catalogue/catalogue_store.h"

namespace korvel {

const std::vector<QIcon>& CatalogueIcons() {
    static const std::vector<QIcon> icons = [] {
        std::vector<QIcon> list;
        // The number is padded to two digits, so 7 gives ":/icons/catalogue/07.png"; the list
        // position is the icon number that nodes store.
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
    // The root has no parent and maps to the invalid index, which is how Qt names the top level.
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
    // A top-level node's parent is the root, which views never see as an item, so the answer is
    // the invalid index.
    if (!node || !node->parent || !node->parent->parent) return QModelIndex();
    return indexFor(node->parent);
}

int CatalogueModel::rowCount(const QModelIndex& parent) const {
    // By Qt's convention only column 0 has children.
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
            // An icon number outside the list shows no icon instead of reading past its end.
            if (node->icon >= 0 && node->icon < static_cast<int>(icons.size())) return icons[static_cast<size_t>(node->icon)];
            return QVariant();
        }
        default: return QVariant();
    }
}

Qt::ItemFlags CatalogueModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

bool CatalogueModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    CatalogueNode* node = nodeFor(index);
    if (!node || role != Qt::EditRole) return false;
    // Leading blanks would read back as tree levels; they are never kept.
    const QString caption = StoredCaption(value.toString());
    // A node is never left without a name: an emptied caption keeps the old one.
    if (caption.trimmed().isEmpty()) return false;
    const bool changed = caption != node->caption;
    if (changed) {
        node->caption = caption;
        emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole, Qt::ToolTipRole});
    }
    // Emitted even when the caption stayed the same, with changed false, so a listener learns that
    // the edit was accepted either way.
    emit captionEdited(node, changed);
    return true;
}

CatalogueNode* CatalogueModel::appendNode(CatalogueNode& parent, const QString& caption, int icon, const QString& noteId) {
    const int row = static_cast<int>(parent.children.size());
    // Qt must be told the row before the tree changes; the old child count is the row the new last
    // child will get.
    beginInsertRows(indexFor(&parent), row, row);
    CatalogueNode* node = tree_.append(parent, caption, icon, noteId);
    endInsertRows();
    return node;
}

CatalogueNode* CatalogueModel::insertNode(CatalogueNode& parent, int row, const QString& caption, int icon,
                                          const QString& noteId) {
    // Clamped before the announcement so that Qt and the tree get the same row: with 3 children,
    // -1 becomes 0 and 9 becomes 3.
    row = std::clamp(row, 0, static_cast<int>(parent.children.size()));
    beginInsertRows(indexFor(&parent), row, row);
    CatalogueNode* node = tree_.insert(parent, row, caption, icon, noteId);
    endInsertRows();
    return node;
}

void CatalogueModel::removeNode(CatalogueNode* node) {
    if (!node || !node->parent) return;
    // Parent and row are read while the node is still in the tree.
    beginRemoveRows(indexFor(node->parent), node->row, node->row);
    tree_.remove(node);
    endRemoveRows();
}

// A node counts as inside its own subtree, so moveNode also refuses to move a node into itself.
bool CatalogueModel::isInSubtree(const CatalogueNode* node, const CatalogueNode* ancestor) {
    for (const CatalogueNode* n = node; n; n = n->parent)
        if (n == ancestor) return true;
    return false;
}

bool CatalogueModel::moveNode(CatalogueNode* node, CatalogueNode& newParent) {
    if (!node || !node->parent || isInSubtree(&newParent, node)) return false;
    // Qt counts the destination before the node is taken out: moving A to the end of A, B, C gives
    // 3, not 2. For C, row 2 equals 3 - 1, a move that beginMoveRows would refuse.
    const int destination = static_cast<int>(newParent.children.size());
    // Already the last child of newParent: nothing to move.
    if (node->parent == &newParent && node->row == destination - 1) return true;
    if (!beginMoveRows(indexFor(node->parent), node->row, node->row, indexFor(&newParent), destination)) return false;
    tree_.moveTo(node, newParent);
    endMoveRows();
    return true;
}

void CatalogueModel::sortChildren(CatalogueNode& parent) {
    auto& children = parent.children;
    if (children.size() < 2) return;
    // An empty parent list stands for the top level.
    QList<QPersistentModelIndex> parents;
    if (parent.parent) parents << QPersistentModelIndex(indexFor(&parent));
    emit layoutAboutToBeChanged(parents, QAbstractItemModel::VerticalSortHint);
    // Taken before the sort, while the rows are still the old ones; it covers the whole model, and
    // indexes under other parents map to themselves below.
    const QModelIndexList before = persistentIndexList();
    // Stable, so children whose captions compare equal keep their order.
    std::stable_sort(children.begin(), children.end(), [](const auto& a, const auto& b) {
        return QString::localeAwareCompare(a->caption, b->caption) < 0;
    });
    // Has to come before the new indexes are built, since they take their row from the node.
    CatalogueTree::renumber(parent);
    // Persistent indexes keep pointing at the same nodes, now at new rows.
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& i : before) {
        CatalogueNode* n = nodeFor(i);
        after << (n ? createIndex(n->row, i.column(), n) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged(parents, QAbstractItemModel::VerticalSortHint);
}

void CatalogueModel::setIcon(CatalogueNode* node, int icon) {
    // The root has no index to report a change for, so it is left alone.
    if (!node || !node->parent) return;
    node->icon = icon;
    const QModelIndex index = indexFor(node);
    emit dataChanged(index, index, {Qt::DecorationRole});
}

}  // namespace korvel
