#pragma once
// Words as the full-text index sees them: runs of letters and digits (and
// private-use characters), compared with their case folded. A query word
// matches every word of a note that starts with it. The same rules serve
// the index (which gets the words already split and folded) and the notes
// searched in memory (protected notes, or every note when the index cannot
// be used).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace korvel {

// The distinct words of a query, case folded, in their order.
QStringList SearchWords(const QString& query);

// The words of a note's text as the index keeps them: case folded, one
// space between them, nothing else; UTF-8.
QByteArray IndexedWords(QStringView text);

// The same words as an FTS5 query: every word, each a prefix.
QString FtsQuery(const QStringList& words);

struct TextHit {
    qsizetype position = -1;  // -1: no hit
    qsizetype length = 0;     // the whole word of the text that matched
    bool found() const { return position >= 0; }
};

// The first word of text that starts with one of the words.
TextHit FirstHit(QStringView text, const QStringList& words);

// How often words of text start with one of the query words; 0 unless every
// query word starts at least one word of text.
int CountHits(QStringView text, const QStringList& words);

// One line around a hit: some words before it, more after, "…" where the
// text was cut; white space of any kind shown as single spaces.
QString Snippet(QStringView text, TextHit hit);

}  // namespace korvel
