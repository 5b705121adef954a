#include "search/search_words.h"

#include <vector>

namespace korvel {

namespace {

bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c.category() == QChar::Other_PrivateUse;
}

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
        auto wordChar = [](char32_t c) {
            return QChar::isLetterOrNumber(c) || QChar::category(c) == QChar::Other_PrivateUse;
        };
        qsizetype w = 1;
        if (!wordChar(charAt(i, &w))) {
            i += w;
            continue;
        }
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
    if (!hit.found()) hit = {0, 0};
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
