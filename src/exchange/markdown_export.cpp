#include "exchange/markdown_export.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <memory>
#include <vector>

namespace korvel {

namespace {

// Qt's writer (6.4) copies text as it is: it escapes nothing, writes
// underline as "_" (emphasis in CommonMark) and a line break as a plain new
// line. So the note's text is handed to it with placeholders, code points of
// the last private-use plane that no note of an 8-bit code page holds, and
// they are turned into Markdown after it wrote its part (lists and tables;
// paragraphs are ours alone).
constexpr char32_t kEscapeBase = 0x10FF00;  // + an ASCII character: that character escaped
constexpr char32_t kHardBreak = 0x10FF80;
constexpr char32_t kCellBreak = 0x10FF81;
constexpr char32_t kSpace = 0x10FF84;  // leading white space, kept as an entity
constexpr char32_t kTab = 0x10FF85;
// Every other space and tab: Qt 6.4 wraps lines at its spaces and drops the
// closing "**" of a run when the wrap falls just after it, so it is given none.
constexpr char32_t kPlainSpace = 0x10FF86;
constexpr char32_t kPlainTab = 0x10FF87;
// + an index into kInlineText: a mark or an HTML tag.
constexpr char32_t kInline = 0x10FF90;
const char* const kInlineText[] = {"**", "*", "~~", "<b>", "</b>", "<i>", "</i>", "<del>", "</del>", "<u>", "</u>"};
constexpr char32_t kReservedFirst = 0x10FF00;

void Append(QString& out, char32_t code) {
    if (code < 0x10000) {
        out += QChar(static_cast<char16_t>(code));
    } else {
        out += QChar::highSurrogate(code);
        out += QChar::lowSurrogate(code);
    }
}

std::vector<char32_t> CodePoints(const QString& text) {
    const QList<uint> ucs4 = text.toUcs4();
    return std::vector<char32_t>(ucs4.begin(), ucs4.end());
}

bool IsAlwaysEscaped(char32_t c) {
    switch (c) {
        case '\\': case '`': case '*': case '_': case '[': case ']': case '<': case '>': case '|': case '~':
            return true;
        default:
            return false;
    }
}

// What a line that starts with it would become: a heading, a list item, a
// setext underline or a thematic break.
bool IsEscapedAtWordStart(char32_t c) { return c == '#' || c == '-' || c == '+' || c == '='; }

bool IsAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The escaping state across the fragments of one block.
struct LineState {
    bool wordStart = true;
    bool lineStart = true;
    bool inTable = false;
};

QString EscapeText(const QString& text, bool lastInBlock, LineState& state) {
    const std::vector<char32_t> cps = CodePoints(text);
    QString out;
    out.reserve(text.size() + 8);
    std::size_t escapeAt = cps.size();  // the "." or ")" after a number that starts a line
    for (std::size_t i = 0; i < cps.size(); ++i) {
        char32_t c = cps[i];
        if (c >= kReservedFirst && c <= 0x10FFFF) c = 0xFFFD;
        if (c == 0x2028) {
            // A break that ends the paragraph shows nothing.
            bool trailing = lastInBlock;
            for (std::size_t j = i + 1; j < cps.size() && trailing; ++j) trailing = cps[j] == 0x2028;
            if (!trailing) Append(out, state.inTable ? kCellBreak : kHardBreak);
            state.wordStart = state.lineStart = true;
            continue;
        }
        if (c == ' ' || c == '\t') {
            if (state.lineStart) Append(out, c == ' ' ? kSpace : kTab);
            else Append(out, c == ' ' ? kPlainSpace : kPlainTab);
            state.wordStart = true;
            continue;
        }
        if (state.wordStart && c >= '0' && c <= '9') {
            std::size_t j = i;
            while (j < cps.size() && cps[j] >= '0' && cps[j] <= '9') ++j;
            if (j < cps.size() && (cps[j] == '.' || cps[j] == ')')) escapeAt = j;
        }
        const bool escape = IsAlwaysEscaped(c) || i == escapeAt || (state.wordStart && IsEscapedAtWordStart(c)) ||
                            (c == '&' && i + 1 < cps.size() && (cps[i + 1] == '#' || IsAsciiLetter(cps[i + 1])));
        Append(out, escape ? kEscapeBase + c : c);
        state.wordStart = state.lineStart = false;
    }
    return out;
}

enum Mark { kBold = 1, kItalic = 2, kStrike = 4, kUnderline = 8 };

// Only what Markdown can say; fonts, sizes, colours and links are dropped.
int MarksOf(const QTextCharFormat& format) {
    int marks = 0;
    if (format.fontWeight() >= QFont::DemiBold) marks |= kBold;
    if (format.fontItalic()) marks |= kItalic;
    if (format.fontStrikeOut()) marks |= kStrike;
    if (format.fontUnderline() || format.underlineStyle() != QTextCharFormat::NoUnderline) marks |= kUnderline;
    return marks;
}

struct Piece {
    QString text;
    int marks = 0;
    bool image = false;
    QTextImageFormat imageFormat;
};

bool IsBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QChar::LineSeparator; }

// Emphasis around white space is no emphasis in Markdown ("** a**"): the
// spaces at either end of a marked run are written outside it.
void AddText(std::vector<Piece>& pieces, const QString& text, int marks) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    if (begin > 0) pieces.push_back({text.left(begin), 0, false, {}});
    if (end > begin) pieces.push_back({text.mid(begin, end - begin), marks, false, {}});
    if (end > begin && end < text.size()) pieces.push_back({text.mid(end), 0, false, {}});
}

