/*
 * Splits text into words and matches them against a query by case-folded prefix. Query, index text
 * and in-memory matching all go through forEachWord, so they share one rule for what a word is.
 * SearchWords folds the query once; FtsQuery, FirstHit and CountHits take its list as it stands.
 * Positions count UTF-16 units of the text passed in, so Snippet needs the same text its hit was
 * found in.
 */
#include "search/search_words.h"

#include <vector>

namespace korvel {

namespace {

// Letters, digits and private-use characters: one look at the category
// (ASCII answered without one, it is most of many texts).
bool wordChar(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // The range checks rely on QChar keeping its number categories next to each other, and its
    // letter categories too. Combining marks lie outside both, so they end a word.
    const QChar::Category category = QChar::category(c);
    return (category >= QChar::Number_DecimalDigit && category <= QChar::Number_Other) ||
           (category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other) || category == QChar::Other_PrivateUse;
}

bool isWordChar(QChar c) { return wordChar(c.unicode()); }

// Calls f(start, length) for each word of text; stops when f returns false.
template <typename F>
void forEachWord(QStringView text, F&& f) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        // Surrogate pairs: letters outside the basic plane count as one character.
        auto charAt = [&](qsizetype k, qsizetype* width) -> char32_t {
            if (QChar::isHighSurrogate(text[k].unicode()) && k + 1 < n && QChar::isLowSurrogate(text[k + 1].unicode())) {
                *width = 2;
                return QChar::surrogateToUcs4(text[k], text[k + 1]);
            }
            *width = 1;
            return text[k].unicode();
        };
        qsizetype w = 1;
        if (!wordChar(charAt(i, &w))) {
            i += w;
            continue;
        }
        // The loop reads the first character again, so f never gets an empty word. "Rain, 2 cats"
        // gives (0, 4), (6, 1) and (8, 4).
        const qsizetype start = i;
        while (i < n && wordChar(charAt(i, &w))) i += w;
        if (!f(start, i - start)) return;
    }
}

bool startsWithFolded(QStringView word, const QString& folded) {
    return word.toString().toCaseFolded().startsWith(folded);
}

}  // namespace

QStringList SearchWords(const QString& query) {
    QStringList words;
    forEachWord(query, [&](qsizetype start, qsizetype length) {
        const QString word = query.mid(start, length).toCaseFolded();
        if (!words.contains(word)) words.append(word);
        return true;
    });
    return words;
}

QByteArray IndexedWords(QStringView text) {
    // Folding touches letters only, so folding first splits the same words
    // as folding each word (and spares a string per word).
    const QString folded = text.toString().toCaseFolded();
    QByteArray out;
    out.reserve(folded.size() + folded.size() / 2);
    forEachWord(folded, [&](qsizetype start, qsizetype length) {
        if (!out.isEmpty()) out += ' ';
        const QChar* c = folded.constData() + start;
        const QChar* end = c + length;
        // UTF-8 written in place: most words are ASCII or two-byte letters.
        for (; c < end; ++c) {
            char32_t u = c->unicode();
            if (u < 0x80) {
                out += static_cast<char>(u);
            } else if (u < 0x800) {
                out += static_cast<char>(0xC0 | (u >> 6));
                out += static_cast<char>(0x80 | (u & 0x3F));
            } else {
                // A pair becomes four bytes: two here and two from the lines shared with the
                // three-byte form. The extra step over the low half keeps it from being written
                // again.
                if (c->isHighSurrogate() && c + 1 < end && c[1].isLowSurrogate()) {
                    u = QChar::surrogateToUcs4(*c, c[1]);
                    ++c;
                    out += static_cast<char>(0xF0 | (u >> 18));
                    out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
                } else {
                    out += static_cast<char>(0xE0 | (u >> 12));
                }
                out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (u & 0x3F));
            }
        }
        return true;
    });
    return out;
}

// Quoting makes each word a plain string to FTS5, the star after the closing quote makes it a
// prefix, and the space between them means AND: cat and dog become "cat"* "dog"*.
QString FtsQuery(const QStringList& words) {
    QStringList parts;
    for (QString word : words) parts.append(QLatin1Char('"') + word.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1String("\"*"));
    return parts.join(QLatin1Char(' '));
}

TextHit FirstHit(QStringView text, const QStringList& words) {
    TextHit hit;
    if (words.isEmpty()) return hit;
    forEachWord(text, [&](qsizetype start, qsizetype length) {
        const QStringView word = text.mid(start, length);
        for (const QString& w : words) {
            if (startsWithFolded(word, w)) {
                // The hit covers the whole word, not just the prefix: cat in "two cats" gives
                // position 4, length 4.
                hit.position = start;
                hit.length = length;
                return false;
            }
        }
        return true;
    });
    return hit;
}

int CountHits(QStringView text, const QStringList& words) {
    if (words.isEmpty()) return 0;
    std::vector<bool> seen(static_cast<std::size_t>(words.size()), false);
    int hits = 0;
    forEachWord(text, [&](qsizetype start, qsizetype length) {
        const QStringView word = text.mid(start, length);
        bool any = false;
        // No early exit: one word may satisfy several query words, and each must be marked as
        // seen. With ca and cat, "Cats can" counts 2, as Cats marks both but adds one hit.
        for (qsizetype k = 0; k < words.size(); ++k) {
            if (startsWithFolded(word, words[k])) {
                seen[static_cast<std::size_t>(k)] = true;
                any = true;
            }
        }
        if (any) ++hits;
        return true;
    });
    for (bool s : seen)
        if (!s) return 0;
    return hits;
}

QString Snippet(QStringView text, TextHit hit) {
    constexpr qsizetype kBefore = 40, kAfter = 80;
    // Without a hit the snippet shows the beginning of the text.
    if (!hit.found()) hit = {0, 0};
    // A hit of 5 characters at 100 in a long text first gives 60 to 185; the ends then move
    // inwards to word boundaries, but never into the hit.
    qsizetype from = std::max<qsizetype>(0, hit.position - kBefore);
    qsizetype to = std::min<qsizetype>(text.size(), hit.position + hit.length + kAfter);
    // Cut at word boundaries where the text goes on.
    if (from > 0) {
        while (from < hit.position && isWordChar(text[from - 1]) ) ++from;
    }
    if (to < text.size()) {
        while (to > hit.position + hit.length && isWordChar(text[to])) --to;
    }
    QString out;
    if (from > 0) out += QChar(0x2026);
    bool space = false;
    for (qsizetype i = from; i < to; ++i) {
        const QChar c = text[i];
        if (c.isSpace() || c.category() == QChar::Other_Control) {
            // Only noted here and written before the next visible character, so a run becomes one
            // space and none is left at either end.
            space = !out.isEmpty();
            continue;
        }
        if (space) out += QLatin1Char(' ');
        space = false;
        out += c;
    }
    if (to < text.size()) out += QChar(0x2026);
    return out;
}

}  // namespace korvel
