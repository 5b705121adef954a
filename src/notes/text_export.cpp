#include "notes/text_export.h"

#include <QBuffer>
#include <QImage>
#include <QPixmap>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <memory>

#include "notes/rich_text_walk.h"

namespace korvel {

namespace {

QString blockText(const QTextBlock& block) {
    QString text = block.text();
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
                    if (cell.row() != r || cell.column() != c) continue;
                    std::vector<QTextBlock> blocks;
                    CollectBlocks(cell.begin(), cell.end(), blocks);
                    // One line per row: the paragraphs of a cell are joined by spaces.
                    for (std::size_t i = 0; i < blocks.size(); ++i) {
                        if (i > 0) out += QLatin1Char(' ');
                        QString text = blockText(blocks[i]);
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
    if (out == QLatin1String("\n") && document.isEmpty()) out.clear();
    return out;
}

QString ToHtml(const QTextDocument& document) {
    std::unique_ptr<QTextDocument> copy(document.clone());
    // Point every picture at a data: address of its own bytes, so the page stands alone.
    QTextCursor cursor(copy.get());
    QTextBlock block = copy->begin();
    for (; block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat()) continue;
            QTextImageFormat image = fragment.charFormat().toImageFormat();
            const QVariant resource = document.resource(QTextDocument::ImageResource, QUrl(image.name()));
            QByteArray data;
            QByteArray type = "image/png";
            if (resource.userType() == QMetaType::QByteArray) {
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
            if (data.isEmpty()) continue;
            image.setName(QStringLiteral("data:%1;base64,%2").arg(QString::fromLatin1(type), QString::fromLatin1(data.toBase64())));
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(image);
        }
    }
    return copy->toHtml();
}

}  // namespace korvel
