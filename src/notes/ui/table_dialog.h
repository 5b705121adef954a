#pragma once
// The table dialog (TForm9): a grid whose text becomes an RTF table in the
// note. Created once and reused, so the grid keeps its contents for the run.
#include <QDialog>
#include <functional>
#include <vector>

class QTableWidget;

namespace korvel {

class TableDialog : public QDialog {
    Q_OBJECT
public:
    explicit TableDialog(QWidget* parent = nullptr);

    QTableWidget& grid() { return *grid_; }
    void AddColumn();
    void RemoveColumn();
    void AddRow();
    void RemoveRow();
    int rowCount() const;
    // Column widths in pixels and the cell texts, row by row (the header row first).
    std::vector<int> columnWidths() const;
    std::vector<std::vector<QString>> cells() const;

    // Runs on OK; an error keeps the dialog open and is shown.
    std::function<void()> onAccept;

    void accept() override;

private:
    void updateHeaderRow();
    QTableWidget* grid_ = nullptr;
    bool headerRow_ = true;
};

}  // namespace korvel
