/*
 * Builds small QTextDocuments, writes them with WriteRtf and judges the result in two ways: some
 * tests compare exact bytes, others read the RTF back and compare both documents as text. Describe
 * supplies that text form, covering block and character formats, list membership, images and table
 * cells, so a mismatch shows as differing lines. RichDocument feeds both the RTF round trip and
 * the plain text and HTML exports. The list cases also strip parts of the RTF before reading it
 * back, to act as readers that know fewer list keywords.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

#include <functional>

#include "notes/rtf_reader.h"
#include "notes/rtf_writer.h"
#include "notes/text_export.h"
#include "rtf_test_support.h"

namespace korvel {
namespace {

// Family and size are set explicitly, because a format read back from RTF carries both and
// Describe would otherwise report a difference. RTF counts size in half points, so the default 8
// becomes \fs16 in the expected output.
QTextCharFormat Chars(const QString& family = "DejaVu Sans Mono", double points = 8) {
    QTextCharFormat f;
    f.setFontFamilies(QStringList{family});
    f.setFontPointSize(points);
    return f;
}

// A missing brush prints as "-", which keeps an unset colour apart from an explicit black,
// #000000.
QString Describe(const QTextCharFormat& f) {
    return QStringLiteral("[%1 %2 b%3 i%4 u%5 s%6 fg%7 bg%8 v%9]")
        .arg(f.fontFamilies().toStringList().join(','))
        .arg(f.fontPointSize())
        .arg(f.font().bold())
        .arg(f.fontItalic())
        .arg(int(f.underlineStyle()))
        .arg(f.fontStrikeOut())
        .arg(f.foreground().style() == Qt::NoBrush ? QString("-") : f.foreground().color().name())
        .arg(f.background().style() == Qt::NoBrush ? QString("-") : f.background().color().name())
        .arg(int(f.verticalAlignment()));
}

// The mask drops vertical alignment bits. Qt reports an unset alignment as left, so a block that
// sets left explicitly prints the same as one that sets nothing.
QString Describe(const QTextDocument& doc, const QTextBlock& block) {
    const QTextBlockFormat b = block.blockFormat();
    QString s = QStringLiteral("{a%1 l%2 r%3 t%4 m%5/%6 h%7/%8}")
                    .arg(int(b.alignment() & Qt::AlignHorizontal_Mask))
                    .arg(b.leftMargin())
                    .arg(b.rightMargin())
                    .arg(b.textIndent())
                    .arg(b.topMargin())
                    .arg(b.bottomMargin())
                    .arg(b.lineHeightType())
                    .arg(b.lineHeight());
    // List objects belong to their document, so pointers cannot be compared across a round trip;
    // the list's ordinal stands for its identity. With the item number it tells a continued list
    // from a restarted one: a third item after a plain paragraph gives list 1, item 3, while a new
    // list there would give list 2, item 1.
    if (QTextList* list = block.textList()) {
        // Lists by the order they first appear in.
        QList<QTextList*> lists;
        for (QTextBlock b2 = doc.begin(); b2.isValid(); b2 = b2.next())
            if (b2.textList() && !lists.contains(b2.textList())) lists.append(b2.textList());
        s += QStringLiteral("{list %1 style %2 indent %3 item %4}")
                 .arg(lists.indexOf(list) + 1)
                 .arg(int(list->format().style()))
                 .arg(list->format().indent())
                 .arg(list->itemNumber(block) + 1);
    }
    // Iteration yields one fragment per run of equal character format, so the output does not
    // depend on how many insertText calls made the text.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fr = it.fragment();
        // An image occupies a placeholder character in the text, so the picture is described
        // instead. Its resource name is left out, which lets the reader choose a different one.
        if (fr.charFormat().isImageFormat()) {
            const QTextImageFormat img = fr.charFormat().toImageFormat();
            const QVariant r = doc.resource(QTextDocument::ImageResource, QUrl(img.name()));
            // The resource may be a decoded QImage or encoded file bytes; both end up as a QImage,
            // so the two storage forms compare equal.
            QImage image = r.userType() == QMetaType::QImage ? r.value<QImage>() : QImage::fromData(r.toByteArray());
            // A format without a width or height counts as shown at the picture's own pixel size,
            // so the 8x8 JPEG of RichDocument prints the same whether or not the reader sets a
            // size. The top left pixel, in hex, stands for the content.
            s += QStringLiteral("<img %1x%2 shown %3x%4 %5>")
                     .arg(image.width())
                     .arg(image.height())
                     .arg(img.width() > 0 ? img.width() : image.width())
                     .arg(img.height() > 0 ? img.height() : image.height())
                     .arg(image.pixel(0, 0), 0, 16);
            continue;
        }
        s += Describe(fr.charFormat()) + fr.text();
    }
    return s + "\n";
}

// Everything the round trip must keep, as text, for readable failures.
QString Describe(const QTextDocument& doc) {
    QString s;
    // The root frame yields blocks and child frames in document order. For a block currentFrame()
    // is null, so the cast fails and the block is described directly.
    for (auto it = doc.rootFrame()->begin(); !it.atEnd(); ++it) {
        if (auto* table = qobject_cast<QTextTable*>(it.currentFrame())) {
            s += QStringLiteral("table %1x%2\n").arg(table->rows()).arg(table->columns());
            for (int r = 0; r < table->rows(); ++r)
                for (int c = 0; c < table->columns(); ++c) {
                    // The coordinates make content that slipped into a neighbouring cell fail the
                    // comparison even when the order of the blocks is unchanged.
                    s += QStringLiteral(" cell %1,%2\n").arg(r).arg(c);
                    QTextTableCell cell = table->cellAt(r, c);
                    for (auto ci = cell.begin(); ci != cell.end(); ++ci) s += "  " + Describe(doc, ci.currentBlock());
                }
            continue;
        }
        s += Describe(doc, it.currentBlock());
    }
    return s;
}

// The TextExport test compares this document's plain text word for word, so a change of wording or
// order here needs the same change there. The caller owns the document, which also holds the image
// resources.
std::unique_ptr<QTextDocument> RichDocument() {
    auto doc = std::make_unique<QTextDocument>();
    QTextCursor c(doc.get());
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    c.setBlockFormat(centred);
    c.insertText(QString::fromUtf8("Заголовок "), Chars("Tahoma", 14));
    QTextCharFormat bold = Chars();
    bold.setFontWeight(QFont::Bold);
    c.insertText("bold", bold);

    QTextBlockFormat indented;
    indented.setLeftMargin(48);
    indented.setRightMargin(12);
    // A negative text indent makes a hanging paragraph: its first line starts at 48 - 16 = 32, the
    // others at 48.
    indented.setTextIndent(-16);
    indented.setTopMargin(4);
    indented.setBottomMargin(8);
    indented.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
    c.insertBlock(indented);
    QTextCharFormat italic = Chars();
    italic.setFontItalic(true);
    c.insertText("italic ", italic);
    QTextCharFormat under = Chars();
    under.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    c.insertText("under ", under);
    QTextCharFormat strike = Chars();
    strike.setFontStrikeOut(true);
    c.insertText("strike ", strike);
    QTextCharFormat coloured = Chars("Courier New", 11);
    coloured.setForeground(QColor(10, 20, 30));
    coloured.setBackground(QColor(250, 240, 0));
    c.insertText(QString::fromUtf8("цвет é€ 😀 {\\}\t"), coloured);
    QTextCharFormat sup = Chars();
    sup.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    c.insertText("2", sup);

    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    c.insertBlock(right);
    c.insertText("right", Chars());
    QTextBlockFormat justified;
    justified.setAlignment(Qt::AlignJustify);
    c.insertBlock(justified);
    c.insertText("just", Chars());
    c.insertBlock(QTextBlockFormat());
    c.insertText("picture:", Chars());
    doc->addResource(QTextDocument::ImageResource, QUrl("pic"), test::ImageBytes("PNG", 6, 5, qRgb(1, 2, 3)));
    QTextImageFormat image;
    image.setName("pic");
    // Twice the 6x5 pixels of the picture, so pixel size and shown size must survive separately.
    image.setWidth(12);
    image.setHeight(10);
    c.insertImage(image);
    doc->addResource(QTextDocument::ImageResource, QUrl("jpg"), test::ImageBytes("JPEG", 8, 8));
    QTextImageFormat jpg;
    jpg.setName("jpg");
    c.insertImage(jpg);
    c.insertBlock(QTextBlockFormat());
    c.insertText("before table", Chars());

    QTextTableFormat tf;
    // Describe does not print column widths. Losing them can show up only where the RTF of the
    // second write is compared with that of the first.
    tf.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 40), QTextLength(QTextLength::FixedLength, 60)});
    QTextTable* table = c.insertTable(2, 2, tf);
    const char* cells[2][2] = {{"h1", ""}, {"ячейка", "x"}};
    for (int r = 0; r < 2; ++r)
        for (int col = 0; col < 2; ++col) {
            QTextCursor cc = table->cellAt(r, col).firstCursorPosition();
            // The empty string leaves cell 0,1 alone; it gets its two paragraphs below.
            if (*cells[r][col]) cc.insertText(QString::fromUtf8(cells[r][col]), Chars());
        }
    QTextCursor two = table->cellAt(0, 1).firstCursorPosition();
    two.insertText("one", Chars());
    two.insertBlock();
    two.insertText("two", Chars());
    // insertTable leaves the cursor in the first cell. Without this move "after table" would land
    // beside "h1".
    c.movePosition(QTextCursor::End);
    c.insertText("after table", Chars());
    return doc;
}

TEST(RtfWriter, WritesTheRichEditForm) {
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextCharFormat grey = Chars();
    grey.setForeground(QColor(197, 200, 198));
    c.insertText(QString::fromUtf8("Привет "), grey);
    QTextCharFormat bold = grey;
    bold.setFontWeight(QFont::Bold);
    c.insertText("world", bold);
    c.insertBlock();
    QTextCharFormat red = Chars();
    red.setForeground(QColor(255, 0, 0));
    red.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    c.insertText("underlined", red);
    EXPECT_EQ(WriteRtf(doc),
              "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl{\\f0\\fnil\\fcharset204 DejaVu Sans Mono;}}\r\n"
              "{\\colortbl ;\\red197\\green200\\blue198;\\red255\\green0\\blue0;}\r\n"
              "\\viewkind4\\uc1\\pard\\cf1\\f0\\fs16 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2 \\b world\\par\r\n"
              "\\cf2\\b0\\ul underlined\\par\r\n"
              "}\r\n");
}

TEST(RtfWriter, EscapesWhatCp1251LacksAndRtfSyntax) {
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText(QString::fromUtf8("€é😀{\\}\tа\u00A0b\u2028c"), Chars("Arial", 10));
    const QByteArray rtf = WriteRtf(doc);
    EXPECT_TRUE(rtf.contains("\\fs20 \\'88\\u233?\\u-10179?\\u-8704?\\{\\\\\\}\\tab \\'e0\\~b\\line c\\par")) << rtf.constData();
    // The line separator comes back as a newline, and the closing \par adds the last one.
    EXPECT_EQ(test::RtfText(rtf), QString::fromUtf8("€é😀{\\}\tа\u00A0b\nc\n"));
}

TEST(RtfWriter, RoundTripKeepsTextFormatsTablesAndImages) {
    auto doc = RichDocument();
    const QByteArray rtf = WriteRtf(*doc);
    auto back = test::ReadRtfDoc(rtf);
    EXPECT_EQ(Describe(*back).toStdString(), Describe(*doc).toStdString());
    EXPECT_EQ(ToPlainText(*back), ToPlainText(*doc));
    // Deterministic, and a fixed point after one trip.
    EXPECT_EQ(WriteRtf(*doc), rtf);
    EXPECT_EQ(WriteRtf(*back), rtf);
    // The JPEG goes out as a JPEG.
    EXPECT_TRUE(rtf.contains("{\\pict\\jpegblip\\picw8\\pich8\\picwgoal120\\pichgoal120\r\nffd8ff"));
    // Goal sizes are in twips, 15 to a pixel here: the PNG shown at 12x10 gives 180 by 150, and
    // the JPEG, which has no set size, gives 8 * 15 = 120 both ways.
    EXPECT_TRUE(rtf.contains("{\\pict\\pngblip\\picw6\\pich5\\picwgoal180\\pichgoal150\r\n89504e47"));
}

TEST(RtfWriter, TablesAtTheEdgesOfTheDocumentRoundTrip) {
    // Qt keeps an empty block before a table that opens a document and after one
    // that ends it; they must not grow by one on every save.
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextTable* table = c.insertTable(1, 2);
    table->cellAt(0, 0).firstCursorPosition().insertText("a", Chars());
    table->cellAt(0, 1).firstCursorPosition().insertText("b", Chars());
    const QByteArray rtf = WriteRtf(doc);
    // The row starts straight after the header, so the empty block before the table is not written
    // as a paragraph of its own; that would come back as an extra block.
    EXPECT_TRUE(rtf.contains("\\viewkind4\\uc1\\trowd")) << rtf.constData();
    auto back = test::ReadRtfDoc(rtf);
    EXPECT_EQ(back->blockCount(), doc.blockCount());
    EXPECT_EQ(WriteRtf(*back), rtf);
    // The empty edge blocks add no lines to the plain text either.
    EXPECT_EQ(ToPlainText(*back), "a\tb\n");
}

TEST(RtfWriter, ConvertsDocumentsFromHtmlWithoutOwnFonts) {
    QTextDocument doc;
    // Text from this HTML carries no family or size of its own, so the writer has to take both
    // from the document's default font.
    doc.setDefaultFont(QFont("Tahoma", 9));
    doc.setHtml("<p>plain <b>bold</b> <span style='color:#102030'>c</span></p><ul><li>item</li></ul>");
    auto back = test::ReadRtfDoc(WriteRtf(doc));
    EXPECT_EQ(ToPlainText(*back), QString::fromUtf8("plain bold c\n• item\n"));
    EXPECT_EQ(test::FormatOf(*back, "plain").fontFamilies().toStringList(), QStringList{"Tahoma"});
    EXPECT_DOUBLE_EQ(test::FormatOf(*back, "plain").fontPointSize(), 9.0);
    EXPECT_TRUE(test::FormatOf(*back, "bold").font().bold());
    EXPECT_EQ(test::FormatOf(*back, "c").foreground().color(), QColor(0x10, 0x20, 0x30));
}

// Builders of list documents.
QTextList* Item(QTextCursor& c, const char* text, QTextListFormat::Style style, int indent = 1) {
    // A fresh block format drops the alignment and list membership that a bare insertBlock() would
    // carry over from the block before.
    c.insertBlock(QTextBlockFormat());
    QTextListFormat f;
    f.setStyle(style);
    f.setIndent(indent);
    // createList starts a separate list at each call, even for an equal style, so two Item calls
    // each count from one. The document owns the returned list; the pointer is for adding further
    // items with More.
    QTextList* list = c.createList(f);
    c.insertText(QString::fromUtf8(text), Chars());
    return list;
}
void More(QTextCursor& c, QTextList* list, const char* text, QTextBlockFormat format = QTextBlockFormat()) {
    c.insertBlock(format);
    // Joining the existing list lets the count go on across paragraphs that lie between its items.
    list->add(c.block());
    c.insertText(QString::fromUtf8(text), Chars());
}
void Para(QTextCursor& c, const char* text, Qt::Alignment align = Qt::AlignLeft) {
    QTextBlockFormat f;
    if (align != Qt::AlignLeft) f.setAlignment(align);
    c.insertBlock(f);
    c.insertText(QString::fromUtf8(text), Chars());
}

// RTF as a reader sees it that knows only Word 6 numbering, or no lists at
// all: the list table and \ls are gone, and then the {\pn} groups too.
QByteArray WithoutWord97Lists(QByteArray rtf) {
    const qsizetype from = rtf.indexOf("{\\*\\listtable");
    // Cuts from the list table up to \viewkind4, which takes the override table between them as
    // well. RTF without lists passes through unchanged.
    if (from >= 0) rtf.remove(from, rtf.indexOf("\\viewkind4") - from);
    // Latin-1 maps each byte to one character and back, so the regular expression leaves the other
    // bytes intact. The match takes \ls1\ilvl0 but keeps the \li600\fi-360 that follows.
    return QString::fromLatin1(rtf).remove(QRegularExpression(QStringLiteral("\\\\ls\\d+\\\\ilvl\\d+"))).toLatin1();
}
QByteArray WithoutLists(const QByteArray& rtf) {
    // The pattern allows one nested group, as in {\*\pn\pnstart1{\pntxta.}}. The {\pntext 1.\tab}
    // groups lack the \* and stay, which is what leaves the number readable as ordinary text.
    return QString::fromLatin1(WithoutWord97Lists(rtf))
        .remove(QRegularExpression(QStringLiteral("\\{\\\\\\*\\\\pn[^{}]*(\\{[^{}]*\\})?\\}")))
        .toLatin1();
}

TEST(RtfWriter, ListsAndAlignmentRoundTrip) {
    using S = QTextListFormat::Style;
    const struct {
        const char* name;
        std::function<void(QTextCursor&)> build;  // after a first paragraph "start"
        const char* text;                          // ToPlainText, UTF-8
    } cases[] = {
        {"bullets", [](QTextCursor& c) { More(c, Item(c, "one", S::ListDisc), "two"); }, "start\n• one\n• two\n"},
        {"a second numbered list counts from one again",
         [](QTextCursor& c) {
             // Item runs first, as an argument, so "one" is in place and the cursor stands after
             // it before More adds "two".
             More(c, Item(c, "one", S::ListDecimal), "two");
             Para(c, "between");
             Item(c, "again", S::ListDecimal);
         },
         "start\n1. one\n2. two\nbetween\n1. again\n"},
        {"a list goes on after a paragraph between its items",
         [](QTextCursor& c) {
             QTextList* list = Item(c, "one", S::ListDecimal);
             More(c, list, "two");
             Para(c, "note", Qt::AlignHCenter);
             More(c, list, "three");
         },
         "start\n1. one\n2. two\nnote\n3. three\n"},
        {"nested lists and other ways of counting",
         [](QTextCursor& c) {
             QTextList* outer = Item(c, "one", S::ListUpperRoman);
             More(c, Item(c, "sub", S::ListLowerAlpha, 2), "sub two");
             More(c, Item(c, "deeper", S::ListLowerRoman, 3), "deeper two");
             // Adding to the outer list after two deeper ones must give II, not start again. In
             // plain text each level past the first adds four spaces.
             More(c, outer, "two");
             Item(c, "letters", S::ListUpperAlpha);
             Item(c, "dot", S::ListDisc, 2);
         },
         "start\nI. one\n    a. sub\n    b. sub two\n        i. deeper\n        ii. deeper two\nII. two\nA. letters\n    • dot\n"},
        {"aligned and indented items, an empty item",
         [](QTextCursor& c) {
             QTextList* list = Item(c, "centred", S::ListDecimal);
             QTextBlockFormat centred;
             centred.setAlignment(Qt::AlignHCenter);
             // Merging changes the alignment and leaves the block in its list.
             c.mergeBlockFormat(centred);
             QTextBlockFormat right;
             right.setAlignment(Qt::AlignRight);
             right.setLeftMargin(30);
             More(c, list, "right, further in", right);
             c.insertBlock(QTextBlockFormat());
             // No text follows, so the item consists of its number alone and the expected line "3.
             // " ends in a space.
             list->add(c.block());
             Para(c, "justified", Qt::AlignJustify);
         },
         "start\n1. centred\n2. right, further in\n3. \njustified\n"},
        {"items in a table cell",
         [](QTextCursor& c) {
             QTextTable* table = c.insertTable(1, 2);
             QTextCursor cell = table->cellAt(0, 1).firstCursorPosition();
             QTextListFormat f;
             f.setStyle(S::ListDecimal);
             // The first cell stays empty, so the expected row begins with a tab; the two items of
             // the second cell are joined by a space.
             QTextList* list = cell.createList(f);
             cell.insertText("in", Chars());
             cell.insertBlock();
             list->add(cell.block());
             cell.insertText("cell", Chars());
             c.movePosition(QTextCursor::End);
             c.insertText("after", Chars());
         },
         "start\n\t1. in 2. cell\nafter\n"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        QTextDocument doc;
        QTextCursor c(&doc);
        c.insertText("start", Chars());
        k.build(c);
        // Checks the builder itself before its RTF is judged. A failed ASSERT leaves the whole
        // test, so later cases do not run.
        ASSERT_EQ(ToPlainText(doc), QString::fromUtf8(k.text));
        const QByteArray rtf = WriteRtf(doc);
        auto back = test::ReadRtfDoc(rtf);
        EXPECT_EQ(Describe(*back).toStdString(), Describe(doc).toStdString()) << rtf.constData();
        EXPECT_EQ(WriteRtf(*back), rtf);
        // A reader of Word 6 numbering alone gets the same lists.
        auto word6 = test::ReadRtfDoc(WithoutWord97Lists(rtf));
        EXPECT_EQ(Describe(*word6).toStdString(), Describe(doc).toStdString()) << WithoutWord97Lists(rtf).constData();
        // A reader without lists shows each number as text before the item.
        auto none = test::ReadRtfDoc(WithoutLists(rtf));
        // Without lists the number is followed by a tab and nesting is a margin, not spaces.
        // Turning tabs into spaces and dropping spaces at line starts brings both sides together:
        // "    a. sub" and "a.\tsub" both become "a. sub".
        const QRegularExpression indent(QStringLiteral("(^|\n) +"));
        EXPECT_EQ(ToPlainText(*none).replace('\t', ' ').replace(indent, "\\1"),
                  QString::fromUtf8(k.text).replace('\t', ' ').replace(indent, "\\1"))
            << WithoutLists(rtf).constData();
    }

    // Every kind of bullet is written as the one bullet there is in RTF.
    QTextDocument squares;
    QTextCursor c(&squares);
    c.createList(QTextListFormat::ListSquare);
    c.insertText("square", Chars());
    auto back = test::ReadRtfDoc(WriteRtf(squares));
    // ASSERT rather than EXPECT, since the next lines dereference the list.
    ASSERT_TRUE(back->begin().textList());
    EXPECT_EQ(back->begin().textList()->format().style(), QTextListFormat::ListDisc);

    // Taken out of its list by the editor (Backspace at its start), an item
    // keeps its place by indent steps: they are written as its left indent.
    QTextList* list = back->begin().textList();
    list->remove(back->begin());
    ASSERT_EQ(back->begin().blockFormat().indent(), 1);
    auto out = test::ReadRtfDoc(WriteRtf(*back));
    EXPECT_FALSE(out->begin().textList());
    // One indent step equals one indentWidth(), so the place on the page is kept though the step
    // count becomes a margin.
    EXPECT_DOUBLE_EQ(out->begin().blockFormat().leftMargin(), out->indentWidth());
}

TEST(RtfWriter, WritesListsInBothFormsWithTheNumberAsText) {
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText("a", Chars());
    QTextList* list = Item(c, "one", QTextListFormat::ListDecimal);
    QTextCharFormat bold = Chars();
    bold.setFontWeight(QFont::Bold);
    c.insertBlock();
    list->add(c.block());
    c.insertText("two", bold);
    Item(c, "dot", QTextListFormat::ListDisc, 2);
    Para(c, "c", Qt::AlignHCenter);
    // The indent of a level is 600 twips, Qt's default step of 40 pixels at 15 twips each, so the
    // second level has \li1200. Levels count from 0 in \ilvl: "dot" at indent 2 is \ilvl1, and its
    // list declares both levels. "two" repeats neither \pard nor the {\pn} group because its
    // paragraph format equals that of "one"; just its number text is new. Leaving the list for "c"
    // takes a \pard to clear numbering and indents.
    EXPECT_EQ(WriteRtf(doc).toStdString(),
              "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl{\\f0\\fnil\\fcharset204 DejaVu Sans Mono;}}\r\n"
              "{\\*\\listtable\r\n"
              "{\\list\\listtemplateid1{\\listlevel\\levelnfc0\\leveljc0\\levelfollow0\\levelstartat1{\\leveltext\\'02\\'00.;}"
              "{\\levelnumbers\\'01;}\\fi-360\\li600}\\listid1}\r\n"
              "{\\list\\listtemplateid2{\\listlevel\\levelnfc23\\leveljc0\\levelfollow0\\levelstartat1{\\leveltext\\'01\\u8226 ?;}"
              "{\\levelnumbers;}\\fi-360\\li600}{\\listlevel\\levelnfc23\\leveljc0\\levelfollow0\\levelstartat1"
              "{\\leveltext\\'01\\u8226 ?;}{\\levelnumbers;}\\fi-360\\li1200}\\listid2}}\r\n"
              "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}"
              "{\\listoverride\\listid2\\listoverridecount0\\ls2}}\r\n"
              "\\viewkind4\\uc1\\pard\\f0\\fs16 a\\par\r\n"
              // Word 6 numbering before the list, which readers of both take.
              "\\pard{\\*\\pn\\pnlvlbody\\pndec\\pnindent0\\pnstart1{\\pntxta.}}\\ls1\\ilvl0\\li600\\fi-360"
              "{\\pntext 1.\\tab}one\\par\r\n"
              // The number in the format of the item's first text.
              "\\b{\\pntext 2.\\tab}two\\par\r\n"
              "\\pard{\\*\\pn\\pnlvl2\\pnindent0{\\pntxtb \\'95}}\\ls2\\ilvl1\\li1200\\fi-360\\b0{\\pntext \\'95\\tab}dot\\par\r\n"
              "\\pard\\qc c\\par\r\n"
              "}\r\n");
}

TEST(TextExport, PlainTextAndHtml) {
    auto doc = RichDocument();
    // Pictures leave no trace in plain text, so "picture:" stands alone. Cells are separated by
    // tabs, and the paragraphs of one cell by a space, which keeps each table row on one line.
    EXPECT_EQ(ToPlainText(*doc), QString::fromUtf8("Заголовок bold\n"
                                                   "italic under strike цвет é€ 😀 {\\}\t2\n"
                                                   "right\njust\npicture:\nbefore table\n"
                                                   "h1\tone two\n"
                                                   "ячейка\tx\n"
                                                   "after table\n"));
    const QString html = ToHtml(*doc);
    // Images are embedded as data URLs, so the HTML needs no files beside it, and each keeps its
    // own format.
    EXPECT_TRUE(html.contains("src=\"data:image/png;base64,iVBORw0KGgo")) << html.toStdString();
    EXPECT_TRUE(html.contains("src=\"data:image/jpeg;base64,/9j/"));
    EXPECT_TRUE(html.contains(QString::fromUtf8("ячейка")));
    QTextDocument empty;
    // An empty document still has one block, yet it must export as nothing rather than as a lone
    // newline.
    EXPECT_EQ(ToPlainText(empty), "");
}

}  // namespace
}  // namespace korvel
