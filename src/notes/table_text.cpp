/*
 * Builds a table as RTF text and puts it into a note's lines where the marker stands.
 * BuildTableText() writes the rows and passes each cell through EscapeRtfCellText();
 * InsertTableAtMarker() then splits the marker's line around the finished text. The two halves
 * meet only in the caller, which hands the string and the row count from one to the other.
 */
#include "notes/table_text.h"

#include "platform/code_page.h"

namespace korvel {

QString EscapeRtfCellText(const QString& text) {
    QString out;
    out.reserve(text.size() * 2);
    const CodePage& ansi = CodePage::ansi();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\\' || c == u'{' || c == u'}') {
            out += QLatin1Char('\\');
            out += QChar(c);
        } else if (c == u'\r' || c == u'\n') {
            out += QStringLiteral("\\line ");
        } else if (c == u'\t') {
            out += QStringLiteral("\\tab ");
        } else if (c >= 0x20 && c < 0x80) {
            out += QChar(c);
        } else if (c < 0x20) {
            // Other control characters have no place in a cell.
        } else {
            unsigned char byte;
            // A character the code page holds exactly becomes two hex digits: Ж is 0xC6 in
            // Windows-1251 and gives \'c6. A byte below 0x80 is refused, since it would stand for
            // an ASCII character instead.
            if (ansi.hasExactByte(c, &byte) && byte >= 0x80) {
                out += QStringLiteral("\\'%1").arg(byte, 2, 16, QLatin1Char('0'));
            } else {
                // \uN takes a signed 16-bit number; "?" stands in for readers without Unicode.
                out += QStringLiteral("\\u%1?").arg(static_cast<qint16>(c));
            }
        }
    }
    return out;
}

// The number of columns comes from columnWidths alone: a shorter row is filled up with empty cells
// and extra cells in a longer one are not written. RTF has no definition for a whole table, so the
// header and the cell edges are repeated in each row.
QString BuildTableText(const std::vector<int>& columnWidths, const std::vector<std::vector<QString>>& cells) {
    static const QString kRowHeader = QStringLiteral(
        "\\trowd\\trleft0\\trgaph50\\trbrdrt\\brdrnone\\trbrdrb\\brdrnone\\trbrdrr\\brdrnone\\trbrdrl\\brdrnone"
        "\\trbrdrv\\brdrnone\\trbrdrh\\brdrnone\\trftsWidth1\\trftsWidthB3\\trpaddl10\\trpaddr10\\trpaddb10"
        "\\trpaddt10\\trpaddfl3\\trpaddfr3\\trpaddft3\\trpaddfb3\\trql\\ltrrow");
    static const QString kCellHeader = QStringLiteral(
        "\\clvertalt\\clbrdrt\\brdrnone\\clbrdrl\\brdrnone\\clbrdrb\\brdrnone\\clbrdrr\\brdrnone\\clftsWidth3\\clwWidth");
    const QString crlf = QStringLiteral("\r\n");
    QString out;
    for (const auto& row : cells) {
        out += kRowHeader + crlf;
        int sum = 0;
        for (int width : columnWidths) {
            // \cellx gives a cell's right edge measured from the table's left, not its width, so
            // the widths are added up: 100 and 60 give \cellx1000 and \cellx1600.
            sum += width * 10;
            out += kCellHeader + QString::number(width * 5) + QStringLiteral("\\cellx") + QString::number(sum) + crlf;
        }
        out += QStringLiteral("\\pard\\intbl") + crlf;
        // Runs over the same columns as the loop above, because a row needs as many \cell as it
        // has \cellx.
        for (size_t c = 0; c < columnWidths.size(); ++c) {
            const QString cell = c < row.size() ? row[c] : QString();
            out += EscapeRtfCellText(cell) + QStringLiteral("\\cell") + crlf;
        }
        out += QStringLiteral("\\row") + crlf;
    }
    return out;
}

namespace {

// True when the RTF holds text after its last paragraph end: a table that
// followed would take that text into its first cell.
bool EndsInsideText(QStringView rtf) {
    static const QStringList kEnds = {QStringLiteral("par"), QStringLiteral("row"), QStringLiteral("cell"),
                                      QStringLiteral("sect"), QStringLiteral("page")};
    static const QStringList kCharacters = {QStringLiteral("tab"), QStringLiteral("line"), QStringLiteral("u"),
                                            QStringLiteral("emdash"), QStringLiteral("endash"), QStringLiteral("bullet"),
                                            QStringLiteral("lquote"), QStringLiteral("rquote"), QStringLiteral("ldblquote"),
                                            QStringLiteral("rdblquote"), QStringLiteral("emspace"), QStringLiteral("enspace")};
    // The state after the last thing read: characters set it, a word from kEnds clears it, and
    // formatting words leave it alone. "abc\par\b " ends as false, "\b abc" as true.
    bool text = false;
    qsizetype i = 0;
    const auto isLetter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    while (i < rtf.size()) {
        const QChar c = rtf[i];
        if (c == u'{' || c == u'}' || c == u'\r' || c == u'\n') {
            ++i;
            continue;
        }
        if (c != u'\\') {
            text = true;
            ++i;
            continue;
        }
        ++i;
        if (i >= rtf.size()) break;
        if (!isLetter(rtf[i])) {
            // \' \\ \{ \} \~ and the like stand for a character; \* marks a destination.
            if (rtf[i] != u'*') text = true;
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < rtf.size() && isLetter(rtf[i])) ++i;
        // Whole words are compared, so \pard, which only resets formatting, is not mistaken for
        // \par.
        const QString word = rtf.mid(start, i - start).toString();
        // The number after a word, with its sign, is part of the word; left unread, the 20 of
        // \fs20 would count as text.
        if (i < rtf.size() && rtf[i] == u'-') ++i;
        while (i < rtf.size() && rtf[i].isDigit()) ++i;
        if (i < rtf.size() && rtf[i] == u' ') ++i;  // the delimiter belongs to the word
        if (kEnds.contains(word)) text = false;
        else if (kCharacters.contains(word)) text = true;
    }
    return text;
}

}  // namespace

// Only the first marker is replaced; when there is none, lines stays as it was. With two rows,
// "abc&&&table&&&def" becomes "abc\par", the table, two empty lines and "def".
bool InsertTableAtMarker(QStringList& lines, const QString& tableText, int rowCount) {
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype at = lines[i].indexOf(kTableMarker);
        if (at < 0) continue;
        QString before = lines[i].left(at);
        const QString after = lines[i].mid(at + kTableMarker.size());
        // The text before the caret ends its paragraph there and stays above the table.
        if (EndsInsideText(before)) before += QStringLiteral("\\par");
        QStringList inserted;
        if (!before.isEmpty()) inserted << before;
        // The whole table is one list entry, although it holds CR LF itself.
        inserted << tableText;
        for (int r = 0; r < rowCount; ++r) inserted << QString();
        // Added even when empty, so a line always follows the table and its empty lines.
        inserted << after;
        lines.removeAt(i);
        for (qsizetype k = 0; k < inserted.size(); ++k) lines.insert(i + k, inserted[k]);
        return true;
    }
    return false;
}

}  // namespace korvel
