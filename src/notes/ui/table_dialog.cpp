/*
 * Builds the table dialog and reads its grid back as widths and texts. The size buttons add or
 * remove one row or column at a time, and the row buttons also refresh row 0 through
 * updateHeaderRow, which locks or frees it according to headerRow_. OK goes through accept, which
 * runs onAccept and closes the dialog only if no Error came out of it. Both columnWidths and cells
 * follow the visual column order, so entry k of one belongs to entry k of the other.
 */
#include "notes/ui/table_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/dialogs.h"
#include "platform/error.h"

namespace korvel {

TableDialog::TableDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form9"));
    setWindowTitle(QStringLiteral("Вставка таблицы"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setModal(true);
    auto* column = new QVBoxLayout(this);
    auto* sizeButtons = new QHBoxLayout();
    const std::pair<const char*, void (TableDialog::*)()> buttons[] = {
        {"sSpeedButton15", &TableDialog::AddColumn},
        {"sSpeedButton1", &TableDialog::RemoveColumn},
        {"sSpeedButton2", &TableDialog::AddRow},
        {"sSpeedButton3", &TableDialog::RemoveRow},
    };
    // In the same order as buttons above: i steps through this list along with the loop, so a
    // button added there needs its glyph at the same place here.
    const char* const glyphs[] = {"+│", "−│", "+─", "−─"};
    int i = 0;
    for (auto [name, slot] : buttons) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QString::fromUtf8(glyphs[i++]));
        connect(b, &QToolButton::clicked, this, slot);
        sizeButtons->addWidget(b);
    }
    sizeButtons->addStretch(1);
    column->addLayout(sizeButtons);

    grid_ = new QTableWidget(5, 5, this);
    grid_->setObjectName(QStringLiteral("StringGrid1"));
    grid_->verticalHeader()->hide();
    // Dragging a header changes only the visual order; the items keep their logical column, which
    // is why the reading methods translate indexes.
    grid_->horizontalHeader()->setSectionsMovable(true);
    grid_->horizontalHeader()->setDefaultSectionSize(64);
    grid_->verticalHeader()->setDefaultSectionSize(24);
    grid_->setShowGrid(true);
    grid_->setSelectionMode(QAbstractItemView::ContiguousSelection);
    column->addWidget(grid_, 1);
    updateHeaderRow();

    auto* bottom = new QHBoxLayout();
    bottom->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("ОК"), this);
    ok->setObjectName(QStringLiteral("sBitBtn1"));
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("sBitBtn2"));
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    column->addLayout(bottom);
    // OK goes to the override, so onAccept can refuse; Cancel goes straight to reject and never
    // runs it.
    connect(ok, &QPushButton::clicked, this, &TableDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(420, 300);
}

void TableDialog::AddColumn() { grid_->setColumnCount(grid_->columnCount() + 1); }
void TableDialog::RemoveColumn() {
    // The last column cannot be removed, so a row read by cells() keeps at least one entry.
    if (grid_->columnCount() > 1) grid_->setColumnCount(grid_->columnCount() - 1);
}
void TableDialog::AddRow() {
    grid_->setRowCount(grid_->rowCount() + 1);
    updateHeaderRow();
}
void TableDialog::RemoveRow() {
    if (grid_->rowCount() > 1) grid_->setRowCount(grid_->rowCount() - 1);
    // With one row left the header row becomes an ordinary row for good.
    if (grid_->rowCount() == 1) headerRow_ = false;
    updateHeaderRow();
}

int TableDialog::rowCount() const { return grid_->rowCount(); }

void TableDialog::updateHeaderRow() {
    // The header row cannot be edited: its cells are shown but not editable.
    for (int c = 0; c < grid_->columnCount(); ++c) {
        // The grid has no item for a cell that was never filled, and flags and background need one
        // to sit on.
        QTableWidgetItem* item = grid_->item(0, c);
        if (!item) {
            item = new QTableWidgetItem();
            grid_->setItem(0, c, item);
        }
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (!headerRow_) flags |= Qt::ItemIsEditable;
        // This replaces the whole set of flags, so a locked cell can still be selected but not
        // typed into.
        item->setFlags(flags);
        item->setBackground(headerRow_ ? palette().button() : palette().base());
    }
}

std::vector<int> TableDialog::columnWidths() const {
    std::vector<int> widths;
    // With columns 0, 1, 2 and the last one dragged to the front, logicalIndex(0) is 2, so the
    // width of column 2 comes first.
    const QHeaderView* header = grid_->horizontalHeader();
    // In the order the user sees, after columns were dragged around.
    for (int visual = 0; visual < grid_->columnCount(); ++visual) widths.push_back(grid_->columnWidth(header->logicalIndex(visual)));
    return widths;
}

std::vector<std::vector<QString>> TableDialog::cells() const {
    std::vector<std::vector<QString>> rows;
    const QHeaderView* header = grid_->horizontalHeader();
    for (int r = 0; r < grid_->rowCount(); ++r) {
        std::vector<QString> row;
        for (int visual = 0; visual < grid_->columnCount(); ++visual) {
            const QTableWidgetItem* item = grid_->item(r, header->logicalIndex(visual));
            // A cell without an item counts as empty text, which keeps the rows equally long.
            row.push_back(item ? item->text() : QString());
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void TableDialog::accept() {
    // An error keeps the dialog open with the grid as it is.
    bool failed = false;
    // The error is noted and thrown on, so RunCommand still receives it while the code below knows
    // not to close.
    RunCommand([&] {
        try {
            if (onAccept) onAccept();
        } catch (const Error&) {
            failed = true;
            throw;
        }
    });
    if (!failed) QDialog::accept();
}

}  // namespace korvel
