/*
 * Fills a QTextDocument from the bytes of a note, as RTF when they look like it and as plain text
 * otherwise. For RTF the document is emptied first, then the parser pushes paragraphs and tables
 * into a builder, which appends them in order at its own cursor. Top-level paragraphs and the
 * paragraphs of table cells share one routine; a flag tells it whether the block under the cursor
 * is still empty and may be taken, or a new one must be inserted. Lengths arrive in twips and are
 * divided by 15 to give pixels.
 */
#include "notes/rtf_reader.h"

#include <QBuffer>
#include <QColor>
#include <QImageReader>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <map>
#include <tuple>

#include "notes/note_plain_text.h"
#include "notes/rtf_parser.h"

namespace korvel {

namespace {

using rtf::CharState;
using rtf::Para;
using rtf::ParaState;
using rtf::Row;
using rtf::Run;
using rtf::Tables;

QTextCharFormat::UnderlineStyle underlineStyle(rtf::Underline underline) {
    switch (underline) {
        case rtf::Underline::None: return QTextCharFormat::NoUnderline;
        case rtf::Underline::Single: return QTextCharFormat::SingleUnderline;
        case rtf::Underline::Dotted: return QTextCharFormat::DotLine;
        case rtf::Underline::Dash: return QTextCharFormat::DashUnderline;
        case rtf::Underline::Wave: return QTextCharFormat::WaveUnderline;
    }
    // Reached only by a value outside the enumerators above, which then shows no line.
    return QTextCharFormat::NoUnderline;
}

QTextListFormat::Style listStyle(rtf::ListKind kind) {
    switch (kind) {
        case rtf::ListKind::Decimal: return QTextListFormat::ListDecimal;
        case rtf::ListKind::LowerAlpha: return QTextListFormat::ListLowerAlpha;
        case rtf::ListKind::UpperAlpha: return QTextListFormat::ListUpperAlpha;
        case rtf::ListKind::LowerRoman: return QTextListFormat::ListLowerRoman;
        case rtf::ListKind::UpperRoman: return QTextListFormat::ListUpperRoman;
        // Bullets and any kind not named above become a disc.
        default: return QTextListFormat::ListDisc;
    }
}

// Builds the document from what the parser reads, block by block.
class DocumentBuilder : public rtf::Sink {
public:
    // The cursor starts at the top of the document, and the first block counts as free, so the
    // document has to be empty when the builder is made.
    explicit DocumentBuilder(QTextDocument* document) : doc_(document), cursor_(document) {}

    // Body paragraphs use the member cursor and flag; table cells bring a cursor and a flag of
    // their own, so filling them leaves these two alone.
    void paragraph(const Para& para, const Tables& tables) override { emitParagraph(para, tables, cursor_, firstBlockFree_); }

    void table(const std::vector<Row>& rows, std::size_t columnCount, const Tables& tables) override {
        const int rowCount = static_cast<int>(rows.size());
        const int columns = static_cast<int>(columnCount);
        QTextTableFormat format;
        format.setBorder(1);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        format.setCellSpacing(0);
        format.setCellPadding(2);
        // Column widths from the first row that gives them all.
        for (const Row& row : rows) {
            // The entries of cellx are the right edges of the cells, measured from the left of the
            // row, so a usable row needs exactly one per column.
            if (row.cellx.size() != static_cast<std::size_t>(columns)) continue;
            QList<QTextLength> widths;
            int left = 0;
            bool sane = true;
            for (int x : row.cellx) {
                // Edges must strictly grow. Edges 1500 and 4500 give widths of 100 and 200 pixels;
                // 1500 followed by 1500 would give a width of zero, so the whole set is refused
                // and Qt lays out the columns itself.
                if (x <= left) sane = false;
                widths.append(QTextLength(QTextLength::FixedLength, (x - left) / 15.0));
                left = x;
            }
            if (sane) format.setColumnWidthConstraints(widths);
            break;
        }
        // With no rows or no columns, neither loop below gets as far as using grid.
        QTextTable* grid = cursor_.insertTable(rowCount, columns, format);
        for (int r = 0; r < rowCount; ++r) {
            const Row& row = rows[static_cast<std::size_t>(r)];
            // A row shorter than the table leaves its last cells empty; cells past the last column
            // are dropped.
            for (int c = 0; c < static_cast<int>(row.cells.size()) && c < columns; ++c) {
                QTextCursor cellCursor = grid->cellAt(r, c).firstCursorPosition();
                // A new cell already holds one empty block. Its first paragraph takes that block,
                // otherwise each cell would open with a blank line.
                bool free = true;
                for (const Para& para : row.cells[static_cast<std::size_t>(c)].paras)
                    emitParagraph(para, tables, cellCursor, free);
            }
        }
        // insertTable leaves the cursor inside the first cell. Without this move the following
        // paragraph would land in the table; the block at the end is empty, so it is marked free
        // again.
        cursor_.movePosition(QTextCursor::End);
        firstBlockFree_ = true;
    }

