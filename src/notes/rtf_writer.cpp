/*
 * Serialises a QTextDocument to RTF bytes. The body is written first, by walking the frames,
 * tables and paragraphs in document order; on the way fonts, colours and lists get their numbers
 * the first time they are met. Only then are the header tables built from what was collected and
 * put in front of the body. The paragraph and character formats last written are remembered, so
 * that just the changes go out, and a flag records whether the body ends in a control word that
 * following text must be separated from. A Writer serves one document once.
 */
#include "notes/rtf_writer.h"

#include <QBuffer>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <cmath>
#include <vector>

#include "notes/rich_text_walk.h"
#include "platform/code_page.h"

namespace korvel {

namespace {

// Character format in RTF's terms. The -1 for font and size equals no real value, so the first
// text written states both; the other fields start at RTF's own defaults and go out only once they
// differ.
struct CharState {
    int font = -1;
    int halfPoints = -1;
    int fg = 0;
    int bg = 0;
    int underline = 0;  // QTextCharFormat::UnderlineStyle
    bool bold = false;
    bool italic = false;
    bool strike = false;
    // 0 is the baseline, 1 subscript, 2 superscript, the same numbers the reader uses.
    int valign = 0;
    bool operator==(const CharState&) const = default;
};

// Paragraph format with lengths in twips. A positive sl without slmult is a least line height, a
// negative one an exact height. writeTable fills this struct by position, so the order of the
// fields matters.
struct ParaState {
    int align = 0;
    int li = 0, ri = 0, fi = 0, sb = 0, sa = 0, sl = 0;
    bool slmult = false;
    bool intbl = false;
    int ls = 0;  // the list (\ls), 0 for none
    int level = 0;
    // Shared by the items of a run, so it does not make neighbouring items differ when states are
    // compared.
    int pnStart = 0;  // the first number of this run of items
    bool operator==(const ParaState&) const = default;
};

// A twip is 1/1440 inch and a pixel 1/96 inch, hence 15: 40 pixels become 600 twips. The reader
// divides by the same number.
int toTwips(double pixels) { return static_cast<int>(std::lround(pixels * 15.0)); }

// Word's nine levels; the number hangs this far left of the item's text.
constexpr int kListLevels = 9;
constexpr int kListHang = 360;

bool numbered(QTextListFormat::Style style) {
    switch (style) {
        case QTextListFormat::ListDecimal:
        case QTextListFormat::ListLowerAlpha:
        case QTextListFormat::ListUpperAlpha:
        case QTextListFormat::ListLowerRoman:
        case QTextListFormat::ListUpperRoman: return true;
        default: return false;
    }
}

// A list's number format: \levelnfc and the Word 6 word for it.
struct ListStyleWords {
    int nfc;
    const char* pn;  // empty for a bullet
};

ListStyleWords listStyleWords(QTextListFormat::Style style) {
    switch (style) {
        case QTextListFormat::ListDecimal: return {0, "\\pndec"};
        case QTextListFormat::ListUpperRoman: return {1, "\\pnucrm"};
        case QTextListFormat::ListLowerRoman: return {2, "\\pnlcrm"};
        case QTextListFormat::ListUpperAlpha: return {3, "\\pnucltr"};
        case QTextListFormat::ListLowerAlpha: return {4, "\\pnlcltr"};
        // Disc, circle, square and any other style share the bullet code, which writeListTables
        // tests for.
        default: return {23, ""};
    }
}

class Writer {
public:
    explicit Writer(const QTextDocument& document) : doc_(document), page_(CodePage::ansi()) {
        const QFont font = document.defaultFont();
        defaultFamily_ = font.families().value(0, font.family());
        if (defaultFamily_.isEmpty()) defaultFamily_ = QStringLiteral("Tahoma");
        double points = font.pointSizeF();
        // A font sized in pixels has no point size. At 96 dpi a pixel is 0.75 point, so 16 pixels
        // give 12 points, or 24 half-points, which is also the fallback when neither size is
        // known.
        if (points <= 0 && font.pixelSize() > 0) points = font.pixelSize() * 0.75;
        defaultHalfPoints_ = points > 0 ? static_cast<int>(std::lround(points * 2)) : 24;
        // An estimate that saves regrowth; the body may become longer.
        body_.reserve(document.characterCount() * 2 + 256);
    }

