#pragma once
// The catalogue tree (sTreeView1). A click on the selected node edits its
// caption, except while the home panel is on view: that click opens the
// node's note. A node dragged onto another becomes its last child; dropped
// below the last row it goes to the top level.
#include <QTreeView>
#include <functional>

namespace korvel {

struct CatalogueNode;

class CatalogueView : public QTreeView {
    Q_OBJECT
public:
    explicit CatalogueView(QWidget* parent = nullptr);
    using QTreeView::edit;

    std::function<bool()> opensInstead;  // true when the click opened the note
    std::function<bool()> entersNote;    // Enter: true when the note took the keyboard
    // A drop: the dragged node and where it goes (nullptr: the top level).
    std::function<void(CatalogueNode* node, CatalogueNode* newParent)> dropsNode;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The node a drop at pos would move, and whether it may go there.
    bool mayDropAt(const QPoint& pos) const;
};

}  // namespace korvel
