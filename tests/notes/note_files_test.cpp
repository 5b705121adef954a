/*
 * Pins down the exact output of several text helpers: filling in missing lines of a settings file,
 * building an RTF table and placing it at a marker in a note, and picking the word at a position.
 * Most tests run a table of cases through one function and compare whole strings or line lists, so
 * a changed space or an extra blank line fails. The helpers that edit lines do so in place, which
 * is why the loops work on a copy of each case's input.
 */
#include <gtest/gtest.h>

#include "notes/note_files.h"
#include "notes/table_text.h"
#include "notes/word_pick.h"
#include "support/qt_print.h"

namespace korvel {
namespace {

const QString kId = QStringLiteral("0123456789abcdef0123456789abcdef");

TEST(SettingsUpgrade, OlderLayoutsGainTheirLinesOneWriteEach) {
    // These defaults fill the third to fifth lines. They differ from the 12, 5 and 6 in the cases,
    // so a kept value can't be mistaken for an added one.
    const SettingsFileDefaults d{9, 111, 222};
    struct Case {
        QStringList before;
        QStringList added;
    };
    const QStringList pictures{"0", "0", "0", ".jpg", ".jpg", ".jpg"};
    const Case cases[] = {
        {{"unlock", kId}, QStringList{"9", "111", "222"} + pictures},
        {{"unlock", kId, "12"}, QStringList{"111", "222"} + pictures},
        {{"unlock", kId, "12", "5"}, QStringList{"222"} + pictures},
        {{"unlock", kId, "12", "5", "6"}, pictures},
        {{"unlock", kId, "12", "5", "6", "1", "0", "1"}, {".jpg", ".jpg", ".jpg"}},
        {{"unlock", kId, "12", "5", "6", "1", "0", "1", ".png", ".jpg", ".bmp"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.size());
        QStringList lines = c.before;
        QList<QStringList> writes;
        // An empty result means nothing had to be repaired. The callback stores a copy of the list
        // at every write, so the growth can be checked step by step.
        EXPECT_TRUE(UpgradeSettingsLines(lines, kId, d, [&](const QStringList& l) { writes << l; }).isEmpty());
        EXPECT_EQ(lines, c.before + c.added);
        // Written after every addition: each write holds one more line.
        ASSERT_EQ(writes.size(), c.added.size());
        // With two lines to start from, nine are added, so the writes hold 3, 4 and so on up to 11
        // lines. A complete file of 11 lines causes no write.
        for (qsizetype i = 0; i < writes.size(); ++i) EXPECT_EQ(writes[i].size(), c.before.size() + i + 1);
    }
}

TEST(SettingsUpgrade, LayoutsNeverWrittenAreRepairedWithAMessage) {
    const SettingsFileDefaults d{9, 111, 222};
    struct Case {
        QStringList before;
        QStringList after;
    };
    // Readable values stay and only bad or absent ones take defaults: "x" becomes 9 and "blue"
    // becomes 222, while the 5 between them survives. A group of three that is only partly there,
    // such as two of the three flags, is completed but reported too.
    const Case cases[] = {
        {{}, {"unlock", kId, "9", "111", "222", "0", "0", "0", ".jpg", ".jpg", ".jpg"}},
        {{"lock"}, {"lock", kId, "9", "111", "222", "0", "0", "0", ".jpg", ".jpg", ".jpg"}},
        {{"unlock", kId, "x", "5", "blue", "1"}, {"unlock", kId, "9", "5", "222", "1", "0", "0", ".jpg", ".jpg", ".jpg"}},
        {{"unlock", kId, "8", "5", "6", "1", "1"}, {"unlock", kId, "8", "5", "6", "1", "1", "0", ".jpg", ".jpg", ".jpg"}},
        {{"unlock", kId, "8", "5", "6", "0", "0", "0", ".png", ".gif"},
         {"unlock", kId, "8", "5", "6", "0", "0", "0", ".png", ".gif", ".jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.join('|').toStdString());
        QStringList lines = c.before;
        // Each call overwrites this, so it ends up holding the last write, which must match the
        // repaired lines.
        QStringList written;
        const QString message = UpgradeSettingsLines(lines, kId, d, [&](const QStringList& l) { written = l; });
        EXPECT_FALSE(message.isEmpty());
        EXPECT_EQ(lines, c.after);
        EXPECT_EQ(written, c.after);
    }
}

TEST(TableText, TwoByTwoGridByteForByte) {
    const QString row =
        "\\trowd\\trleft0\\trgaph50\\trbrdrt\\brdrnone\\trbrdrb\\brdrnone\\trbrdrr\\brdrnone\\trbrdrl\\brdrnone"
        "\\trbrdrv\\brdrnone\\trbrdrh\\brdrnone\\trftsWidth1\\trftsWidthB3\\trpaddl10\\trpaddr10\\trpaddb10\\trpaddt10"
        "\\trpaddfl3\\trpaddfr3\\trpaddft3\\trpaddfb3\\trql\\ltrrow\r\n";
    const QString cell =
        "\\clvertalt\\clbrdrt\\brdrnone\\clbrdrl\\brdrnone\\clbrdrb\\brdrnone\\clbrdrr\\brdrnone\\clftsWidth3\\clwWidth";
    // A column of 64 gives a cell width of 320, five times as much, and a right edge of 640, ten
    // times. Edges add up along the row, so the second is 1280.
    const QString defs = cell + "320\\cellx640\r\n" + cell + "320\\cellx1280\r\n";
    const QString expected = row + defs + "\\pard\\intbl\r\n\\cell\r\n\\cell\r\n\\row\r\n" +  //
                             row + defs + "\\pard\\intbl\r\na\\cell\r\nb\\cell\r\n\\row\r\n";
    EXPECT_EQ(BuildTableText({64, 64}, {{"", ""}, {"a", "b"}}), expected);
}

TEST(TableText, CellTextsCannotBreakTheRtf) {
    EXPECT_EQ(EscapeRtfCellText("a{b}\\c"), "a\\{b\\}\\\\c");
    // Characters found in Windows-1251 become their byte in hex: Я is df and € is 88.
    EXPECT_EQ(EscapeRtfCellText(QString::fromUtf8("Я€")), "\\'df\\'88");
    EXPECT_EQ(EscapeRtfCellText(QString::fromUtf8("中")), "\\u20013?");
    EXPECT_EQ(EscapeRtfCellText(QString::fromUtf8("\xef\xbf\xbd")), "\\u-3?");
}

TEST(TableText, InsertedAtTheFirstMarkerLine) {
    struct Case {
        const char* name;
        QStringList before;
        int rows;
        QStringList after;
    };
    // After the table come as many blank lines as it has rows, then whatever followed the marker,
    // even if empty. Two rows and a bare marker therefore give three empty strings. Text before
    // the marker gets a closing \par only if its paragraph has visible characters and is still
    // open.
    const Case cases[] = {
        {"marker alone on line 2", {"a", "b", "&&&table&&&", "c"}, 2, {"a", "b", "T", "", "", "", "c"}},
        {"marker on line 1, one row: the order of the note", {"a", "pre &&&table&&& post", "c"}, 1,
         {"a", "pre \\par", "T", "", " post", "c"}},
        {"text around the marker is kept", {"x", "y", "pre &&&table&&& post", "z"}, 1,
         {"x", "y", "pre \\par", "T", "", " post", "z"}},
        {"only formatting before the marker: no empty paragraph", {"\\pard\\f0\\fs16 &&&table&&&x\\par"}, 1,
         {"\\pard\\f0\\fs16 ", "T", "", "x\\par"}},
        {"a paragraph already ended before the marker", {"one\\par \\pard\\b &&&table&&&"}, 1,
         {"one\\par \\pard\\b ", "T", "", ""}},
        {"escaped letters are text", {"\\f0\\'cf\\'f0 &&&table&&&"}, 1, {"\\f0\\'cf\\'f0 \\par", "T", "", ""}},
        {"only the first marker", {"&&&table&&&", "&&&table&&&"}, 1, {"T", "", "", "&&&table&&&"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList lines = c.before;
        EXPECT_TRUE(InsertTableAtMarker(lines, "T", c.rows));
        EXPECT_EQ(lines, c.after);
    }
    // Without a marker the call returns false and must leave the lines untouched.
    QStringList none{"a", "b"};
    EXPECT_FALSE(InsertTableAtMarker(none, "T", 3));
    EXPECT_EQ(none, (QStringList{"a", "b"}));
}

TEST(WordPick, OnlySpacesSeparateWords) {
    const QString line = "one two, three";
    EXPECT_EQ(WordAt(line, 5), "two,");   // middle word
    EXPECT_EQ(WordAt(line, 3), "");       // on a space
    EXPECT_EQ(WordAt(line, 0), "one");
    EXPECT_EQ(WordAt(line, 99), "three");  // past the end: the last word
    EXPECT_EQ(WordAt("tab\there x", 1), "tab\there");
    EXPECT_EQ(WordAt("", 0), "");
    // Position 10 is just past the end and counts as the last character. That is a space here, so
    // no word is found.
    EXPECT_EQ(WordAt("ends with ", 10), "");
}

}  // namespace
}  // namespace korvel
