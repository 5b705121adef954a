/*
 * Feeds byte strings to the note reader and checks the document or plain text that comes out, from
 * single control words up to sample files saved by LibreOffice. Many inline cases go through
 * Rtf(), which supplies the font and colour tables that \f and \cf refer to. RtfText() compares
 * flat text, while ReadRtfDoc() keeps a document whose formats, lists, tables and images can be
 * inspected. Lists are compared through the text dump of Paragraphs(). For table insertion,
 * InsertionTableText() builds the row source, InsertTable() splices it into a note, and the result
 * is read back.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextList>
#include <QTextTable>

#include "notes/note_plain_text.h"
#include "notes/rich_text_walk.h"
#include "notes/rtf_reader.h"
#include "notes/rtf_writer.h"
#include "notes/text_export.h"
#include "platform/code_page.h"
#include "rtf_test_support.h"

namespace korvel {
namespace {

using test::FormatOf;
using test::RtfText;

// A note as the Windows rich-edit control wrote them.
const QByteArray kRussianNote =
    "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl{\\f0\\fnil\\fcharset204 DejaVu Sans Mono;}"
    "{\\f1\\fnil\\fcharset0 Tahoma;}}\r\n"
    "{\\colortbl ;\\red197\\green200\\blue198;\\red255\\green0\\blue0;}\r\n"
    "\\viewkind4\\uc1\\pard\\cf1\\f0\\fs16\\'cf\\'f0\\'e8\\'e2\\'e5\\'f2 \\b world\\b0\\par\r\n"
    "\\cf2\\ul underlined\\ulnone\\par\r\n"
    "}\r\n";

// Wraps a body into a complete stream. Font \f2 names no charset, unlike the others, so its bytes
// depend on \ansicpg in the header. The colour table begins with an empty entry, so index 1 is
// red, index 2 is blue and 0 means automatic. A custom header replaces the default one whole,
// \deff0 included.
QByteArray Rtf(const QByteArray& body, const QByteArray& header = "\\ansi\\ansicpg1251\\deff0") {
    return "{\\rtf1" + header + "{\\fonttbl{\\f0\\fnil\\fcharset204 Arial;}{\\f1\\fnil\\fcharset0 Tahoma;}"
           "{\\f2\\fnil Courier;}{\\f3\\fnil\\fcharset128 MS Gothic;}{\\f4\\fnil\\fcharset238 Arial CE;}"
           "{\\f5\\fnil\\fcharset161 Arial Greek;}}"
           "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}" +
           body + "}";
}

// The expected text closes the last paragraph with a line feed whether or not the source ended it
// with \par: "a\par b" and "a\par b\par " both give "a\nb\n".
struct TextCase {
    const char* name;
    QByteArray rtf;
    const char* text;  // UTF-8
};

// Hex escapes decode by the current font's charset, or by \ansicpg when the font names none. Raw
// bytes do not follow the font: under \f1 (charset 0) \'e9 reads as cp1252, yet raw CF F0 E8 is
// expected as cp1251. A double-byte lead may take its trail byte from plain text, so \'83 followed
// by A is the pair 83 41.
TEST(RtfReader, ReadsText) {
    const TextCase cases[] = {
        {"russian note", kRussianNote, "Привет world\nunderlined\n"},
        {"the last \\par is the document's own end", Rtf("a\\par b\\par "), "a\nb\n"},
        {"empty paragraphs count", Rtf("a\\par\\par\\par "), "a\n\n\n"},
        {"text after the last \\par", Rtf("a\\par b"), "a\nb\n"},
        {"cp1251 from charset 204", Rtf("\\f0\\'c0\\'e1\\'e2"), "Абв\n"},
        {"cp1252 from charset 0", Rtf("\\f1 caf\\'e9"), "café\n"},
        {"no charset: \\ansicpg", Rtf("\\f2\\'c0\\'e1"), "Аб\n"},
        {"no charset: \\ansicpg1250", Rtf("\\f2\\'8a\\'e8", "\\ansi\\ansicpg1250"), "Šč\n"},
        {"charset 238 is cp1250", Rtf("\\f4\\'8a\\'e8"), "Šč\n"},
        {"charset 161 is cp1253", Rtf("\\f5\\'e1\\'e2"), "αβ\n"},
        {"no charset: \\ansicpg1254", Rtf("\\f2\\'fe", "\\ansi\\ansicpg1254"), "ş\n"},
        {"no charset: \\ansicpg1257", Rtf("\\f2\\'e0", "\\ansi\\ansicpg1257"), "ą\n"},
        {"no charset: \\ansicpg866", Rtf("\\f2\\'8f\\'e0", "\\ansi\\ansicpg866"), "Пр\n"},
        {"a page that is not ASCII-compatible is not taken", Rtf("\\f2 ab\\'c0", "\\ansi\\ansicpg37"), "abÀ\n"},
        {"double-byte cp932", Rtf("\\f3\\'82\\'a0\\'83\\'41"), "あア\n"},
        {"double-byte pair split by a literal trail byte", Rtf("\\f3\\'83A"), "ア\n"},
        {"\\u with one fallback byte", Rtf("\\u1071?x"), "Яx\n"},
        {"\\uc2 skips two, hex escapes count as one", Rtf("\\uc2\\u1071\\'3f\\'3fx"), "Яx\n"},
        {"\\uc0 skips nothing", Rtf("\\uc0\\u1071 x"), "Яx\n"},
        {"negative \\u is UTF-16", Rtf("\\u-3913?"), "\xEF\x82\xB7\n"},
        {"characters the document keeps for itself are dropped", Rtf("a\\u-4?\\u64976?\\u-1?b"), "ab\n"},
        {"surrogate pair", Rtf("\\u-10179?\\u-8704?"), "😀\n"},
        {"fallback skipping ends with the group", Rtf("{\\uc3\\u1071?}x"), "Яx\n"},
        {"\\uc is group scoped", Rtf("{\\uc0 a}\\u1071?b"), "aЯb\n"},
        {"specials", Rtf("a\\tab b\\line c\\~d\\_e\\-f\\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote"),
         "a\tb\nc\u00A0d\u2011e\u00ADf—–•‘’“”\n"},
        {"escaped braces and backslash", Rtf("\\{x\\}\\\\"), "{x}\\\n"},
        {"line ends in the source are not text", Rtf("ab\r\ncd\nef"), "abcdef\n"},
        {"\\<newline> is a paragraph", Rtf("a\\\r\nb"), "a\nb\n"},
        {"unknown control words are ignored", Rtf("a\\foo12 b\\bar c"), "abc\n"},
        {"skipped destinations", Rtf("{\\info{\\title T}}{\\stylesheet{\\s0 Normal;}}{\\*\\generator G;}"
                                     "{\\*\\unknown X}{\\listtable{\\list L}}{\\*\\themedata 00}{\\*\\datastore 00}"
                                     "{\\*\\xmlnstbl x}text"),
         "text\n"},
        {"field shows its result", Rtf("{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}} after"), "link after\n"},
        {"a bullet item shows its bullet, not its fallback text", Rtf("{\\pntext\\f0 \\'b7\\tab}{\\*\\pn\\pnlvlblt}item"), "• item\n"},
        {"fallback text without a list is read", Rtf("{\\pntext\\f0 \\'b7\\tab}item"), "·\titem\n"},
        {"\\bin data is not text", Rtf("a{\\bin4 {}\\x}b"), "ab\n"},
        {"font table without entry groups", "{\\rtf1\\ansi{\\fonttbl\\f0\\fnil\\fcharset204 A;\\f1\\fnil B;}\\f0\\'c0}", "А\n"},
        {"white space and NULs after the closing brace", Rtf("a") + QByteArray("\r\n\0 ", 4), "a\n"},
        {"a stray closing brace does not end the note", Rtf("a\\par }b\\par c"), "a\nb\nc\n"},
        {"raw cp1251 bytes (table insertion writes them unescaped)", Rtf("\\f1 \xcf\xf0\xe8"), "При\n"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RtfText(c.rtf), QString::fromUtf8(c.text));
    }
}

// One document carries all the runs, and FormatOf() takes the first occurrence of a word, so a
// word must not appear earlier inside another run. "red" works because it comes before "cbred".
TEST(RtfReader, ReadsCharacterFormats) {
    auto doc = test::ReadRtfDoc(
        Rtf("\\f0\\fs16 plain {\\b bold}{\\i italic}{\\ul under}{\\uld dotted}{\\strike struck}"
            "{\\cf1 red}{\\highlight2 hiblue}{\\cb1 cbred}{\\sub low}{\\super high}{\\f1\\fs30 tahoma}"
            "\\b\\i\\ul\\cf1 {\\plain reset} still\\b0\\i0\\ulnone\\cf0  none"));
    const QTextDocument& d = *doc;
    EXPECT_EQ(FormatOf(d, "plain").fontFamilies().toStringList(), QStringList{"Arial"});
    // \fs counts half points: 16 is 8 pt, and 30 further down is 15 pt.
    EXPECT_DOUBLE_EQ(FormatOf(d, "plain").fontPointSize(), 8.0);
    EXPECT_FALSE(FormatOf(d, "plain").font().bold());
    EXPECT_TRUE(FormatOf(d, "bold").font().bold());
    EXPECT_TRUE(FormatOf(d, "italic").fontItalic());
    EXPECT_EQ(FormatOf(d, "under").underlineStyle(), QTextCharFormat::SingleUnderline);
    EXPECT_EQ(FormatOf(d, "dotted").underlineStyle(), QTextCharFormat::DotLine);
    EXPECT_TRUE(FormatOf(d, "struck").fontStrikeOut());
    EXPECT_EQ(FormatOf(d, "red").foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(FormatOf(d, "hiblue").background().color(), QColor(0, 0, 255));
    // \cb sets the text background just as \highlight does.
    EXPECT_EQ(FormatOf(d, "cbred").background().color(), QColor(255, 0, 0));
    EXPECT_EQ(FormatOf(d, "low").verticalAlignment(), QTextCharFormat::AlignSubScript);
    EXPECT_EQ(FormatOf(d, "high").verticalAlignment(), QTextCharFormat::AlignSuperScript);
    EXPECT_EQ(FormatOf(d, "tahoma").fontFamilies().toStringList(), QStringList{"Tahoma"});
    EXPECT_DOUBLE_EQ(FormatOf(d, "tahoma").fontPointSize(), 15.0);
    // \plain: the default font at 12 pt, nothing else.
    const QTextCharFormat reset = FormatOf(d, "reset");
    EXPECT_FALSE(reset.font().bold());
    EXPECT_FALSE(reset.fontItalic());
    // NoBrush means that no colour is set at all, which differs from an explicit black.
    EXPECT_EQ(reset.foreground().style(), Qt::NoBrush);
    EXPECT_DOUBLE_EQ(reset.fontPointSize(), 12.0);
    // Group scope: what \plain did ended with its group.
    const QTextCharFormat still = FormatOf(d, "still");
    EXPECT_TRUE(still.font().bold());
    EXPECT_TRUE(still.fontItalic());
    EXPECT_EQ(still.foreground().color(), QColor(255, 0, 0));
    const QTextCharFormat none = FormatOf(d, "none");
    EXPECT_FALSE(none.font().bold());
    EXPECT_FALSE(none.fontItalic());
    EXPECT_EQ(none.underlineStyle(), QTextCharFormat::NoUnderline);
    EXPECT_EQ(none.foreground().style(), Qt::NoBrush);  // \cf0 is "auto"
}

// \pard resets the paragraph properties, so values do not leak from one sample into the next.
// "just" has no \pard before it and shows that \qj replaces the \qr still in force.
TEST(RtfReader, ReadsParagraphFormats) {
    auto doc = test::ReadRtfDoc(Rtf("\\pard\\qc centred\\par\\pard\\qr right\\par\\qj just\\par"
                                    "\\pard\\li720\\ri360\\fi-240\\sb120\\sa60 indented\\par"
                                    "\\pard\\sl360\\slmult1 spaced\\par\\pard plain\\par"));
    const QTextDocument& d = *doc;
    EXPECT_EQ(test::BlockFormatOf(d, "centred").alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(test::BlockFormatOf(d, "right").alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(test::BlockFormatOf(d, "just").alignment() & Qt::AlignHorizontal_Mask, Qt::AlignJustify);
    const QTextBlockFormat ind = test::BlockFormatOf(d, "indented");
    EXPECT_DOUBLE_EQ(ind.leftMargin(), 48.0);  // 720 twips at 96 dpi
    // 1440 twips make an inch, so 15 make a pixel at 96 dpi: \ri360 gives 24, \fi-240 gives -16,
    // \sb120 gives 8 and \sa60 gives 4.
    EXPECT_DOUBLE_EQ(ind.rightMargin(), 24.0);
    EXPECT_DOUBLE_EQ(ind.textIndent(), -16.0);
    EXPECT_DOUBLE_EQ(ind.topMargin(), 8.0);
    EXPECT_DOUBLE_EQ(ind.bottomMargin(), 4.0);
    const QTextBlockFormat spaced = test::BlockFormatOf(d, "spaced");
    EXPECT_EQ(spaced.lineHeightType(), QTextBlockFormat::ProportionalHeight);
    // With \slmult1 the \sl value counts 240ths of a line, so 360 / 240 is 150 percent.
    EXPECT_DOUBLE_EQ(spaced.lineHeight(), 150.0);
    EXPECT_EQ(test::BlockFormatOf(d, "plain").alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_DOUBLE_EQ(test::BlockFormatOf(d, "plain").leftMargin(), 0.0);
}

// Every paragraph in reading order: "L<list>.<indent> <marker> <text>" for a
// list item (lists counted as they first appear), "- <text>" for the rest,
// "|c" or "|r" or "|j" after an item that is not left aligned.
QString Paragraphs(const QTextDocument& doc) {
    // CollectBlocks() starts at the root frame and goes into tables too, which is how an item
    // inside a cell gets into the dump.
    std::vector<QTextBlock> blocks;
    CollectBlocks(doc.rootFrame()->begin(), doc.rootFrame()->end(), blocks);
    // The position in here is the number printed after "L". Lists are told apart by pointer, so
    // two lists of the same style still get different numbers.
    QList<QTextList*> lists;
    QString out;
    for (const QTextBlock& block : blocks) {
        // A block's length counts its separator, so 1 means empty. Empty list items stay in, since
        // they still carry a marker; empty plain paragraphs are dropped wherever they stand.
        if (block.length() <= 1 && !block.textList()) continue;  // the blocks around a table
        if (QTextList* list = block.textList()) {
            if (!lists.contains(list)) lists.append(list);
            // The marker is not part of block.text(), so it has to be added separately.
            out += QStringLiteral("L%1.%2 %3 ").arg(lists.indexOf(list) + 1).arg(list->format().indent()).arg(ListMarker(block));
        } else {
            out += QStringLiteral("- ");
        }
        out += block.text();
        // The mask drops the vertical bits. Left alignment, or none set, adds no suffix.
        const Qt::Alignment a = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        if (a & Qt::AlignHCenter) out += QStringLiteral("|c");
        else if (a & Qt::AlignRight) out += QStringLiteral("|r");
        else if (a & Qt::AlignJustify) out += QStringLiteral("|j");
        out += QLatin1Char('\n');
    }
    return out;
}

// The sources differ in where the numbering is described: \pn groups stand in the paragraph
// itself, while \ls picks an entry of the override table, whose \listid leads to the definition.
// \ls1 leads to id 100, and \ilvl1 to its second level with \levelnfc4, hence "a.". Ids can be
// negative, as -200 shows.
TEST(RtfReader, ReadsListsFromOtherWriters) {
    // A list table as Word writes it: list 100 counts 1. a. i. by level,
    // 200 has bullets, 300 no numbers at all.
    const QByteArray table =
        "{\\*\\listtable{\\list\\listtemplateid5{\\listlevel\\levelnfc0\\levelnfcn0{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}}"
        "{\\listlevel\\levelnfc4{\\leveltext\\'02\\'01.;}{\\levelnumbers\\'01;}}{\\listlevel\\levelnfc2{\\leveltext\\'02\\'02.;}}"
        "{\\listname ;}\\listid100}"
        "{\\list\\listsimple{\\listlevel\\levelnfc23{\\leveltext\\'01\\u8226 ?;}\\f3\\fi-360\\li720}\\listid-200}"
        "{\\list{\\listlevel\\levelnfc255{\\leveltext\\'00;}}\\listid300}}"
        "{\\*\\listoverridetable{\\listoverride\\listid100\\listoverridecount0\\ls1}"
        "{\\listoverride\\listid-200\\listoverridecount0\\ls2}{\\listoverride\\listid300\\listoverridecount0\\ls3}}";
    // In the Word 6 case, c has \pnstart1 after a gap and opens list 2, while d has \pnstart2,
    // just the next number, and continues that list. The second-level items f and g do not break
    // list 3, so h is "II." despite its own \pnstart1. \pnlvlcont leaves i without a marker. In
    // the Word 97 case \ls3 has no number format, so its fallback "x" stays as text and gives
    // "xf".
    const struct {
        const char* name;
        QByteArray rtf;
        const char* paragraphs;  // UTF-8, as Paragraphs() gives them
        const char* searched;    // what search reads: no numbers, no bullets
    } cases[] = {
        {"rich-edit bullets and numbers",
         Rtf("\\pard{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}\\fi-720\\li720 one\\par "
             "{\\pntext\\f1\\'B7\\tab}two\\par\\pard after\\par "
             "{\\pntext\\f0 1.\\tab}{\\*\\pn\\pnlvlbody\\pnf0\\pnindent0\\pnstart1\\pndec{\\pntxta.}}\\fi-360\\li720 first\\par "
             "{\\pntext\\f0 2.\\tab}second\\par "),
         "L1.1 • one\nL1.1 • two\n- after\nL2.1 1. first\nL2.1 2. second\n", "one\ntwo\nafter\nfirst\nsecond\n"},
        {"Word 6 numbering counts again after a gap, unless \\pnstart goes on",
         Rtf("{\\*\\pn\\pnlvlbody\\pndec\\pnstart1}a\\par b\\par\\pard gap\\par"
             "{\\*\\pn\\pnlvlbody\\pndec\\pnstart1}c\\par\\pard gap\\par"
             "{\\*\\pn\\pnlvlbody\\pndec\\pnstart2}d\\par\\pard gap\\par"
             "{\\*\\pn\\pnlvlbody\\pnucrm\\pnstart1}e\\par{\\*\\pn\\pnlvl2\\pnlcltr}f\\par{\\*\\pn\\pnlvl2{\\pntxtb\\'95}}g\\par"
             "{\\*\\pn\\pnlvlbody\\pnucrm\\pnstart1}h\\par{\\*\\pn\\pnlvlcont}i\\par"),
         "L1.1 1. a\nL1.1 2. b\n- gap\nL2.1 1. c\n- gap\nL2.1 2. d\n- gap\n"
         "L3.1 I. e\nL4.2 a. f\nL5.2 • g\nL3.1 II. h\n- i\n",
         "a\nb\ngap\nc\ngap\nd\ngap\ne\nf\ng\nh\ni\n"},
        {"Word 97 lists by their table: kinds, levels, ids; \\listtext left out",
         Rtf(table + "{\\listtext 1.\\tab}\\pard\\ls1\\ilvl0 a\\par{\\listtext a.\\tab}\\pard\\ls1\\ilvl1 b\\par"
             "{\\listtext i.\\tab}\\pard\\ls1\\ilvl2\\qc c\\par{\\listtext\\pard\\plain \\u8226?\\tab}\\pard\\ls2 d\\par"
             "{\\listtext 2.\\tab}\\pard\\ls1\\ilvl0\\qr e\\par{\\listtext x}\\pard\\ls3 f\\par\\pard g\\par"),
         "L1.1 1. a\nL2.2 a. b\nL3.3 i. c|c\nL4.1 • d\nL1.1 2. e|r\n- xf\n- g\n", "a\nb\nc\nd\ne\nxf\ng\n"},
        {"\\ls wins over \\pn, whichever comes first",
         Rtf(table + "\\pard\\ls1{\\*\\pn\\pnlvlblt}a\\par\\pard{\\*\\pn\\pnlvlblt}\\ls1 b\\par"),
         "L1.1 1. a\nL1.1 2. b\n", "a\nb\n"},
        {"an \\ls without a table: numbered when its fallback text was a number",
         Rtf("{\\listtext 1.\\tab}\\ls9 x\\par\\pard{\\listtext \\'95\\tab}\\ls8 y\\par"),
         "L1.1 1. x\nL2.1 • y\n", "x\ny\n"},
        {"a stray \\pntext word is no fallback text",
         Rtf("{\\*\\pn\\pnlvlblt}a\\pntext b\\par"), "L1.1 • ab\n", "ab\n"},
        {"an item in a table cell",
         Rtf("\\trowd\\cellx1000\\pard\\intbl{\\*\\pn\\pnlvlblt}{\\pntext \\'95\\tab}in cell\\cell\\row\\pard after\\par"),
         "L1.1 • in cell\n- after\n", "in cell\nafter\n"},
        {"the last paragraph without \\par keeps its list and alignment",
         Rtf("a\\par\\qc{\\*\\pn\\pnlvlbody\\pndec}{\\pntext 1.\\tab}end"), "- a\nL1.1 1. end|c\n", "a\nend\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both readers get the same bytes: the document carries the markers, while RtfPlainText()
        // has to leave them out and keep the same paragraph breaks.
        EXPECT_EQ(Paragraphs(*test::ReadRtfDoc(c.rtf)).toStdString(), c.paragraphs);
        EXPECT_EQ(RtfPlainText(c.rtf).toStdString(), c.searched);
    }

    // The number hangs in the list's own indent: the item's text does not move further in.
    auto doc = test::ReadRtfDoc(cases[0].rtf);
    const QTextBlockFormat item = test::BlockFormatOf(*doc, "one");
    // QTextList indents by indentWidth() per level on its own, so one step comes off the block's
    // margin: 720 twips are 48 pixels, and with Qt's default width of 40 there remain 8. Applying
    // both in full would put the text at 88.
    EXPECT_DOUBLE_EQ(item.leftMargin(), 720 / 15.0 - doc->indentWidth());
    // The hanging \fi-720 must not be applied either, since the marker is already drawn to the
    // left of the item's text.
    EXPECT_DOUBLE_EQ(item.textIndent(), 0.0);
}

// The table text that table insertion puts into a note file, from the grid's
// column widths (pixels) and cell texts (row by row).
QByteArray InsertionTableText(const QList<int>& widths, const QList<QStringList>& rows) {
    QByteArray text;
    // Rows repeat the whole set of cell definitions, because RTF describes columns row by row and
    // has no layout for the table as a whole.
    for (const QStringList& row : rows) {
        text += "\\trowd\\trleft0\\trgaph50\\trbrdrt\\brdrnone\\trbrdrb\\brdrnone\\trbrdrr\\brdrnone\\trbrdrl\\brdrnone"
                "\\trbrdrv\\brdrnone\\trbrdrh\\brdrnone\\trftsWidth1\\trftsWidthB3\\trpaddl10\\trpaddr10\\trpaddb10"
                "\\trpaddt10\\trpaddfl3\\trpaddfr3\\trpaddft3\\trpaddfb3\\trql\\ltrrow\r\n";
        // \cellx gives a cell's right edge, not its width, so the widths are summed: 64 and 64
        // give 640 and 1280.
        int sum = 0;
        for (int w : widths) {
            sum += w * 10;
            // \clwWidth gets w * 5 against the w * 10 in \cellx. A column of 64 states 320 here
            // and spans 640 there, and the test below expects the reader to go by \cellx.
            text += "\\clvertalt\\clbrdrt\\brdrnone\\clbrdrl\\brdrnone\\clbrdrb\\brdrnone\\clbrdrr\\brdrnone"
                    "\\clftsWidth3\\clwWidth" +
                    QByteArray::number(w * 5) + "\\cellx" + QByteArray::number(sum) + "\r\n";
        }
        text += "\\pard\\intbl\r\n";
        // The text goes out as raw code page bytes without escapes, so a cell must not contain
        // braces or backslashes, which would be read as markup.
        for (const QString& cell : row) text += CodePage::ansi().encode(cell) + "\\cell\r\n";
        text += "\\row\r\n";
    }
    return text;
}

// The file after the table dialog's OK: the marker's line emptied, R empty
// lines before it and the table text before those.
QByteArray InsertTable(const QByteArray& file, const QByteArray& tableText, int rowCount) {
    // Splitting at line feeds and then dropping the carriage returns accepts both kinds of line
    // end. The join at the end writes CR LF throughout.
    QList<QByteArray> lines = file.split('\n');
    for (auto& l : lines)
        if (l.endsWith('\r')) l.chop(1);
    // A file ending in a line feed leaves an empty last piece, which would turn into an extra line
    // after the join.
    if (lines.last().isEmpty()) lines.removeLast();
    for (int i = 0; i < lines.size(); ++i) {
        if (!lines[i].contains("&&&table&&&")) continue;
        // The whole line goes, together with the control words beside the marker and its \par.
        lines[i].clear();
        // Each insertion at i pushes the emptied marker line down by one, so it ends up at i +
        // rowCount.
        for (int k = 0; k < rowCount; ++k) lines.insert(i, QByteArray());
        QByteArray t = tableText;
        t.chop(2);  // the last CR LF is the line's own
        // A marker at index 1 sends the table to index 3. With two rows, indexes 1 and 2 are then
        // blank and the table stands right before the emptied marker line. QList accepts an index
        // up to its size, so this case needs at least three lines by now.
        lines.insert(i == 1 ? 3 : i, t);
        // Only the first marker is replaced, and after the insertions i no longer points at its
        // line.
        break;
    }
    return lines.join("\r\n") + "\r\n";
}

TEST(RtfReader, ReadsTheTableThatTableInsertionWrites) {
    const QByteArray note =
        "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl{\\f0\\fnil\\fcharset204 DejaVu Sans Mono;}}\r\n"
        "{\\colortbl ;\\red197\\green200\\blue198;}\r\n"
        "\\viewkind4\\uc1\\pard\\cf1\\f0\\fs16 before\\par\r\n"
        "&&&table&&&\\par\r\n"
        "after\\par\r\n"
        "}\r\n";
    // The empty first row checks that blank cells still count, and the Cyrillic cells that raw
    // bytes survive being written and read back.
    const QList<QStringList> grid = {{"", ""}, {QString::fromUtf8("Имя"), "x"}, {"1", QString::fromUtf8("два")}};
    // The marker is at index 3, so the table source lands right after "before\par". The blank
    // lines behind it must not add paragraphs.
    const QByteArray file = InsertTable(note, InsertionTableText({64, 64}, grid), 3);
    auto doc = test::ReadRtfDoc(file);
    QTextTable* table = test::FirstTable(*doc);
    // Fatal, because the checks below dereference the table.
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows(), 3);
    EXPECT_EQ(table->columns(), 2);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c) EXPECT_EQ(test::CellText(table, r, c), grid[r][c]) << r << "," << c;
    // Tabs part the cells and a line feed ends the row, so the empty row is a lone tab on its
    // line.
    EXPECT_EQ(ToPlainText(*doc), QString::fromUtf8("before\n\t\nИмя\tx\n1\tдва\nafter\n"));
    // Widths come from \cellx: 640 twips each.
    const auto widths = table->format().columnWidthConstraints();
    ASSERT_EQ(widths.size(), 2);
    // A width is the distance between two edges: 1280 - 640 = 640 twips, about 42.67 pixels.
    EXPECT_NEAR(widths[1].rawValue(), 640 / 15.0, 1e-9);

    // The marker on the second line: the table text goes to index 3.
    const QByteArray early = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil\\fcharset204 A;}}\r\n"
                             "\\viewkind4\\uc1\\pard\\f0 &&&table&&&\\par\r\n"
                             "tail\\par\r\n}\r\n";
    auto doc2 = test::ReadRtfDoc(InsertTable(early, InsertionTableText({30}, {{"a"}, {"b"}}), 2));
    EXPECT_EQ(ToPlainText(*doc2), "a\nb\ntail\n");
}

TEST(RtfReader, FlattensNestedTablesAndKeepsRowsApart) {
    // Cells at \itap2 end with \nestcell and their row with \nestrow. Neither may end the outer
    // cell or row, so the nested cells become paragraphs of outer cell (0, 1) and the table keeps
    // two rows.
    const QByteArray nested = Rtf(
        "\\trowd\\cellx1000\\cellx2000\\pard\\intbl outer1\\cell"
        "\\pard\\intbl\\itap2 in1\\nestcell in2\\nestcell{\\*\\nesttableprops\\trowd\\cellx500\\cellx900\\nestrow}"
        "\\pard\\intbl\\itap1 \\cell\\row"
        "\\trowd\\cellx1000\\cellx2000\\pard\\intbl two\\par lines\\cell x\\cell\\row\\pard after\\par");
    auto doc = test::ReadRtfDoc(nested);
    QTextTable* table = test::FirstTable(*doc);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows(), 2);
    EXPECT_EQ(table->columns(), 2);
    EXPECT_EQ(test::CellText(table, 0, 0), "outer1");
    // Only the start is compared, as the \itap1 paragraph before \cell adds an empty one after
    // "in2".
    EXPECT_TRUE(test::CellText(table, 0, 1).startsWith("in1\nin2"));
    EXPECT_EQ(test::CellText(table, 1, 0), "two\nlines");
    // Paragraph breaks inside a cell come out as spaces, since a line feed would look like the end
    // of a row. The empty last paragraph leaves the space after "in2".
    EXPECT_EQ(ToPlainText(*doc), "outer1\tin1 in2 \ntwo lines\tx\nafter\n");
    // Rows with different cell counts: the table takes the widest.
    EXPECT_EQ(RtfText(Rtf("\\trowd\\cellx10\\intbl a\\cell\\row\\trowd\\intbl b\\cell c\\cell d\\cell\\row")),
              "a\t\t\nb\tc\td\n");
    // Paragraphs after \row without \pard are text, not a new row.
    EXPECT_EQ(RtfText(Rtf("\\trowd\\pard\\intbl a\\cell\\row more\\par end")), "a\nmore\nend\n");
}

TEST(RtfReader, ReadsPngAndJpegPicturesAndSkipsOthers) {
    const QByteArray png = test::ImageBytes("PNG", 5, 4);
    const QByteArray jpeg = test::ImageBytes("JPEG", 7, 6);
    // The pictures come as lower-case hex, upper-case hex and raw \bin data. Raw bytes may contain
    // braces or backslashes, so the count after \bin decides where they end. The metafiles and the
    // broken PNG must leave neither an image nor stray digits in the text.
    QByteArray rtf = Rtf("a{\\pict\\pngblip\\picw5\\pich4\\picwgoal150\\pichgoal120 " + png.toHex() + "}"
                         "{\\*\\shppict{\\pict\\jpegblip " + jpeg.toHex().toUpper() + "}}"
                         "{\\nonshppict{\\pict\\wmetafile8 0102030405}}"
                         "{\\pict\\emfblip 0102}"
                         "{\\pict\\pngblip 0102030405}"  // not a PNG at all
                         "{\\pict\\pngblip\\bin" + QByteArray::number(png.size()) + " " + png + "}b");
    auto doc = test::ReadRtfDoc(rtf);
    // These are stored pixel sizes in source order; the goal size of the first picture does not
    // change its 5 by 4.
    EXPECT_EQ(test::ImageSizes(*doc), (QList<QSize>{QSize(5, 4), QSize(7, 6), QSize(5, 4)}));
    EXPECT_EQ(ToPlainText(*doc), "ab\n");
    // \picwgoal gives the shown size: 150 twips are 10 pixels.
    QTextCursor c(doc.get());
    // charFormat() describes the character before the cursor: "a" ends at position 1 and the first
    // image at 2.
    c.setPosition(2);
    ASSERT_TRUE(c.charFormat().isImageFormat());
    EXPECT_DOUBLE_EQ(c.charFormat().toImageFormat().width(), 10.0);
    EXPECT_DOUBLE_EQ(c.charFormat().toImageFormat().height(), 8.0);
}

// Only input whose very first bytes are {\rtf counts as RTF; a leading blank or byte order mark
// makes the source show up literally. CR LF, a lone CR and a lone LF each end one line, so "a\r\n"
// has an empty second paragraph, whereas an empty file gives no line at all.
TEST(RtfReader, ReadsOtherTextAsPlainText) {
    const struct {
        const char* name;
        // A hex escape in a literal takes in the hex digits that follow, so "\x90b" would be a
        // single value. Such literals are split before the letter.
        QByteArray bytes;
        const char* text;
    } cases[] = {
        {"ansi lines", "\xcf\xf0\xe8\xe2\xe5\xf2\r\nline two\rthree\nfour", "Привет\nline two\nthree\nfour\n"},
        {"a final line end makes an empty last paragraph", "a\r\n", "a\n\n"},
        {"utf-8 bom", "\xEF\xBB\xBF\xD0\xAF", "Я\n"},
        {"utf-16 le bom", QByteArray("\xFF\xFE\x2F\x04", 4), "Я\n"},
        {"rtf source that does not start the file", " {\\rtf1 x}", " {\\rtf1 x}\n"},
        {"rtf after a bom is plain text", "\xEF\xBB\xBF{\\rtf1 x}", "{\\rtf1 x}\n"},
        {"empty file", "", ""},
        {"characters the document keeps for itself are dropped", "\xEF\xBB\xBF" "a\xEF\xBF\xBC\xEF\xB7\x90" "b", "ab\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RtfText(c.bytes), QString::fromUtf8(c.text));
    }
}

// What cannot be read is dropped and the text around it stays. A control word or escape cut off by
// the end vanishes, \'zz loses its first two characters and leaves "zz", and a \bin count past the
// end takes just what is left. \cell and \row form a table even without \trowd or \intbl.
TEST(RtfReader, SurvivesMalformedInput) {
    const struct {
        const char* name;
        QByteArray rtf;
        const char* text;
    } cases[] = {
        {"missing closing braces", "{\\rtf1\\ansi{\\b bold{\\i more", "boldmore\n"},
        {"extra closing braces", "{\\rtf1 a}}}b", "ab\n"},
        {"cut inside a control word", "{\\rtf1 a\\pa", "a\n"},
        {"cut after a backslash", "{\\rtf1 a\\", "a\n"},
        {"cut inside a hex escape", "{\\rtf1\\ansi\\ansicpg1251 a\\'c", "a\n"},
        {"bad hex", "{\\rtf1 a\\'zzb\\'4", "azzb\n"},
        {"\\bin larger than the rest", "{\\rtf1 a{\\pict\\pngblip\\bin2000000000 xyz", "a\n"},
        {"\\bin negative", "{\\rtf1 a\\bin-5 b}", "ab\n"},
        {"huge parameters", "{\\rtf1\\fs99999999999999999999 a\\u99999999999?b\\li-99999999999 c}", "abc\n"},
        {"cut inside a table", "{\\rtf1\\trowd\\cellx100\\pard\\intbl a\\cell b", "a\tb\n"},
        {"cut inside the font table", "{\\rtf1{\\fonttbl{\\f0 Ari", ""},
        {"a row never closed by \\row", "{\\rtf1\\intbl a\\cell b\\par\\pard c\\par d", "a\tb\nc\nd\n"},
        {"\\cell outside any table", "{\\rtf1 a\\cell b\\row c\\par}", "a\tb\nc\n"},
        {"colour index past the table", "{\\rtf1{\\colortbl;\\red1;}\\cf9\\highlight7 a}", "a\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RtfText(c.rtf), QString::fromUtf8(c.text));
    }

    // A stream cut anywhere after "{\rtf" still reads, and keeps a prefix of the text.
    const QString full = RtfText(kRussianNote);
    // Five is the length of "{\rtf". A shorter piece would be read as plain text and show its own
    // source.
    for (qsizetype n = 5; n <= kRussianNote.size(); ++n) {
        const QString part = RtfText(kRussianNote.left(n));
        QString joined = part;
        // A cut piece closes its last paragraph where the full text goes on, "under\n" against
        // "underlined\n", so line feeds are taken out of both. A cut in the header gives an empty
        // string, which is a prefix as well.
        joined.remove(QLatin1Char('\n'));
        EXPECT_TRUE(QString(full).remove(QLatin1Char('\n')).startsWith(joined)) << n << ": " << part.toStdString();
    }
}

TEST(RtfReader, DeepNestingAndLongInputStayCheap) {
    // A million nested groups: bounded state, no recursion, quick.
    QByteArray deep = "{\\rtf1 a";
    // With one call per brace this depth would exhaust the stack. Only the text is checked here,
    // not whether \b still applied so far down.
    deep += QByteArray(1000000, '{');
    deep += "\\b deep";
    deep += QByteArray(1000000, '}');
    // Started after the first input is built; the limit at the end covers all four reads together.
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(RtfText(deep), "adeep\n");
    // A million stray closing braces.
    EXPECT_EQ(RtfText("{\\rtf1 a" + QByteArray(1000000, '}') + "b}"), "ab\n");
    // Unclosed, too.
    EXPECT_EQ(RtfText("{\\rtf1 a" + QByteArray(1000000, '{') + "b"), "ab\n");
    // A million bad escapes in a row.
    QByteArray bad = "{\\rtf1 ";
    // z is no hex digit, so \' is dropped and z stays as text. The backslash after it must not be
    // swallowed as a second digit, or the next escape would be lost.
    for (int i = 0; i < 200000; ++i) bad += "\\'z";
    EXPECT_EQ(RtfText(bad + "}"), QString("z").repeated(200000) + "\n");
    EXPECT_LT(timer.elapsed(), 5000);
}

// The words of a text in order. LibreOffice's text export puts every table
// cell on a line of its own and indents list items, so lines and spaces differ.
QStringList Words(const QString& text) {
    QString t = text;
    if (t.startsWith(QChar(0xFEFF))) t.remove(0, 1);
    // \s does not cover the no-break space unless Unicode properties are switched on, so it is
    // listed by itself.
    return t.split(QRegularExpression(QStringLiteral("[\\s\\x{00A0}]+")), Qt::SkipEmptyParts);
}

// A file that cannot be opened gives an empty array, just like an empty file, so callers have to
// check.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(RtfReader, GetsTheSameTextAsLibreOfficeFromItsFiles) {
    const QDir dir(QStringLiteral(KORVEL_TEST_DATA "/rtf/lo"));
    const QStringList files = dir.entryList({"*.rtf"}, QDir::Files, QDir::Name);
    // A missing folder gives an empty list too, and the loop would then compare nothing.
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray rtf = ReadFile(dir.filePath(name));
        // The expected text lies beside the sample under the same base name. The copy is needed
        // because replace() changes the string it is called on.
        const QString theirs = QString::fromUtf8(ReadFile(dir.filePath(QString(name).replace(".rtf", ".txt"))));
        ASSERT_FALSE(theirs.isEmpty());
        EXPECT_EQ(Words(RtfText(rtf)), Words(theirs));
    }
    // Its picture comes through as an image.
    auto doc = test::ReadRtfDoc(ReadFile(dir.filePath("picture.rtf")));
    EXPECT_EQ(test::ImageSizes(*doc), QList<QSize>{QSize(4, 3)});
    // And its tables as tables.
    auto tables = test::ReadRtfDoc(ReadFile(dir.filePath("tables.rtf")));
    QTextTable* table = test::FirstTable(*tables);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows(), 3);
    EXPECT_EQ(table->columns(), 3);
    // A line break inside the cell stays U+2028, while CellText() turns paragraph breaks into line
    // feeds.
    EXPECT_EQ(test::CellText(table, 2, 0), QString::fromUtf8("три\u2028строки"));
    // Its lists as lists, each numbered on its own, and its alignment.
    EXPECT_EQ(Paragraphs(*test::ReadRtfDoc(ReadFile(dir.filePath("lists.rtf")))).toStdString(),
              "- Список покупок:\nL1.1 • Хлеб\nL1.1 • Молоко и сыр\n- Дела:\n"
              "L2.1 1. Позвонить\nL2.1 2. Написать письмо\nL2.1 3. Купить билеты\n"
              "- По центру|c\n- Справа|r\n"
              "- По ширине: строка, которая длиннее, чтобы выравнивание по ширине было видно.|j\n"
              "L3.1 1. Снова первый\nL3.1 2. Второй\nL4.2 a. вложенный\nL4.2 b. ещё один\nL3.1 3. Третий\n");
    // Only the lists at the end of the sample are compared; the paragraphs before them are left
    // out.
    EXPECT_TRUE(Paragraphs(*test::ReadRtfDoc(ReadFile(dir.filePath("characters.rtf"))))
                    .endsWith(QString::fromUtf8("L1.1 • Первый пункт\nL1.1 • Second item\nL2.1 1. Нумерованный\nL2.1 2. список\n")));
}

}  // namespace
}  // namespace korvel
