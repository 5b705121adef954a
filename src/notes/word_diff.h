#pragma once
// Which words changed between two texts, for the side-by-side comparison of
// a note's versions: the texts cut into words and the gaps between them,
// matched by their longest common sequence.
#include <QList>
#include <QString>

namespace korvel {

struct DiffPiece {
    enum Kind { Same, Removed, Added };
    Kind kind = Same;
    QString text;
    bool operator==(const DiffPiece&) const = default;
};

// The pieces of before and after in order: Same pieces are in both, Removed
// only in before, Added only in after. Joining Same and Removed gives
// before, Same and Added gives after. Texts too long to match word by word
// (more than maxCells pairs of words) are matched by their common start and
// end, the middle counting as changed.
QList<DiffPiece> DiffWords(const QString& before, const QString& after, qint64 maxCells = 16'000'000);

}  // namespace korvel