    QByteArray write() {
        body_ += "\\viewkind4\\uc1";
        writeFrame(doc_.rootFrame());
        // A document without any text registers no font, yet the header names font 0 as the
        // default, so one entry is supplied.
        if (fontNames_.isEmpty()) fontIndex(defaultFamily_);

        QByteArray out;
        out.reserve(body_.size() + 512);
        out += "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl";
        for (int i = 0; i < fontNames_.size(); ++i) {
            out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset204 ";
            appendEscaped(out, fontNames_[i]);
            out += ";}";
        }
        out += "}\r\n";
        if (!colours_.isEmpty()) {
            // The lone semicolon is entry 0, the automatic colour. Real colours therefore start at
            // 1, as colourIndex numbers them, and \cf0 returns to automatic.
            out += "{\\colortbl ;";
            for (QRgb rgb : colours_) {
                out += "\\red" + QByteArray::number(qRed(rgb)) + "\\green" + QByteArray::number(qGreen(rgb)) +
                       "\\blue" + QByteArray::number(qBlue(rgb)) + ';';
            }
            out += "}\r\n";
        }
        // The list tables must precede the body, whose \ls words refer to them.
        writeListTables(out);
        out += body_;
        out += "}\r\n";
        return out;
    }

private:
    // Walks a frame's children in order and calls itself for nested frames. A frame that is not a
    // table leaves no trace of its own; its paragraphs join the surrounding text.
    void writeFrame(QTextFrame* frame) {
        const bool root = frame == doc_.rootFrame();
        for (auto it = frame->begin(); !it.atEnd(); ++it) {
            if (QTextFrame* child = it.currentFrame()) {
                if (auto* table = qobject_cast<QTextTable*>(child)) {
                    writeTable(table);
                } else {
                    writeFrame(child);
                }
                continue;
            }
            // The document keeps an empty block before a table that opens it and
            // after one that ends it; the reader makes them again, so they are not
            // paragraphs of the note.
            const QTextBlock block = it.currentBlock();
            // The length of a block includes its separator, so 1 means empty. An empty block
            // between two tables passes both tests below and is written, since it is neither first
            // nor last.
            if (root && block.length() <= 1) {
                auto next = it;
                ++next;
                if (it == frame->begin() && !next.atEnd() && qobject_cast<QTextTable*>(next.currentFrame())) continue;
                if (next.atEnd() && it != frame->begin()) {
                    auto previous = it;
                    --previous;
                    if (qobject_cast<QTextTable*>(previous.currentFrame())) continue;
                }
            }
            writeParagraph(block, false, "\\par\r\n");
        }
    }

    void writeTable(QTextTable* table) {
        lastList_ = nullptr;  // a list goes on after a table with a run of its own
        const int rows = table->rows();
        const int columns = table->columns();
        const QList<QTextLength> constraints = table->format().columnWidthConstraints();
        std::vector<int> widths(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            // Columns without a usable width share 9000 twips: three columns get 3000 each.
            // Percentages are taken of the same 9000, so 50 percent is 4500.
            int twips = 9000 / std::max(columns, 1);
            if (c < constraints.size()) {
                const QTextLength& length = constraints[c];
                if (length.type() == QTextLength::FixedLength && length.rawValue() > 0)
                    twips = toTwips(length.rawValue());
                else if (length.type() == QTextLength::PercentageLength && length.rawValue() > 0)
                    twips = static_cast<int>(std::lround(9000 * length.rawValue() / 100.0));
            }
            // At least one twip, so that every right edge exceeds the one before; the reader
            // refuses a row whose edges do not grow.
            widths[static_cast<std::size_t>(c)] = std::max(twips, 1);
        }
        for (int r = 0; r < rows; ++r) {
            body_ += "\\trowd\\trgaph30";
            int right = 0;
            for (int c = 0; c < columns; ++c) {
                // \cellx takes the running right edge, \clwWidth the column's own width: widths
                // 1500 and 3000 give \cellx1500 and \cellx4500.
                right += widths[static_cast<std::size_t>(c)];
                body_ += "\\clftsWidth3\\clwWidth" + QByteArray::number(widths[static_cast<std::size_t>(c)]) +
                         "\\cellx" + QByteArray::number(right);
            }
            paraValid_ = false;  // every row starts its paragraphs afresh
            for (int c = 0; c < columns; ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                std::vector<QTextBlock> blocks;
                // A cell covered by a neighbour's span stays empty; nested tables are flattened.
                if (cell.row() == r && cell.column() == c) CollectBlocks(cell.begin(), cell.end(), blocks);
                // A cell without blocks still needs its \cell, or the cells after it would slide
                // one column to the left.
                if (blocks.empty()) {
                    // Set by position: all zero, no slmult, and the final true is intbl.
                    writeParaFormat(ParaState{0, 0, 0, 0, 0, 0, 0, false, true});
                    body_ += "\\cell";
                    needSpace_ = true;
                    continue;
                }
                // \cell itself ends the last paragraph of the cell; a \par before it would add an
                // empty one.
                for (std::size_t i = 0; i < blocks.size(); ++i)
                    writeParagraph(blocks[i], true, i + 1 == blocks.size() ? "\\cell" : "\\par\r\n");
            }
            body_ += "\\row\r\n";
            // The line end after \row already separates the word from what follows.
            needSpace_ = false;
        }
        paraValid_ = false;  // the paragraph after a table leaves it with \pard
    }

