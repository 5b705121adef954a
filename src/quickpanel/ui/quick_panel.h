#pragma once
// The quick access panel (TForm11): a small frameless window above all
// others, with the show and hide buttons of the main window and four slots,
// each leading to a node of the catalogue by its absolute index. It has no
// owner, so it stays on view while the main window is hidden.
#include <QPoint>
#include <QWidget>
#include <array>

class QAction;

class QToolButton;

namespace korvel {

class CatalogueNavigator;
class ProgramWindow;
class Workspace;

class QuickPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSlots = 4;

    // pinItems: the tree menu's "В быстрое меню-1" to "-4".
    QuickPanel(Workspace& workspace, CatalogueNavigator& navigator, ProgramWindow& program,
               const std::array<QAction*, 4>& pinItems);

    // Pins the selected node to slot 1..4 (the tree menu's D1, N38, N39,
    // N40); nothing without a selection or for the first node, whose index 0
    // marks an empty slot.
    void Pin(int slot);
    // Shows the main window and selects the node at the slot's index. An
    // empty slot, or an index past the end of the tree, does nothing.
    void OpenSlot(int slot);
    // The text shown while the pointer is over a slot: its stored caption.
    QString SlotTitle(int slot) const;
    // Where every showing puts the panel: the top right corner of the
    // primary screen.
    QPoint HomePosition() const;

    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QToolButton* addButton(const char* name, QRect place, const QIcon& icon);
    QString hoverText(const QObject* button) const;

    Workspace& workspace_;
    CatalogueNavigator& navigator_;
    ProgramWindow& program_;
    QToolButton* show_ = nullptr;
    QToolButton* hide_ = nullptr;
    QToolButton* slots_[kSlots] = {};
    // Dragging by hand where the window system cannot move the window.
    bool dragging_ = false;
    bool movedByHand_ = false;  // since the panel was last shown
    QPoint dragOffset_;
};

}  // namespace korvel