// Marks go in as placeholders too: Qt 6.4's writer, wrapping a long line,
// puts a closing "**" after the line break, where it closes nothing.
// Markdown's marks where a reader takes them as marks (after white space or
// punctuation, before it); inside a word or right beside another marked run,
// where "**" would not count, HTML tags.
QString Marked(const QString& text, int marks, bool asMarkdown) {
    QString open, close;
    auto add = [&](int mark, int openIndex, int closeIndex) {
        if (!(marks & mark)) return;
        Append(open, kInline + openIndex);
        QString closing;
        Append(closing, kInline + closeIndex);
        close.prepend(closing);
    };
    if (asMarkdown) {
        add(kBold, 0, 0);
        add(kItalic, 1, 1);
        add(kStrike, 2, 2);
    } else {
        add(kBold, 3, 4);
        add(kItalic, 5, 6);
        add(kStrike, 7, 8);
    }
    add(kUnderline, 9, 10);
    return open + text + close;
}

// One block's content as Markdown text with placeholders, and its pictures.
std::vector<Piece> BlockPieces(const QTextBlock& block, bool inTable, const std::map<QString, QString>& images) {
    std::vector<Piece> pieces;
    bool blank = true;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        if (format.isImageFormat()) {
            const auto link = images.find(format.toImageFormat().name());
            if (link == images.end()) continue;  // nothing to show
            QTextImageFormat image;
            image.setName(link->second);
            pieces.push_back({QString(), 0, true, image});
            blank = false;
            continue;
        }
        QString text = fragment.text();
        text.remove(QChar::ObjectReplacementCharacter);
        if (!text.trimmed().isEmpty()) blank = false;
        AddText(pieces, text, MarksOf(format));
    }
    if (blank) return {};

    std::vector<Piece> out;
    LineState state;
    state.inTable = inTable;
    // The last piece that holds text: a line break at its end ends the paragraph.
    std::size_t lastText = pieces.size();
    for (std::size_t i = 0; i < pieces.size(); ++i)
        if (!pieces[i].image && !pieces[i].text.isEmpty()) lastText = i;
    auto isPunct = [](QChar c) { return c.isPunct() || c.isSymbol(); };
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& piece = pieces[i];
        if (piece.image) {
            out.push_back(piece);
            state.wordStart = state.lineStart = false;
            continue;
        }
        QString text = EscapeText(piece.text, i == lastText, state);
        if (piece.marks && !text.isEmpty()) {
            const Piece* before = i > 0 ? &pieces[i - 1] : nullptr;
            const Piece* after = i + 1 < pieces.size() ? &pieces[i + 1] : nullptr;
            const bool openOk = !before || before->image ||
                                (!before->marks && (IsBlank(before->text.back()) || isPunct(before->text.back())));
            const bool closeOk = !after || after->image ||
                                 (!after->marks && (IsBlank(after->text.front()) || isPunct(after->text.front())));
            text = Marked(text, piece.marks, openOk && closeOk);
        }
        if (text.isEmpty()) continue;
        if (!out.empty() && !out.back().image) out.back().text += text;
        else out.push_back({text, 0, false, {}});
    }
    return out;
}

void InsertPieces(QTextCursor& cursor, const std::vector<Piece>& pieces) {
    for (const Piece& piece : pieces) {
        if (piece.image) cursor.insertImage(piece.imageFormat);
        else cursor.insertText(piece.text, QTextCharFormat());
    }
}

// Paragraphs are written here as they are; lists and tables go through
// Qt's writer, from a new document that holds only what Markdown says,
// built by appending (editing a copy of the note in place lays its text out
// at every cursor move and costs several times as much).
class MarkdownWriter {
public:
    explicit MarkdownWriter(const std::map<QString, QString>& images) : images_(images) {}

    void AddFrame(QTextFrame* frame) {
        for (auto it = frame->begin(); !it.atEnd(); ++it) {
            if (QTextFrame* child = it.currentFrame()) {
                if (auto* table = qobject_cast<QTextTable*>(child)) AddTable(*table);
                else AddFrame(child);
                continue;
            }
            AddBlock(it.currentBlock());
        }
    }

    // The Markdown, placeholders still in it.
    QString Finish() {
        FlushStructure();
        return chunks_.join(QStringLiteral("\n\n"));
    }

private:
    void Chunk(QString text) {
        while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
        if (!text.isEmpty()) chunks_ << text;
    }

    void FlushStructure() {
        if (!document_) return;
        Chunk(document_->toMarkdown(QTextDocument::MarkdownDialectGitHub));
        document_.reset();
        lists_.clear();
    }