    // Not a pure conversion: it moves lastList_ on and may give a list its number. Call it once
    // per paragraph, in document order.
    ParaState paraState(const QTextBlock& block, bool intbl) {
        const QTextBlockFormat f = block.blockFormat();
        ParaState p;
        const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
        if (a & Qt::AlignJustify) p.align = 3;
        else if (a & Qt::AlignHCenter) p.align = 1;
        else if (a & Qt::AlignRight) p.align = 2;
        // A paragraph's indent steps (a list item taken out of its list
        // keeps them) are part of its left indent.
        p.li = toTwips(f.leftMargin() + f.indent() * doc_.indentWidth());
        p.ri = toTwips(f.rightMargin());
        p.fi = toTwips(f.textIndent());
        p.sb = toTwips(f.topMargin());
        p.sa = toTwips(f.bottomMargin());
        switch (f.lineHeightType()) {
            case QTextBlockFormat::ProportionalHeight:
                // 100 percent is ordinary spacing and stays at 0, so no \sl is written. 150
                // percent becomes 360 with slmult set, which the reader turns back into 150.
                if (f.lineHeight() > 0 && std::abs(f.lineHeight() - 100.0) > 0.01) {
                    p.sl = static_cast<int>(std::lround(f.lineHeight() * 240.0 / 100.0));
                    p.slmult = true;
                }
                break;
            case QTextBlockFormat::MinimumHeight: p.sl = toTwips(f.lineHeight()); break;
            // The minus sign is what marks the height as exact: 20 pixels become -300.
            case QTextBlockFormat::FixedHeight: p.sl = -toTwips(f.lineHeight()); break;
            default: break;
        }
        p.intbl = intbl;
        // Runs after the plain indents are set because a list item replaces both li and fi.
        if (QTextList* list = block.textList()) listState(block, *list, p);
        else lastList_ = nullptr;
        return p;
    }

    // A list item: its list's number, its level, and an indent that puts
    // the text where the list does, the number hanging before it.
    void listState(const QTextBlock& block, QTextList& list, ParaState& p) {
        auto found = listNumbers_.constFind(&list);
        if (found == listNumbers_.constEnd()) {
            listStyles_.append(list.format().style());
            // Indent 1 is level 0, and deeper lists stop at level 8. Only the level is clamped;
            // the left indent in listState still follows the real depth.
            listLevels_.append(std::clamp(list.format().indent() - 1, 0, kListLevels - 1));
            // Taken after the append, so the first list is number 1 and 0 stays free to mean no
            // list. Lookups in listStyles_ and listLevels_ subtract 1.
            found = listNumbers_.insert(&list, static_cast<int>(listStyles_.size()));
        }
        p.ls = *found;
        const int indent = list.format().indent();
        p.level = listLevels_[*found - 1];
        const QTextBlockFormat f = block.blockFormat();
        // With 40-pixel steps a first-level item without margin gets 600 twips. The lower bound
        // keeps li + fi from going negative, so the number does not hang out past the left edge.
        p.li = std::max(toTwips(f.leftMargin() + (f.indent() + indent) * doc_.indentWidth()), kListHang);
        p.fi = -kListHang;
        // Word 6 readers number a run of items from its \pnstart.
        if (lastList_ != &list) runStart_ = list.itemNumber(block) + 1;
        lastList_ = &list;
        // If items 1 and 2 are followed by a plain paragraph and then items 3 and 4, the last two
        // both carry 3. Being otherwise alike, they compare equal and the second needs no new
        // \pard.
        p.pnStart = runStart_;
    }

