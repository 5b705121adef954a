/*
 * Turns a note's document into plain text or into an HTML page that needs no other file.
 * ToPlainText() walks the root frame, writing tables row by row and other content block by block
 * through blockText(). ToHtml() works on a clone: it changes the text colour with
 * UsePaperColours(), embeds the pictures, and then edits the string Qt produced. The order matters
 * there, since colours and pictures have to be in the clone before toHtml() is called.
 * UsePaperColours() changes the document it is given, so a caller that wants to keep the original
 * passes a copy.
 */
#include "notes/text_export.h"

#include <QBuffer>
#include <QImage>
#include <QPixmap>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QUrl>

#include <algorithm>

#include <memory>
#include <utility>
#include <vector>

#include "notes/rich_text_walk.h"
#include "notes/rtf_writer.h"

namespace korvel {

namespace {

QString blockText(const QTextBlock& block) {
    QString text = block.text();
    // A list item shows its number or bullet, indented by its level.
    if (QTextList* list = block.textList())
        text.prepend(QString(4 * std::max(list->format().indent() - 1, 0), QLatin1Char(' ')) + ListMarker(block) +
                     QLatin1Char(' '));
    // Qt keeps this character in the text wherever a picture stands.
    text.remove(QChar::ObjectReplacementCharacter);
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

}  // namespace

QString ToPlainText(const QTextDocument& document) {
    QString out;
    QTextFrame* root = document.rootFrame();
    bool afterTable = false;
    for (auto it = root->begin(); !it.atEnd(); ++it) {
        if (auto* table = qobject_cast<QTextTable*>(it.currentFrame())) {
            for (int r = 0; r < table->rows(); ++r) {
                for (int c = 0; c < table->columns(); ++c) {
                    if (c > 0) out += QLatin1Char('\t');
                    const QTextTableCell cell = table->cellAt(r, c);
                    // cellAt() returns the same merged cell for each position it covers, so its
                    // text is written at the top left one only. The tab is already out by then,
                    // which keeps the columns in line: a cell A across two columns, followed by B,
                    // gives "A", two tabs, "B".
                    if (cell.row() != r || cell.column() != c) continue;
                    std::vector<QTextBlock> blocks;
                    CollectBlocks(cell.begin(), cell.end(), blocks);
                    // One line per row: the paragraphs of a cell are joined by spaces.
                    for (std::size_t i = 0; i < blocks.size(); ++i) {
                        if (i > 0) out += QLatin1Char(' ');
                        QString text = blockText(blocks[i]);
                        // A line break or tab inside a cell would read as the end of a row or
                        // cell.
                        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
                        text.replace(QLatin1Char('\t'), QLatin1Char(' '));
                        out += text;
                    }
                }
                out += QLatin1Char('\n');
            }
            afterTable = true;
            continue;
        }
        std::vector<QTextBlock> blocks;
        // The range from it to next is a single step of the root frame: one block, or one frame
        // that is not a table.
        auto next = it;
        ++next;
        // Likewise the empty block the document keeps before a table that opens it.
        if (it == root->begin() && !it.currentFrame() && it.currentBlock().length() <= 1 && !next.atEnd() &&
            qobject_cast<QTextTable*>(next.currentFrame()))
            continue;
        CollectBlocks(it, next, blocks);
        for (const QTextBlock& block : blocks) {
            // The document always keeps a block after a table; at the very end it is no paragraph of the note.
            if (afterTable && block.length() <= 1 && !block.next().isValid()) continue;
            out += blockText(block);
            out += QLatin1Char('\n');
        }
        afterTable = false;
    }
    // An empty document still has one block, which has just given "\n". A note holding nothing but
    // a picture gives the same text but is not empty, so it keeps its line.
    if (out == QLatin1String("\n") && document.isEmpty()) out.clear();
    return out;
}

void UsePaperColours(QTextDocument& document, const QColor& screenText) {
    const QRgb screen = screenText.rgb();
    // The ranges are collected first and changed afterwards, because a format change can split or
    // join the fragments being walked. Positions stay valid, as no text is added or removed.
    std::vector<std::pair<int, int>> ranges;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            // Text without a colour of its own is passed over here. rgb() leaves transparency out
            // of the comparison.
            if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush &&
                format.foreground().color().rgb() == screen)
                ranges.emplace_back(fragment.position(), fragment.position() + fragment.length());
        }
    }
    QTextCursor cursor(&document);
    QTextCharFormat black;
    black.setForeground(QColor(Qt::black));
    for (const auto& [from, to] : ranges) {
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        // Merging sets the foreground and keeps the font, size and other properties of the text.
        cursor.mergeCharFormat(black);
    }
}

QString ToHtml(const QTextDocument& document, const QString& caption, const QColor& screenText) {
    std::unique_ptr<QTextDocument> copy(document.clone());
    UsePaperColours(*copy, screenText);
    // With an empty title toHtml() writes no title element, so the one inserted below is the only
    // one.
    copy->setMetaInformation(QTextDocument::DocumentTitle, QString());
    // Point every picture at a data: address of its own bytes, so the page stands alone.
    QTextCursor cursor(copy.get());
    QTextBlock block = copy->begin();
    for (; block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat()) continue;
            QTextImageFormat image = fragment.charFormat().toImageFormat();
            // Asked of the original: clone() makes a plain QTextDocument, so pictures a subclass
            // supplies through loadResource() could not be had from the copy.
            const QVariant resource = document.resource(QTextDocument::ImageResource, QUrl(image.name()));
            QByteArray data;
            QByteArray type = "image/png";
            if (resource.userType() == QMetaType::QByteArray) {
                // Stored bytes go in as they are, so a JPEG, known by its first three bytes, is
                // not encoded again. A picture held decoded is written as PNG below.
                data = resource.toByteArray();
                if (data.startsWith("\xFF\xD8\xFF")) type = "image/jpeg";
            } else {
                QImage picture = resource.userType() == QMetaType::QPixmap ? resource.value<QPixmap>().toImage()
                                                                            : resource.value<QImage>();
                if (!picture.isNull()) {
                    QBuffer buffer(&data);
                    buffer.open(QIODevice::WriteOnly);
                    picture.save(&buffer, "PNG");
                }
            }
            // A picture that can't be found or encoded keeps its old name, and the rest of the
            // page is still written.
            if (data.isEmpty()) continue;
            // The two-argument arg() fills both places in one pass.
            image.setName(QStringLiteral("data:%1;base64,%2").arg(QString::fromLatin1(type), QString::fromLatin1(data.toBase64())));
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(image);
        }
    }
    QString html = copy->toHtml();
    // The title goes in here: the document's own title is written unescaped.
    const QString head = QStringLiteral("<head>");
    const qsizetype headAt = html.indexOf(head);
    if (headAt >= 0)
        html.insert(headAt + head.size(), QStringLiteral("<title>%1</title>")
                                              .arg((caption.isEmpty() ? QStringLiteral("Korvel") : caption).toHtmlEscaped()));
    // Black on white whatever the reader's own colours are.
    const QString body = QStringLiteral("<body style=\"");
    // Searched for after the title went in, since that insertion moved the text behind it. The
    // caption is escaped, so it can't be mistaken for this tag.
    const qsizetype bodyAt = html.indexOf(body);
    // Goes in right after the opening quote and ends with a semicolon, so the styles Qt wrote
    // follow on correctly.
    if (bodyAt >= 0) html.insert(bodyAt + body.size(), QStringLiteral(" color:#000000; background-color:#ffffff;"));
    return html;
}

}  // namespace korvel