    bool wantsPictures() const override { return true; }

    // Only pictures that Qt can actually read become images.
    bool acceptsPicture(const rtf::Picture& picture) override {
        QBuffer buffer;
        buffer.setData(picture.data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader probe(&buffer, picture.kind == rtf::PictureKind::Png ? "png" : "jpeg");
        // Asks for the format and the size without decoding the pixels.
        return probe.canRead() && probe.size().isValid();
    }

private:
    QTextBlockFormat blockFormat(const Para& para) const {
        const ParaState& p = para.para;
        QTextBlockFormat f;
        static const Qt::Alignment kAlign[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify};
        // p.align indexes the table above and must lie between 0 and 3. Left, like the zero values
        // below, is simply not set, so the block keeps Qt's default.
        if (p.align != 0) f.setAlignment(kAlign[p.align]);
        // Twips to the document's pixels at 96 dpi.
        if (para.list.kind != rtf::ListKind::None) {
            // A list item's \li holds the list's own indent, which the list
            // gives again; its negative \fi is where the number hangs.
            const double margin = p.li / 15.0 - (para.list.level + 1) * doc_->indentWidth();
            // With an indent width of 40 pixels, a first-level item with \li 1200 stands at 80
            // pixels; the list supplies 40, so 40 remain as margin. The half pixel absorbs
            // rounding, and an item left of its list's indent gets no margin.
            if (margin > 0.5) f.setLeftMargin(margin);
            if (p.fi > 0) f.setTextIndent(p.fi / 15.0);
        } else {
            if (p.li) f.setLeftMargin(p.li / 15.0);
            if (p.fi) f.setTextIndent(p.fi / 15.0);
        }
        if (p.ri) f.setRightMargin(p.ri / 15.0);
        if (p.sb) f.setTopMargin(p.sb / 15.0);
        if (p.sa) f.setBottomMargin(p.sa / 15.0);
        // With slmult the value counts in 240ths of a line, so 360 becomes 150 percent. Without it
        // a positive value is a least height and a negative one an exact height: -300 is fixed at
        // 20 pixels.
        if (p.sl != 0) {
            if (p.slmult && p.sl > 0)
                f.setLineHeight(p.sl * 100.0 / 240.0, QTextBlockFormat::ProportionalHeight);
            else if (p.sl > 0)
                f.setLineHeight(p.sl / 15.0, QTextBlockFormat::MinimumHeight);
            else
                f.setLineHeight(-p.sl / 15.0, QTextBlockFormat::FixedHeight);
        }
        return f;
    }

    static bool colourAt(const Tables& tables, int index, QColor* colour) {
        // Index 0 stands for the automatic colour, so it is refused like an index past the table.
        // On false the output is untouched and the caller sets no brush.
        if (index <= 0 || static_cast<std::size_t>(index) >= tables.colours.size()) return false;
        const rtf::Colour& entry = tables.colours[static_cast<std::size_t>(index)];
        if (!entry.valid) return false;
        *colour = QColor(entry.red, entry.green, entry.blue);
        return true;
    }

    // Runs in a row mostly share their format; the last one is kept.
    const QTextCharFormat& charFormat(const CharState& c, const Tables& tables) {
        // Only the CharState is compared, so font and colour numbers must keep their meaning from
        // call to call. The reference returned points at the cache, and the next call with another
        // state overwrites it; use it at once.
        if (formatCacheValid_ && c == formatCacheKey_) return formatCache_;
        QTextCharFormat f;
        auto font = tables.fonts.constFind(c.font);
        if (font != tables.fonts.constEnd() && !font->name.isEmpty()) f.setFontFamilies(QStringList{font->name});
        f.setFontPointSize(c.halfPoints / 2.0);
        if (c.bold) f.setFontWeight(QFont::Bold);
        if (c.italic) f.setFontItalic(true);
        if (c.underline != rtf::Underline::None) f.setUnderlineStyle(underlineStyle(c.underline));
        if (c.strike) f.setFontStrikeOut(true);
        QColor colour;
        if (colourAt(tables, c.fg, &colour)) f.setForeground(colour);
        if (colourAt(tables, c.bg, &colour)) f.setBackground(colour);
        if (c.valign == 1) f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
        if (c.valign == 2) f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        formatCache_ = f;
        formatCacheKey_ = c;
        formatCacheValid_ = true;
        return formatCache_;
    }

    void insertRuns(const std::vector<Run>& runs, const Tables& tables, QTextCursor& cursor) {
        for (const Run& run : runs) {
            // A negative image index marks a text run; otherwise it is a position in
            // tables.pictures.
            if (run.image < 0) {
                cursor.insertText(run.text, charFormat(run.chr, tables));
                continue;
            }
            const rtf::Picture& picture = tables.pictures[static_cast<std::size_t>(run.image)];
            // The counter gives each image run its own resource name, starting at rtf-image:1, so
            // no picture replaces another. The encoded bytes are stored as they came.
            const QString name = QStringLiteral("rtf-image:%1").arg(++imageCounter_);
            doc_->addResource(QTextDocument::ImageResource, QUrl(name), picture.data);
            QTextImageFormat image;
            // The run's format goes in first, and the name and size are added on top. A width or
            // height of 0 is left unset, so the picture's own size applies.
            image.merge(charFormat(run.chr, tables));
            image.setName(name);
            if (picture.width > 0) image.setWidth(picture.width);
            if (picture.height > 0) image.setHeight(picture.height);
            cursor.insertImage(image);
        }
    }

    // The cursor's block is used for the first paragraph when it is still free
    // (a new document, the empty block after a table or in a new cell).
    void emitParagraph(const Para& para, const Tables& tables, QTextCursor& cursor, bool& blockFree) {
        const QTextBlockFormat format = blockFormat(para);
        if (blockFree) {
            cursor.setBlockFormat(format);
            blockFree = false;
        } else {
            cursor.insertBlock(format);
        }
        // Joining the list must follow the block format: Qt records list membership in that
        // format, and setting it afterwards would take the block out of the list again.
        if (para.list.kind != rtf::ListKind::None) addToList(para.list, cursor);
        if (!para.runs.empty()) cursor.setBlockCharFormat(charFormat(para.runs.front().chr, tables));
        insertRuns(para.runs, tables, cursor);
    }

    // Items of one list (id and level) join the list its first item made.
    void addToList(const rtf::ListRef& ref, QTextCursor& cursor) {
        // The kind is part of the key, so a change of numbering style under the same id and level
        // starts a new list.
        const auto key = std::make_tuple(ref.id, ref.level, static_cast<int>(ref.kind));
        auto it = lists_.find(key);
        // The QPointer turns null if the document has deleted the list; a new one is then made
        // under the same key.
        if (it != lists_.end() && it->second) {
            it->second->add(cursor.block());
            return;
        }
        QTextListFormat format;
        format.setStyle(listStyle(ref.kind));
        // Level 0 becomes indent 1. blockFormat subtracts the same level + 1 steps from the
        // margin, so the two must change together.
        format.setIndent(ref.level + 1);
        lists_[key] = cursor.createList(format);
    }

    QTextDocument* doc_;
    QTextCursor cursor_;
    std::map<std::tuple<int, int, int>, QPointer<QTextList>> lists_;
    // True while the block at cursor_ is empty and not yet given to a paragraph.
    bool firstBlockFree_ = true;
    QTextCharFormat formatCache_;
    CharState formatCacheKey_;
    bool formatCacheValid_ = false;
    int imageCounter_ = 0;
};

}  // namespace

void ReadRtf(const QByteArray& bytes, QTextDocument* document) {
    // Like setHtml: loading is not an edit the user could undo, and one edit
    // block spares the layout a change signal for every run.
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    document->clear();
    {
        // This cursor makes no edits; it only holds the edit block open around those of the
        // builder. The block has to be closed before undo is switched back on.
        QTextCursor block(document);
        block.beginEditBlock();
        DocumentBuilder builder(document);
        rtf::Parse(bytes, builder);
        block.endEditBlock();
    }
    document->setUndoRedoEnabled(undo);
}

void ReadNoteText(const QByteArray& bytes, QTextDocument* document) {
    if (LooksLikeRtf(bytes)) {
        ReadRtf(bytes, document);
        return;
    }
    document->clear();
    document->setPlainText(PlainNoteText(bytes));
}

}  // namespace korvel