    void writeListTables(QByteArray& out) const {
        if (listStyles_.isEmpty()) return;
        out += "{\\*\\listtable";
        for (qsizetype n = 0; n < listStyles_.size(); ++n) {
            // The same number serves as \listid and as \ls, so the override table below maps each
            // list to itself.
            const QByteArray id = QByteArray::number(n + 1);
            const int nfc = listStyleWords(listStyles_[n]).nfc;
            out += "\r\n{\\list\\listtemplateid" + id;
            // A list of Qt's has one level: the levels up to it are enough.
            for (int level = 0; level <= listLevels_[n]; ++level) {
                out += "{\\listlevel\\levelnfc" + QByteArray::number(nfc) + "\\leveljc0\\levelfollow0\\levelstartat1";
                // The first escape in \leveltext is its length. For level 0 the text is \'02\'00.
                // meaning two characters: the placeholder for that level's number and a full stop.
                // \levelnumbers says that the placeholder stands at position 1. One digit after
                // \'0 is enough because levels end at 8.
                if (nfc == 23)
                    out += "{\\leveltext\\'01\\u8226 ?;}{\\levelnumbers;}";
                else
                    out += "{\\leveltext\\'02\\'0" + QByteArray::number(level) + ".;}{\\levelnumbers\\'01;}";
                // The indent of a list without extra margins: level 1 with 40-pixel steps gives
                // \li1200. The paragraphs state their own \li as well.
                out += "\\fi-" + QByteArray::number(kListHang) + "\\li" +
                       QByteArray::number(toTwips((level + 1) * doc_.indentWidth())) + "}";
            }
            out += "\\listid" + id + "}";
        }
        out += "}\r\n{\\*\\listoverridetable";
        for (qsizetype n = 0; n < listStyles_.size(); ++n) {
            const QByteArray id = QByteArray::number(n + 1);
            out += "{\\listoverride\\listid" + id + "\\listoverridecount0\\ls" + id + "}";
        }
        out += "}\r\n";
    }

    void writeParaFormat(const ParaState& p) {
        // RTF carries paragraph format over \par, so an equal state needs no words. needSpace_ is
        // then left as the previous output set it.
        if (paraValid_ && p == para_) return;
        // \pard resets every paragraph property, which is why the code below may leave out left
        // alignment and zero values.
        body_ += "\\pard";
        if (p.intbl) body_ += "\\intbl";
        if (p.ls > 0) {
            // The Word 6 numbering first, for readers that know no other;
            // the list after it, which readers that know both take.
            const QTextListFormat::Style style = listStyles_[p.ls - 1];
            body_ += "{\\*\\pn";
            // A simple list at the first level, an outline level below it.
            if (p.level > 0) body_ += "\\pnlvl" + QByteArray::number(p.level + 1);
            else body_ += numbered(style) ? "\\pnlvlbody" : "\\pnlvlblt";
            body_ += listStyleWords(style).pn;
            body_ += "\\pnindent0";
            if (numbered(style)) {
                // The two closing braces end \pntxta and then the \pn group opened above; the
                // bullet branch closes its pair the same way.
                body_ += "\\pnstart" + QByteArray::number(p.pnStart) + "{\\pntxta.}}";
            } else {
                body_ += "{\\pntxtb ";
                appendEscaped(body_, u"\u2022");
                body_ += "}}";
            }
            body_ += "\\ls" + QByteArray::number(p.ls) + "\\ilvl" + QByteArray::number(p.level);
        }
        static const char* const kAlign[] = {"", "\\qc", "\\qr", "\\qj"};
        body_ += kAlign[p.align];
        // Zero is what \pard has just set, so it is skipped.
        auto number = [this](const char* word, int value) {
            if (value == 0) return;
            body_ += word;
            body_ += QByteArray::number(value);
        };
        number("\\li", p.li);
        number("\\ri", p.ri);
        number("\\fi", p.fi);
        number("\\sb", p.sb);
        number("\\sa", p.sa);
        if (p.sl != 0) {
            number("\\sl", p.sl);
            body_ += p.slmult ? "\\slmult1" : "\\slmult0";
        }
        needSpace_ = true;
        para_ = p;
        paraValid_ = true;
    }

