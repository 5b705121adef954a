// Reads arbitrary bytes as a note text file, then writes the document as RTF
// and reads that back: neither step may crash, hang or run away with memory,
// and our own output must stay readable. The plain text that search reads
// without a document must hold the same words as the document.
#include <QGuiApplication>
#include <QTextDocument>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "notes/note_plain_text.h"
#include "notes/rtf_reader.h"
#include "notes/rtf_writer.h"
#include "notes/text_export.h"
#include "search/search_words.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

// RTF cannot carry control characters other than TAB; plain text may hold them.
static QString comparable(QString text) {
    text.removeIf([](QChar c) { return c.unicode() < 0x20 && c != u'\t' && c != u'\n'; });
    // A lone empty paragraph is an empty note.
    return text == QLatin1String("\n") ? QString() : text;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QTextDocument document;
    korvel::ReadNoteText(bytes, &document);
    const QString text = korvel::ToPlainText(document);
    // Search leaves out the numbers and bullets of list items, which the
    // export shows: the document's own text has none either.
    const QByteArray indexed = korvel::IndexedWords(korvel::NotePlainText(bytes));
    const QByteArray words = korvel::IndexedWords(document.toPlainText());
    if (indexed != words) {
        fprintf(stderr, "document:   %s\nplain text: %s\n", words.constData(), indexed.constData());
        abort();
    }

    const QByteArray rtf = korvel::WriteRtf(document);
    QTextDocument again;
    korvel::ReadRtf(rtf, &again);
    // What we write, we read back with the same text.
    if (comparable(korvel::ToPlainText(again)) != comparable(text)) {
        fprintf(stderr, "first read:  %s\nsecond read: %s\n", qPrintable(text), qPrintable(korvel::ToPlainText(again)));
        abort();
    }
    return 0;
}
