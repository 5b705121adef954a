// The word comparison behind the history window.
#include <gtest/gtest.h>

#include "notes/word_diff.h"

namespace korvel {
namespace {

// Unchanged text stays bare, removed text becomes [-text] and added text {+text}, the notation of
// the expected values below.
QString Render(const QList<DiffPiece>& pieces) {
    QString out;
    for (const DiffPiece& p : pieces)
        out += p.kind == DiffPiece::Same ? p.text : p.kind == DiffPiece::Removed ? "[-" + p.text + "]" : "{+" + p.text + "}";
    return out;
}

TEST(WordDiff, MarksTheChangedWordsAndRebuildsBothTexts) {
    struct Case {
        QString before, after, expected;
    };
    const Case cases[] = {
        {"same text", "same text", "same text"},
        {"", "new words", "{+new words}"},
        {"old words", "", "[-old words]"},
        {"the quick fox", "the slow fox", "the [-quick]{+slow} fox"},
        {"one two three", "one three", "one [-two ]three"},
        {"a line\nand more", "a line\nadded\nand more", "a line\n{+added\n}and more"},
        {QString::fromUtf8("Привет, мир"), QString::fromUtf8("Привет, новый мир"), QString::fromUtf8("Привет, {+новый }мир")},
        {"word", "words", "[-word]{+words}"},
    };
    for (const Case& c : cases) {
        const QList<DiffPiece> pieces = DiffWords(c.before, c.after);
        EXPECT_EQ(Render(pieces), c.expected) << c.before.toStdString() << " -> " << c.after.toStdString();
        QString before, after;
        for (const DiffPiece& p : pieces) {
            // Dropping the added pieces must give back the old text, and dropping the removed ones
            // the new text. For "the [-quick]{+slow} fox" that is "the quick fox" and "the slow
            // fox", spaces included.
            if (p.kind != DiffPiece::Added) before += p.text;
            if (p.kind != DiffPiece::Removed) after += p.text;
        }
        EXPECT_EQ(before, c.before);
        EXPECT_EQ(after, c.after);
    }
}

TEST(WordDiff, TooLongATextKeepsItsCommonStartAndEnd) {
    // With the limit of 2 the differing middle comes out as one removed and one added piece,
    // although both sides contain spaces that could match. The shared words at either end are
    // still recognised.
    const QList<DiffPiece> pieces = DiffWords("start a b c end", "start x y end", 2);
    EXPECT_EQ(Render(pieces), "start [-a b c]{+x y} end");
}

}  // namespace
}  // namespace korvel