    // Writes one paragraph: its format, the list marker as text, the fragments, and then end, the
    // word that closes it (\par or \cell).
    void writeParagraph(const QTextBlock& block, bool intbl, const char* end) {
        writeParaFormat(paraState(block, intbl));
        if (block.textList()) {
            // The number as text, for readers without lists, in the format
            // of the item's first text.
            auto first = block.begin();
            if (!first.atEnd() && first.fragment().isValid()) writeCharFormat(first.fragment().charFormat());
            // The character format has to be written before this brace. Set inside the group it
            // would be undone by the closing brace while chr_ still recorded it, and the item's
            // text would lose it.
            body_ += "{\\pntext ";
            appendEscaped(body_, ListMarker(block));
            body_ += "\\tab}";
            needSpace_ = false;
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            const QTextCharFormat format = fragment.charFormat();
            writeCharFormat(format);
            if (format.isImageFormat()) {
                const QString text = fragment.text();
                // Adjacent images of equal format share a fragment, so one picture is written per
                // placeholder character, not per fragment.
                for (QChar c : text)
                    if (c == QChar::ObjectReplacementCharacter) writeImage(format.toImageFormat());
                continue;
            }
            writeText(fragment.text());
        }
        body_ += end;
        // \cell ends without a line break and leaves a word open; after \par the line break has
        // closed it.
        needSpace_ = !QByteArrayView(end).endsWith('\n');
    }

    // Translates a Qt format and, as a side effect, registers its font and colours, so the header
    // will list them. Family and size fall back to the document's defaults.
    CharState charState(const QTextCharFormat& f) {
        CharState s;
        QString family;
        const QStringList families = f.fontFamilies().toStringList();
        if (!families.isEmpty()) family = families.first();
        if (family.isEmpty()) family = defaultFamily_;
        s.font = fontIndex(family);
        s.halfPoints = defaultHalfPoints_;
        if (f.hasProperty(QTextFormat::FontPointSize) && f.fontPointSize() > 0)
            s.halfPoints = static_cast<int>(std::lround(f.fontPointSize() * 2));
        else if (f.hasProperty(QTextFormat::FontPixelSize) && f.intProperty(QTextFormat::FontPixelSize) > 0)
            s.halfPoints = static_cast<int>(std::lround(f.intProperty(QTextFormat::FontPixelSize) * 1.5));
        // Limits the size to between 1 and 1638 points.
        s.halfPoints = std::clamp(s.halfPoints, 2, 3276);
        // RTF's \b is on or off, so DemiBold and anything heavier count as bold.
        s.bold = f.hasProperty(QTextFormat::FontWeight) && f.fontWeight() >= QFont::DemiBold;
        s.italic = f.fontItalic();
        s.strike = f.fontStrikeOut();
        QTextCharFormat::UnderlineStyle u = f.underlineStyle();
        // A format may carry just the plain underline flag and no style; that counts as a single
        // line.
        if (u == QTextCharFormat::NoUnderline && f.fontUnderline()) u = QTextCharFormat::SingleUnderline;
        s.underline = u;
        // Without a brush the index stays 0, the automatic colour.
        if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
            s.fg = colourIndex(f.foreground().color());
        if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
            s.bg = colourIndex(f.background().color());
        if (f.verticalAlignment() == QTextCharFormat::AlignSubScript) s.valign = 1;
        if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript) s.valign = 2;
        return s;
    }

    // Every word leaves needSpace_ set, because text right behind it would be read as part of it:
    // \b followed by "old" would become the word \bold.
    void word(const char* name, int value) {
        body_ += name;
        body_ += QByteArray::number(value);
        needSpace_ = true;
    }
    void word(const char* name) {
        body_ += name;
        needSpace_ = true;
    }

