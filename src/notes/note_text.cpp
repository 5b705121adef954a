/*
 * Converts between a note file's bytes and a QTextDocument, choosing RTF or plain text by mode
 * and, when loading in rich mode, by the first bytes as well.
 */
#include "notes/note_text.h"

#include <QTextBlock>
#include <QTextDocument>

#include "notes/rtf_reader.h"
#include "notes/rtf_writer.h"

namespace korvel {

void LoadNoteText(const QByteArray& bytes, NoteTextMode mode, QTextDocument* document, TextEncoding* encoding) {
    TextEncoding found = TextEncoding::Ansi;
    if (mode == NoteTextMode::Rich && LooksLikeRtf(bytes)) {
        ReadRtf(bytes, document);
    } else {
        QString text = DecodeText(bytes, &found);
        // CR LF goes first; the other way round, "a\r\nb" would become two line breaks.
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        document->clear();
        document->setPlainText(text);
    }
    // RTF input reports Ansi, the initial value, since no plain text was decoded.
    if (encoding) *encoding = found;
}

QString PlainNoteText(const QTextDocument& document) {
    QString text;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // The separator goes before each block but the first, so the text gets no extra line break
        // at its end.
        if (block != document.begin()) text += QLatin1String("\r\n");
        QString line = block.text();
        // Soft line breaks become real ones in a plain file.
        line.replace(QChar::LineSeparator, QLatin1String("\r\n"));
        text += line;
    }
    return text;
}

QByteArray SaveNoteText(const QTextDocument& document, NoteTextMode mode, TextEncoding plainEncoding) {
    if (mode == NoteTextMode::Rich) return WriteRtf(document);
    return EncodeText(PlainNoteText(document), plainEncoding);
}

}  // namespace korvel
