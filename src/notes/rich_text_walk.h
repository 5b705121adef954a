#pragma once
// Walking a QTextDocument's content in reading order.
#include <QTextBlock>
#include <QTextFrame>
#include <QTextTable>

#include <vector>

namespace korvel {

// The blocks between begin and end in reading order; nested frames and
// tables are flattened (a table's cells row by row, spanned cells once).
inline void CollectBlocks(QTextFrame::iterator begin, QTextFrame::iterator end, std::vector<QTextBlock>& out) {
    for (auto it = begin; it != end && !it.atEnd(); ++it) {
        QTextFrame* frame = it.currentFrame();
        if (!frame) {
            if (it.currentBlock().isValid()) out.push_back(it.currentBlock());
            continue;
        }
        if (auto* table = qobject_cast<QTextTable*>(frame)) {
            for (int r = 0; r < table->rows(); ++r) {
                for (int c = 0; c < table->columns(); ++c) {
                    const QTextTableCell cell = table->cellAt(r, c);
                    if (cell.row() == r && cell.column() == c) CollectBlocks(cell.begin(), cell.end(), out);
                }
            }
        } else {
            CollectBlocks(frame->begin(), frame->end(), out);
        }
    }
}

}  // namespace korvel
