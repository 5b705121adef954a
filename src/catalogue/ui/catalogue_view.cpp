/*
 * Steers the keys, clicks and drags of a tree view and leaves the decisions to its owner. Three
 * optional callbacks carry them: two may take over Enter or a click on the selected row, and the
 * third carries out a drop, so a drop moves no node unless that callback does. Drag moves and the
 * drop ask mayDropAt the same question, and the view's current index stands for the dragged node
 * in both.
 */
#include "catalogue/ui/catalogue_view.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>

#include "catalogue/catalogue_model.h"
#include "platform/dialogs.h"

namespace korvel {

CatalogueView::CatalogueView(QWidget* parent) : QTreeView(parent) {
    // The drag is the view's own; the drop is handled here, as a move.
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

void CatalogueView::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The callback is asked last: Enter while a caption is being edited, or together with Shift,
    // goes on to QTreeView, as does an Enter the callback declines.
    if (enter && state() != EditingState && event->modifiers() == Qt::NoModifier && entersNote && entersNote()) return;
    QTreeView::keyPressEvent(event);
}

bool CatalogueView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // Returning false tells the caller that no editor was opened. Other triggers go straight to
    // the caption editor without asking the callback.
    if (trigger == SelectedClicked && opensInstead && opensInstead()) return false;
    return QTreeView::edit(index, trigger, event);
}

bool CatalogueView::mayDropAt(const QPoint& pos) const {
    auto* model = qobject_cast<CatalogueModel*>(this->model());
    if (!model) return false;
    const CatalogueNode* dragged = model->nodeFor(currentIndex());
    if (!dragged) return false;
    // Below the last row there is no index, so no target; that means the top level, which has no
    // subtree to check.
    const CatalogueNode* target = model->nodeFor(indexAt(pos));
    // Never into itself or its own subtree.
    return !target || !CatalogueModel::isInSubtree(target, dragged);
}

void CatalogueView::dragEnterEvent(QDragEnterEvent* event) {
    // Only nodes of this tree are taken.
    if (event->source() != this) return event->ignore();
    QTreeView::dragEnterEvent(event);
    // QTreeView may turn the drag down by its own rules; accepting after the base call makes this
    // view's answer the final one.
    event->acceptProposedAction();
}

void CatalogueView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->source() != this) return event->ignore();
    QTreeView::dragMoveEvent(event);  // auto-scroll and the indicator
    if (mayDropAt(event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CatalogueView::dropEvent(QDropEvent* event) {
    if (event->source() != this || !mayDropAt(event->position().toPoint())) return event->ignore();
    // mayDropAt has just found both a model and a dragged node, so neither is checked again.
    auto* model = qobject_cast<CatalogueModel*>(this->model());
    CatalogueNode* dragged = model->nodeFor(currentIndex());
    CatalogueNode* target = model->nodeFor(indexAt(event->position().toPoint()));
    // The move is ours; the drag must not remove the rows itself.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // QTreeView::dropEvent is not called, so the auto-scroll and the dragging state are ended
    // here.
    stopAutoScroll();
    setState(NoState);
    if (dropsNode) RunCommand([&] { dropsNode(dragged, target); });
    viewport()->update();
}

}  // namespace korvel