    QTextCursor& StructureCursor() {
        if (!document_) {
            document_ = std::make_unique<QTextDocument>();
            cursor_ = QTextCursor(document_.get());
            first_ = true;
        }
        if (!first_) cursor_.insertBlock(QTextBlockFormat(), QTextCharFormat());
        first_ = false;
        return cursor_;
    }

    void AddBlock(const QTextBlock& block) {
        const std::vector<Piece> pieces = BlockPieces(block, false, images_);
        if (pieces.empty()) return;  // Markdown has no empty paragraph
        QTextList* list = block.textList();
        if (!list) {
            FlushStructure();
            QString text;
            for (const Piece& piece : pieces)
                text += piece.image ? QStringLiteral("![image](%1)").arg(piece.imageFormat.name()) : piece.text;
            Chunk(text);
            return;
        }
        QTextCursor& cursor = StructureCursor();
        const auto made = lists_.find(list);
        if (made == lists_.end()) lists_[list] = cursor.createList(list->format());
        else made->second->add(cursor.block());
        InsertPieces(cursor, pieces);
    }

    // A GitHub table row is one line: the paragraphs of a cell are joined by
    // <br>. A column with no text at all gets a space, so its rule is no "||".
    void AddTable(const QTextTable& from) {
        QTextCursor& cursor = StructureCursor();
        const int rows = from.rows(), columns = from.columns();
        QTextTable* table = cursor.insertTable(rows, columns);
        std::vector<bool> used(static_cast<std::size_t>(columns), false);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                const QTextTableCell cell = from.cellAt(r, c);
                if (cell.row() != r || cell.column() != c) continue;
                if (cell.rowSpan() > 1 || cell.columnSpan() > 1) table->mergeCells(r, c, cell.rowSpan(), cell.columnSpan());
                std::vector<Piece> content;
                for (auto it = cell.begin(); it != cell.end(); ++it) {
                    if (it.currentFrame()) continue;  // a table inside a cell: left out
                    std::vector<Piece> pieces = BlockPieces(it.currentBlock(), true, images_);
                    if (pieces.empty()) continue;
                    if (!content.empty()) {
                        QString cellBreak;
                        Append(cellBreak, kCellBreak);
                        content.push_back({cellBreak, 0, false, {}});
                    }
                    content.insert(content.end(), pieces.begin(), pieces.end());
                }
                if (content.empty()) continue;
                used[static_cast<std::size_t>(c)] = true;
                QTextCursor at = table->cellAt(r, c).firstCursorPosition();
                InsertPieces(at, content);
            }
        QString space;
        Append(space, kSpace);
        for (int c = 0; c < columns; ++c)
            if (!used[static_cast<std::size_t>(c)] && rows > 0) table->cellAt(0, c).firstCursorPosition().insertText(space);
        cursor.movePosition(QTextCursor::End);
    }

    const std::map<QString, QString>& images_;
    QStringList chunks_;
    std::unique_ptr<QTextDocument> document_;
    QTextCursor cursor_;
    bool first_ = true;
    std::map<QTextList*, QTextList*> lists_;
};

QString Decode(const QString& written) {
    QString out;
    out.reserve(written.size() + written.size() / 8);
    for (const char32_t c : CodePoints(written)) {
        if (c >= kEscapeBase && c < kEscapeBase + 0x80) {
            out += QLatin1Char('\\');
            out += QChar(static_cast<char16_t>(c - kEscapeBase));
            continue;
        }
        if (c >= kInline && c < kInline + std::size(kInlineText)) {
            out += QLatin1String(kInlineText[c - kInline]);
            continue;
        }
        switch (c) {
            case kHardBreak: out += QLatin1String("\\\n"); break;
            case kCellBreak: out += QLatin1String("<br>"); break;
            case kSpace: out += QLatin1String("&#32;"); break;
            case kTab: out += QLatin1String("&#9;"); break;
            case kPlainSpace: out += QLatin1Char(' '); break;
            case kPlainTab: out += QLatin1Char('\t'); break;
            default: Append(out, c);
        }
    }
    return out;
}

}  // namespace

QString YamlQuoted(const QString& text) {
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'"') {
            out += QLatin1Char('\\');
            out += c;
        } else if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029 || u == 0xFEFF) {
            out += QStringLiteral("\\u%1").arg(static_cast<int>(u), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out + QLatin1Char('"');
}

QString NoteToMarkdown(const QTextDocument& document, const MarkdownNote& note) {
    MarkdownWriter writer(note.images);
    writer.AddFrame(document.rootFrame());
    QString body = Decode(writer.Finish());
    while (!body.isEmpty() && body.back().isSpace()) body.chop(1);

    QString out = QStringLiteral("---\ntitle: %1\nicon: %2\norder: %3\n---\n")
                      .arg(YamlQuoted(note.title), QString::number(note.icon), QString::number(note.order));
    if (!body.isEmpty()) out += QLatin1Char('\n') + body + QLatin1Char('\n');
    for (const QString& link : note.pictureLinks) out += QStringLiteral("\n![](%1)\n").arg(link);
    return out;
}

}  // namespace korvel