    void writeCharFormat(const QTextCharFormat& format) {
        const CharState s = charState(format);
        // chr_ holds across paragraphs and table cells, since \pard leaves character format alone
        // and \plain is not written. Anything that changes character format elsewhere must keep
        // chr_ in step.
        if (s == chr_) return;
        if (s.fg != chr_.fg) word("\\cf", s.fg);
        if (s.bg != chr_.bg) word("\\highlight", s.bg);
        if (s.font != chr_.font) word("\\f", s.font);
        if (s.halfPoints != chr_.halfPoints) word("\\fs", s.halfPoints);
        if (s.bold != chr_.bold) word(s.bold ? "\\b" : "\\b0");
        if (s.italic != chr_.italic) word(s.italic ? "\\i" : "\\i0");
        if (s.strike != chr_.strike) word(s.strike ? "\\strike" : "\\strike0");
        if (s.underline != chr_.underline) {
            switch (s.underline) {
                case QTextCharFormat::NoUnderline: word("\\ulnone"); break;
                case QTextCharFormat::DotLine: word("\\uld"); break;
                case QTextCharFormat::DashUnderline: word("\\uldash"); break;
                case QTextCharFormat::WaveUnderline: word("\\ulwave"); break;
                default: word("\\ul"); break;
            }
        }
        // \nosupersub ends either position; going straight from one to the other needs just the
        // new word.
        if (s.valign != chr_.valign) word(s.valign == 1 ? "\\sub" : s.valign == 2 ? "\\super" : "\\nosupersub");
        chr_ = s;
    }

    int fontIndex(const QString& family) {
        auto it = fontIndex_.constFind(family);
        if (it != fontIndex_.constEnd()) return *it;
        // The position in fontNames_ is the number used in \f, so entries may be added but not
        // moved or removed.
        const int index = static_cast<int>(fontNames_.size());
        fontNames_.append(family);
        fontIndex_.insert(family, index);
        return index;
    }

    int colourIndex(const QColor& colour) {
        // Drops the alpha byte, so colours differing only in transparency share one entry.
        const QRgb rgb = colour.rgb() & 0xFFFFFF;
        auto it = colourIndex_.constFind(rgb);
        if (it != colourIndex_.constEnd()) return *it;
        colours_.append(rgb);
        const int index = static_cast<int>(colours_.size());  // entry 0 is "auto"
        colourIndex_.insert(rgb, index);
        return index;
    }

    // Text of the document: Windows-1251 letters as \'hh, the rest as \uN?.
    void appendEscaped(QByteArray& out, QStringView text) {
        static const char kHex[] = "0123456789abcdef";
        for (QChar qc : text) {
            const char16_t c = qc.unicode();
            // Braces and backslashes get a backslash; control characters other than tab are
            // dropped. \tab brings its own space, so a letter after it cannot join the word.
            if (c < 0x80) {
                if (c == '\\' || c == '{' || c == '}') {
                    out += '\\';
                    out += static_cast<char>(c);
                } else if (c >= 0x20) {
                    out += static_cast<char>(c);
                } else if (c == '\t') {
                    out += "\\tab ";
                }
                continue;
            }
            switch (c) {
                case 0x2028: out += "\\line "; continue;
                case 0x00A0: out += "\\~"; continue;
                case 0x00AD: out += "\\-"; continue;
                case 0x2011: out += "\\_"; continue;
                case 0x2029: out += "\\par "; continue;
                // The placeholder of an embedded object has no text form; pictures go out through
                // writeImage.
                case QChar::ObjectReplacementCharacter: continue;
                default: break;
            }
            unsigned char byte;
            if (page_.hasExactByte(c, &byte) && byte >= 0x80) {
                out += "\\'";
                out += kHex[byte >> 4];
                out += kHex[byte & 15];
            } else {
                out += "\\u";
                out += QByteArray::number(static_cast<int>(static_cast<int16_t>(c)));
                out += '?';
            }
        }
    }

    void writeText(const QString& text) {
        if (text.isEmpty()) return;
        // A reader swallows one space after a control word, so this one does not show. Adding it
        // when no word is open would put a real space into the text.
        if (needSpace_) {
            body_ += ' ';
            needSpace_ = false;
        }
        appendEscaped(body_, text);
        // A word written for a special character may need its delimiter kept.
        needSpace_ = false;
    }

