/*
 * Compares two texts token by token. Tokens cuts each text without losing a character, DiffWords
 * sets aside the equal start and end and aligns the middle through a table, and Append joins
 * neighbouring tokens of one kind into one piece. A middle too large for the table comes out as
 * one removal followed by one addition.
 */
#include "notes/word_diff.h"

#include <QStringList>
#include <algorithm>
#include <vector>

namespace korvel {

namespace {
// Words (letters and digits) and everything between them, each a token.
QStringList Tokens(const QString& text) {
    QStringList out;
    qsizetype start = 0;
    // A run of the same non-word character stays whole: "ab, c" gives "ab", ",", " ", "c", but
    // "a--b" gives "a", "--", "b". Empty text gives no tokens.
    for (qsizetype i = 1; i <= text.size(); ++i) {
        const bool end = i == text.size();
        if (end || text[i].isLetterOrNumber() != text[i - 1].isLetterOrNumber() ||
            (!text[i].isLetterOrNumber() && text[i] != text[i - 1])) {
            out << text.mid(start, i - start);
            start = i;
        }
    }
    return out;
}

void Append(QList<DiffPiece>& out, DiffPiece::Kind kind, const QString& text) {
    if (text.isEmpty()) return;
    if (!out.isEmpty() && out.back().kind == kind)
        out.back().text += text;
    else
        out.append({kind, text});
}
}  // namespace

QList<DiffPiece> DiffWords(const QString& before, const QString& after, qint64 maxCells) {
    const QStringList a = Tokens(before), b = Tokens(after);
    // The common start and end need no table.
    qsizetype head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
    // Limited to what head left over, so no token counts twice: for "a a" against "a", head is 1
    // and tail stays 0.
    qsizetype tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
    const qsizetype n = a.size() - head - tail, m = b.size() - head - tail;

    QList<DiffPiece> out;
    for (qsizetype i = 0; i < head; ++i) Append(out, DiffPiece::Same, a[i]);
    if (n * m > maxCells) {
        for (qsizetype i = 0; i < n; ++i) Append(out, DiffPiece::Removed, a[head + i]);
        for (qsizetype j = 0; j < m; ++j) Append(out, DiffPiece::Added, b[head + j]);
    } else {
        // lcs[i][j]: the longest common sequence of a's middle from i and b's from j.
        std::vector<int> lcs(size_t((n + 1) * (m + 1)), 0);
        // The extra last row and column stay 0 and stand for a text that is used up.
        auto at = [&](qsizetype i, qsizetype j) -> int& { return lcs[size_t(i * (m + 1) + j)]; };
        // Filled from the end backwards, so that the walk below can go forwards and read what
        // still lies ahead.
        for (qsizetype i = n - 1; i >= 0; --i)
            for (qsizetype j = m - 1; j >= 0; --j)
                at(i, j) = a[head + i] == b[head + j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
        qsizetype i = 0, j = 0;
        while (i < n || j < m) {
            if (i < n && j < m && a[head + i] == b[head + j]) {
                Append(out, DiffPiece::Same, a[head + i]);
                ++i, ++j;
            } else if (i < n && (j == m || at(i + 1, j) >= at(i, j + 1))) {
                // What went comes before what took its place.
                Append(out, DiffPiece::Removed, a[head + i++]);
            } else {
                Append(out, DiffPiece::Added, b[head + j++]);
            }
        }
    }
    for (qsizetype i = a.size() - tail; i < a.size(); ++i) Append(out, DiffPiece::Same, a[i]);
    return out;
}

}  // namespace korvel
