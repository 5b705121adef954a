/*
 * Turns note bytes into a QTextDocument or its plain text and looks up single results: formats by
 * a piece of text, the first table, cell texts and image sizes. ReadRtfDoc() hands the document to
 * the caller, and a table found in it is valid only while that document lives.
 */
#pragma once
// Helpers shared by the rich-text tests.
#include <QBuffer>
#include <QImage>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <memory>

#include "notes/rtf_reader.h"
#include "notes/text_export.h"

namespace korvel::test {

inline std::unique_ptr<QTextDocument> ReadRtfDoc(const QByteArray& bytes) {
    auto doc = std::make_unique<QTextDocument>();
    ReadNoteText(bytes, doc.get());
    return doc;
}

inline QString RtfText(const QByteArray& bytes) { return ToPlainText(*ReadRtfDoc(bytes)); }

// The character format of the first character of the first occurrence of text.
inline QTextCharFormat FormatOf(const QTextDocument& doc, const QString& text) {
    QTextCursor found = doc.find(text);
    // Text that is not found gives a default format with no properties set.
    if (found.isNull()) return QTextCharFormat();
    // QTextCursor takes a non-const document; this one only moves and reads.
    QTextCursor at(const_cast<QTextDocument*>(&doc));
    // charFormat() describes the character before the cursor, hence one past the start.
    at.setPosition(found.selectionStart() + 1);
    return at.charFormat();
}

inline QTextBlockFormat BlockFormatOf(const QTextDocument& doc, const QString& text) {
    QTextCursor found = doc.find(text);
    return found.isNull() ? QTextBlockFormat() : found.blockFormat();
}

inline QTextTable* FirstTable(const QTextDocument& doc) {
    // Only direct children of the root frame are visited, so a nested table is not found.
    for (auto it = doc.rootFrame()->begin(); !it.atEnd(); ++it)
        if (auto* table = qobject_cast<QTextTable*>(it.currentFrame())) return table;
    return nullptr;
}

inline QString CellText(QTextTable* table, int row, int column) {
    QTextCursor c = table->cellAt(row, column).firstCursorPosition();
    c.setPosition(table->cellAt(row, column).lastCursorPosition().position(), QTextCursor::KeepAnchor);
    // selectedText() marks paragraph breaks with U+2029 instead of line feeds.
    return c.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

inline QByteArray ImageBytes(const char* format, int w = 4, int h = 3, QRgb colour = qRgb(200, 10, 10)) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Sizes of the images in the document, in order.
inline QList<QSize> ImageSizes(const QTextDocument& doc) {
    QList<QSize> sizes;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.isImageFormat()) continue;
            const QVariant r = doc.resource(QTextDocument::ImageResource, QUrl(f.toImageFormat().name()));
            // The resource may be a QImage or encoded bytes, so both are handled.
            QImage image = r.userType() == QMetaType::QImage ? r.value<QImage>() : QImage::fromData(r.toByteArray());
            sizes.append(image.size());
        }
    }
    return sizes;
}

}  // namespace korvel::test
