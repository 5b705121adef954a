// Words as the index and the in-memory search see them.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "search/search_words.h"
#include "support/qt_print.h"

namespace korvel {
namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

TEST(SearchWords, SplitsAtEverythingButLettersAndDigitsAndFoldsCase) {
    EXPECT_EQ(SearchWords(U("Привет, МИР! hello-World 2024 привет")),
              (QStringList{U("привет"), U("мир"), "hello", "world", "2024"}));
    EXPECT_TRUE(SearchWords(U(" .,;!? — ")).isEmpty());
    EXPECT_EQ(FtsQuery({"a\"b", U("ёж")}), U("\"a\"\"b\"* \"ёж\"*"));
}

// The index gets the words already split and folded: exactly the words a
// query is split into, so a query word always meets its indexed twin.
TEST(SearchWords, TheIndexedWordsAreTheQueryWordsOfTheText) {
    const char* texts[] = {
        "Привет, МИР! hello-World 2024 привет",
        "  ÉCOLE\tStraße  Ⅻ ²  ",
        "𝐀𝐁𝐂 mixed𝐃 \xef\x80\x80private",  // letters outside the basic plane; a private-use character
        " .,;!? — ",
        "",
    };
    for (const char* text : texts) {
        // No part of these texts repeats a word, so SearchWords keeps them all.
        QStringList expected;
        for (const QString& part : U(text).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts)) expected += SearchWords(part);
        const QByteArray indexed = IndexedWords(U(text));
        EXPECT_EQ(QString::fromUtf8(indexed).split(' ', Qt::SkipEmptyParts), expected) << text;
        EXPECT_FALSE(indexed.startsWith(' ') || indexed.endsWith(' ') || indexed.contains("  ")) << text;
    }
    EXPECT_EQ(IndexedWords(U("Ёж, 𝐀!")), U("ёж 𝐀").toUtf8());
}

TEST(SearchWords, AQueryWordMatchesTheStartOfAWordInAnyCase) {
    struct Case {
        const char* text;
        const char* query;
        int position;  // -1: no hit
        int length;
    };
    const Case cases[] = {
        {"Документы за ГОД", "док", 0, 9},
        {"Документы за ГОД", "год", 13, 3},
        {"Документы за ГОД", "кумент", -1, 0},  // inside a word is no hit
        {"Ёлка и ёжик", "ЁЖ", 7, 4},
        {"tab\tseparated", "SEP", 4, 9},
    };
    for (const Case& c : cases) {
        const TextHit hit = FirstHit(U(c.text), SearchWords(U(c.query)));
        EXPECT_EQ(hit.position, c.position) << c.text << " / " << c.query;
        EXPECT_EQ(hit.length, c.length) << c.text << " / " << c.query;
    }
    EXPECT_EQ(CountHits(U("док документ год"), SearchWords(U("док год"))), 3);
    EXPECT_EQ(CountHits(U("док документ"), SearchWords(U("док год"))), 0);  // every word must be there
}

TEST(SearchWords, SnippetIsOneLineAroundTheHit) {
    const QString text = U("начало\n") + QString("word ").repeated(30) + U("НАЙДИ меня\tздесь\n") + QString("tail ").repeated(30);
    const QString snippet = Snippet(text, FirstHit(text, SearchWords(U("найди"))));
    EXPECT_TRUE(snippet.contains(U("НАЙДИ меня здесь"))) << snippet.toStdString();
    EXPECT_FALSE(snippet.contains('\n'));
    EXPECT_FALSE(snippet.contains('\t'));
    EXPECT_TRUE(snippet.startsWith(QChar(0x2026)));
    EXPECT_TRUE(snippet.endsWith(QChar(0x2026)));
    EXPECT_LT(snippet.size(), 140);
    EXPECT_EQ(Snippet(U("коротко"), FirstHit(U("коротко"), {U("кор")})), U("коротко"));
}

}  // namespace
}  // namespace korvel
