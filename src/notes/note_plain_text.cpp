/*
 * Turns a note's bytes into plain text with "\n" as its line end, by one of two routes. RTF goes
 * through the parser, which calls the collector back with paragraphs and tables; other bytes are
 * decoded and their line ends made alike. The collector appends straight to the caller's string
 * through a reference, so that string must outlive it.
 */
#include "notes/note_plain_text.h"

#include "notes/rtf_parser.h"
#include "platform/line_file.h"

namespace korvel {

namespace {

// Collects the text as the editor's plain-text view would give it.
class PlainTextCollector : public rtf::Sink {
public:
    explicit PlainTextCollector(QString* text) : text_(*text) {}

    void paragraph(const rtf::Para& para, const rtf::Tables&) override {
        append(para);
        text_.append(QLatin1Char('\n'));
    }

    // One line per row, cells separated by TAB, a cell's paragraphs by spaces.
    void table(const std::vector<rtf::Row>& rows, std::size_t, const rtf::Tables&) override {
        for (const rtf::Row& row : rows) {
            for (std::size_t c = 0; c < row.cells.size(); ++c) {
                if (c > 0) text_.append(QLatin1Char('\t'));
                const auto& paras = row.cells[c].paras;
                for (std::size_t i = 0; i < paras.size(); ++i) {
                    if (i > 0) text_.append(QLatin1Char(' '));
                    const qsizetype start = text_.size();
                    append(paras[i]);
                    // Only the stretch just appended is cleaned, so the TABs between cells and the
                    // ends of earlier rows survive. Cells "a" and "b\tc" give "a\tb c\n", which
                    // keeps one TAB per cell boundary.
                    for (qsizetype k = start; k < text_.size(); ++k)
                        if (text_[k] == QLatin1Char('\n') || text_[k] == QLatin1Char('\t')) text_[k] = QLatin1Char(' ');
                }
            }
            text_.append(QLatin1Char('\n'));
        }
    }

private:
    void append(const rtf::Para& para) {
        for (const rtf::Run& run : para.runs) {
            if (run.image >= 0) continue;
            const qsizetype start = text_.size();
            text_.append(run.text);
            // A line break inside a paragraph arrives as U+2028 and becomes "\n" here; table()
            // then turns it into a space so the row stays on one line.
            for (qsizetype k = start; k < text_.size(); ++k)
                if (text_[k] == QChar::LineSeparator) text_[k] = QLatin1Char('\n');
        }
    }

    QString& text_;
};

}  // namespace

QString RtfPlainText(const QByteArray& bytes) {
    QString text;
    text.reserve(bytes.size() / 2);
    PlainTextCollector collector(&text);
    rtf::Parse(bytes, collector);
    return text;
}

QString PlainNoteText(const QByteArray& bytes) {
    QString text = DecodeText(bytes);
    text.removeIf([](QChar c) { return ReservedInDocument(c.unicode()); });
    // The pairs must go first: replacing lone CRs before them would turn "a\r\nb" into "a\n\nb",
    // an extra empty paragraph.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QString NotePlainText(const QByteArray& bytes) { return LooksLikeRtf(bytes) ? RtfPlainText(bytes) : PlainNoteText(bytes); }

}  // namespace korvel