    // PNG and JPEG bytes are written unchanged, so saving does not degrade them. Any other
    // resource is decoded and stored as PNG, and one that cannot be decoded is left out.
    void writeImage(const QTextImageFormat& format) {
        const QVariant resource = doc_.resource(QTextDocument::ImageResource, QUrl(format.name()));
        QByteArray data;
        bool jpeg = false;
        QSize size;
        if (resource.userType() == QMetaType::QByteArray) {
            data = resource.toByteArray();
            jpeg = data.startsWith("\xFF\xD8\xFF");
            // Cleared data sends other formats to the decoding branch below.
            if (!jpeg && !data.startsWith("\x89PNG\r\n\x1a\n")) data.clear();
            if (!data.isEmpty()) {
                QBuffer buffer(&data);
                buffer.open(QIODevice::ReadOnly);
                size = QImageReader(&buffer).size();
            }
        }
        if (data.isEmpty()) {
            QImage image;
            if (resource.userType() == QMetaType::QImage) image = resource.value<QImage>();
            else if (resource.userType() == QMetaType::QPixmap) image = resource.value<QPixmap>().toImage();
            else if (resource.userType() == QMetaType::QByteArray) image.loadFromData(resource.toByteArray());
            if (image.isNull()) return;  // nothing we can write as a picture
            QBuffer buffer(&data);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            jpeg = false;
            size = image.size();
        }
        const int w = size.isValid() ? size.width() : 0;
        const int h = size.isValid() ? size.height() : 0;
        // \picw and \pich hold the picture's own pixels, the goal words the displayed size in
        // twips. A 400-pixel picture shown at 200 gets \picw400 and \picwgoal3000; without a set
        // width the own size is used.
        const double shownW = format.width() > 0 ? format.width() : w;
        const double shownH = format.height() > 0 ? format.height() : h;
        body_ += jpeg ? "{\\pict\\jpegblip" : "{\\pict\\pngblip";
        body_ += "\\picw" + QByteArray::number(w) + "\\pich" + QByteArray::number(h);
        body_ += "\\picwgoal" + QByteArray::number(toTwips(shownW)) + "\\pichgoal" +
                 QByteArray::number(toTwips(shownH)) + "\r\n";
        const QByteArray hex = data.toHex();
        // 128 digits, or 64 bytes, per line; RTF ignores the line breaks.
        for (qsizetype i = 0; i < hex.size(); i += 128) {
            body_.append(hex.constData() + i, std::min<qsizetype>(128, hex.size() - i));
            body_ += "\r\n";
        }
        body_ += '}';
        needSpace_ = false;
    }

    const QTextDocument& doc_;
    const CodePage& page_;
    QString defaultFamily_;
    int defaultHalfPoints_ = 24;
    QByteArray body_;
    // True when body_ ends in a control word that still lacks its delimiter.
    bool needSpace_ = false;
    CharState chr_;
    ParaState para_;
    // False forces the next paragraph to write its format in full, whatever para_ holds.
    bool paraValid_ = false;
    QStringList fontNames_;
    QHash<QString, int> fontIndex_;
    QList<QRgb> colours_;
    QHash<QRgb, int> colourIndex_;
    // The lists in the order they first appear: \ls 1, 2, ...
    QHash<const QTextList*, int> listNumbers_;
    // Parallel to listLevels_; both are indexed by the \ls number minus 1.
    QList<QTextListFormat::Style> listStyles_;
    QList<int> listLevels_;
    // Only compared, not dereferenced. A paragraph outside any list and the start of a table reset
    // it, which begins a new run.
    const QTextList* lastList_ = nullptr;  // the list of the paragraph written last
    int runStart_ = 1;
};

}  // namespace

QByteArray WriteRtf(const QTextDocument& document) { return Writer(document).write(); }

QString ListMarker(const QTextBlock& block) {
    QTextList* list = block.textList();
    // Null for a block outside any list; writeParagraph checks for a list before it asks.
    if (!list) return QString();
    // Qt numbers the numbered styles only; a bullet is a bullet.
    if (numbered(list->format().style())) return list->itemText(block);
    return QStringLiteral("\u2022");
}

}  // namespace korvel
