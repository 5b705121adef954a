// CherryTree notebooks: the node tree, rich text runs (bold, italic,
// underline, strike-through, colours, sizes, monospace, links), tables,
// code boxes and PNG pictures. A .ctd is one XML file; a .ctb is SQLite
// whose node texts are the same XML, opened read-only and immutable so
// nothing of it is ever written.
#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QUrl>
#include <QXmlStreamReader>
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <sqlite3.h>

#include "base/message_ids.h"
#include "base/messages.h"
#include "exchange/import_readers.h"
#include "platform/error.h"

namespace korvel {

namespace {

// One run of text with CherryTree's attributes as they stand.
struct Run {
    // Stays the first field: the SQLite reader builds plain-text runs by position, as the text
    // followed by ten empty attributes.
    QString text;
    // An empty string stands for an attribute the element did not carry, and RunFormat then leaves
    // that property unset. A field added or moved here must also be matched in the positional
    // initialiser in ReadCherrySqlite.
    QString weight, style, underline, strikethrough, foreground, background, scale, family, link, justification;
};

// Something that sits in a node's text but is no run. Only the payload of its kind is filled. One
// with an empty payload is still kept, because the offsets of later objects count it.
struct Embedded {
    enum Kind { Table, Code, Picture } kind = Code;
    // With the text "abcd" and two objects side by side after "ab", the offsets are 2 and 3, not 2
    // and 2.
    qint64 offset = 0;  // in characters of the node's text, each earlier object counting one
    QString text;       // code
    std::vector<std::vector<QString>> rows;  // table, header row first
    QByteArray png;
};

// Runs and objects are gathered separately, since a .ctb holds its objects in tables of their own.
// BuildDocument merges them by offset.
struct NodeContent {
    std::vector<Run> runs;
    std::vector<Embedded> objects;
};

// Returns an invalid QColor for what cannot be read, which RunFormat takes as "leave the colour
// alone".
QColor CherryColour(const QString& value) {
    // "#rrggbb", or GTK's "#rrrrggggbbbb".
    if (value.size() == 13 && value.startsWith(QLatin1Char('#'))) {
        bool ok = true;
        // Each channel has four hex digits and the first two are its high byte, so "#ffff80800000"
        // is read as ff, 80, 00 and gives 255, 128, 0.
        const int r = value.mid(1, 2).toInt(&ok, 16), g = value.mid(5, 2).toInt(&ok, 16), b = value.mid(9, 2).toInt(&ok, 16);
        return ok ? QColor(r, g, b) : QColor();
    }
    QColor colour(value);
    return colour.isValid() ? colour : QColor();
}

// Only properties the run asks for are set, so everything else falls back to the document's
// defaults. Heading and small sizes are worked out from basePointSize.
QTextCharFormat RunFormat(const Run& run, int basePointSize) {
    QTextCharFormat format;
    if (run.weight == QLatin1String("heavy") || run.weight == QLatin1String("bold")) format.setFontWeight(QFont::Bold);
    if (run.style == QLatin1String("italic") || run.style == QLatin1String("oblique")) format.setFontItalic(true);
    if (!run.underline.isEmpty() && run.underline != QLatin1String("none")) format.setFontUnderline(true);
    if (run.strikethrough == QLatin1String("true")) format.setFontStrikeOut(true);
    if (!run.foreground.isEmpty()) {
        const QColor colour = CherryColour(run.foreground);
        if (colour.isValid()) format.setForeground(colour);
    }
    if (!run.background.isEmpty()) {
        const QColor colour = CherryColour(run.background);
        if (colour.isValid()) format.setBackground(colour);
    }
    // Factors on the base size: with 10 points, h1 becomes 17.28 and small 8.33. "sup" and "sub"
    // come in the same attribute but are no sizes, so they are tested before the lookup.
    static const std::map<QString, double> scales{{QStringLiteral("h1"), 1.728}, {QStringLiteral("h2"), 1.44},
                                                  {QStringLiteral("h3"), 1.2},   {QStringLiteral("h4"), 1.1},
                                                  {QStringLiteral("h5"), 1.05},  {QStringLiteral("h6"), 1.0},
                                                  {QStringLiteral("small"), 0.833}};
    if (run.scale == QLatin1String("sup")) {
        format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    } else if (run.scale == QLatin1String("sub")) {
        format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    } else if (const auto it = scales.find(run.scale); it != scales.end()) {
        // The floor of one point matters for tiny bases: small on a base of 1 would come to 0.833.
        format.setFontPointSize(std::max(1.0, basePointSize * it->second));
        // Headings are bold at any level, so h6, whose factor is 1.0, still stands out from body
        // text. "small" does not start with h and keeps its weight.
        if (run.scale.startsWith(QLatin1Char('h'))) format.setFontWeight(QFont::Bold);
    }
    if (run.family == QLatin1String("monospace")) format.setFontFamilies({QStringLiteral("DejaVu Sans Mono")});
    // "webs URL" is a web address; links to nodes, files and folders of the
    // notebook mean nothing here.
    if (run.link.startsWith(QLatin1String("webs "))) {
        format.setAnchor(true);
        // Drops the five characters of "webs ", leaving the bare address.
        format.setAnchorHref(run.link.mid(5));
    }
    return format;
}

// Left is the answer for any value not listed, so an unknown word cannot fail the import.
Qt::Alignment Justification(const QString& value) {
    if (value == QLatin1String("center")) return Qt::AlignHCenter;
    if (value == QLatin1String("right")) return Qt::AlignRight;
    if (value == QLatin1String("fill")) return Qt::AlignJustify;
    return Qt::AlignLeft;
}

// Characters as CherryTree counts them (code points), as UTF-16 positions.
qsizetype Utf16Index(const QString& text, qint64 codePoints) {
    // Walks the text, stepping two units over a surrogate pair and one otherwise. For "a😀b" a
    // count of 2 gives index 3, so a cut never splits the emoji. A count past the end stops at
    // text.size().
    qsizetype i = 0;
    for (qint64 n = 0; n < codePoints && i < text.size(); ++n) i += text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    return i;
}
// A low surrogate that follows a high one is the second half of a character already counted, so
// "a😀b" has four units but counts 3. A stray low surrogate counts as one.
qint64 CodePointCount(const QString& text) {
    qint64 n = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!text[i].isLowSurrogate() || i == 0 || !text[i - 1].isHighSurrogate()) ++n;
    return n;
}

// Puts one object at the cursor and leaves the cursor where the following text must go on.
// Pictures go to the note's picture list instead and leave the text untouched.
void InsertObject(QTextCursor& cursor, const Embedded& object, std::vector<ImportPicture>& pictures) {
    switch (object.kind) {
        case Embedded::Picture:
            // At most three pictures are kept per note, the first three in text order because
            // BuildDocument calls in that order. An empty png marks an object that only holds its
            // place.
            if (pictures.size() < 3 && !object.png.isEmpty()) pictures.push_back({QStringLiteral(".png"), object.png});
            return;
        case Embedded::Code: {
            QTextCharFormat mono;
            mono.setFontFamilies({QStringLiteral("DejaVu Sans Mono")});
            // The box starts on a line of its own; at the start of a block there is no need to
            // open another.
            if (cursor.positionInBlock() > 0) cursor.insertBlock();
            QString text = object.text;
            // Done before the split, or each line of a file with Windows line ends would keep a
            // trailing carriage return.
            text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            const QStringList lines = text.split(QLatin1Char('\n'));
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (i > 0) cursor.insertBlock();
                cursor.insertText(lines[i], mono);
            }
            // Closes the last code line, so the text after the box does not run on from it.
            cursor.insertBlock();
            // Without this the cursor would still carry the monospace format.
            cursor.setCharFormat(QTextCharFormat());
            return;
        }
        case Embedded::Table: {
            // Rows may differ in length. The widest one sets the column count, and the missing
            // cells of shorter rows stay blank.
            int columns = 0;
            for (const auto& row : object.rows) columns = std::max(columns, int(row.size()));
            if (object.rows.empty() || columns == 0) return;
            QTextTableFormat format;
            format.setBorder(1);
            format.setCellPadding(2);
            format.setCellSpacing(0);
            QTextTable* table = cursor.insertTable(int(object.rows.size()), columns, format);
            for (int r = 0; r < int(object.rows.size()); ++r)
                for (int c = 0; c < int(object.rows[r].size()); ++c) {
                    QTextCursor cell = table->cellAt(r, c).firstCursorPosition();
                    QTextCharFormat text;
                    // Row 0 is the header because ReadTableRows has already moved it to the front.
                    if (r == 0) text.setFontWeight(QFont::Bold);
                    cell.insertText(object.rows[r][c], text);
                }
            // The last position inside the table is in its last cell. The step to the next block
            // takes the cursor out of the table, or the rest of the note would be written into
            // that cell.
            cursor = table->lastCursorPosition();
            cursor.movePosition(QTextCursor::NextBlock);
            return;
        }
    }
}

// Walks the runs and the sorted objects side by side, cutting a run wherever an object falls
// inside it. The pieces of a cut run share one format.
void BuildDocument(const NodeContent& content, QTextDocument& document, int basePointSize,
                   std::vector<ImportPicture>& pictures) {
    QTextCursor cursor(&document);
    std::vector<const Embedded*> objects;
    for (const Embedded& object : content.objects) objects.push_back(&object);
    // Objects need sorting because a .ctb delivers all code boxes first, then tables, then
    // pictures. Being stable, the sort keeps objects with equal offsets in reading order.
    std::stable_sort(objects.begin(), objects.end(), [](const Embedded* a, const Embedded* b) { return a->offset < b->offset; });
    std::size_t next = 0;
    qint64 position = 0;  // in the text alone, code points
    // Turns an offset that counts earlier objects into one that counts text alone: the k-th object
    // has k objects before it. Offsets 2 and 3 in "abcd" both become 2, so both objects land
    // between "b" and "c". This holds only for the sorted order.
    auto textPosition = [&](std::size_t k) { return objects[k]->offset - qint64(k); };
    for (const Run& run : content.runs) {
        const QTextCharFormat format = RunFormat(run, basePointSize);
        QString rest = run.text;
        qint64 length = CodePointCount(rest);
        // The comparison includes the end of the run, so an object between two runs is placed
        // before the second one is written.
        while (next < objects.size() && textPosition(next) <= position + length) {
            // Never negative: two objects that both claim offset 5 have text positions 5 and 4,
            // and by the second one the position is already 5. It then goes in right here, with a
            // cut of 0.
            const qint64 cut = std::max<qint64>(0, textPosition(next) - position);
            const qsizetype at = Utf16Index(rest, cut);
            cursor.insertText(rest.left(at), format);
            rest = rest.mid(at);
            position += cut;
            length -= cut;
            InsertObject(cursor, *objects[next], pictures);
            ++next;
        }
        cursor.insertText(rest, format);
        if (!run.justification.isEmpty()) {
            // Alignment belongs to the paragraph, not to characters, so it is set on the block the
            // cursor stands in after the run. Starting from the current block format keeps its
            // other properties.
            QTextBlockFormat block = cursor.blockFormat();
            block.setAlignment(Justification(run.justification));
            cursor.setBlockFormat(block);
        }
        position += length;
    }
    // Places the objects whose offsets lie beyond the text, and all of them when the node has no
    // runs.
    for (; next < objects.size(); ++next) InsertObject(cursor, *objects[next], pictures);
}

// ---- XML

Run ReadRun(QXmlStreamReader& xml) {
    Run run;
    // Attributes are taken before the text, since readElementText moves the reader on to the end
    // tag.
    const QXmlStreamAttributes a = xml.attributes();
    run.weight = a.value(QLatin1String("weight")).toString();
    run.style = a.value(QLatin1String("style")).toString();
    run.underline = a.value(QLatin1String("underline")).toString();
    run.strikethrough = a.value(QLatin1String("strikethrough")).toString();
    run.foreground = a.value(QLatin1String("foreground")).toString();
    run.background = a.value(QLatin1String("background")).toString();
    run.scale = a.value(QLatin1String("scale")).toString();
    run.family = a.value(QLatin1String("family")).toString();
    run.link = a.value(QLatin1String("link")).toString();
    run.justification = a.value(QLatin1String("justification")).toString();
    // Text inside unexpected child elements is taken in; the default behaviour would raise an
    // error on them.
    run.text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
    return run;
}

// <table><row><cell>…: CherryTree keeps the header row last.
std::vector<std::vector<QString>> ReadTableRows(QXmlStreamReader& xml) {
    // Expects the reader on the start of the table element and leaves it on the matching end.
    // Elements other than rows and cells are skipped whole.
    std::vector<std::vector<QString>> rows;
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("row")) {
            xml.skipCurrentElement();
            continue;
        }
        std::vector<QString> row;
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("cell"))
                row.push_back(xml.readElementText(QXmlStreamReader::IncludeChildElements));
            else
                xml.skipCurrentElement();
        }
        rows.push_back(std::move(row));
    }
    // Rotates by one from the back: a, b, header becomes header, a, b. The size check matters
    // because rbegin() + 1 is not valid on an empty vector.
    if (rows.size() > 1) std::rotate(rows.rbegin(), rows.rbegin() + 1, rows.rend());
    return rows;
}

// An embedded object of a .ctd node; false for what is not one of ours.
bool ReadObject(QXmlStreamReader& xml, NodeContent& content) {
    // A view into the reader's own data, so each branch compares it before reading on. When
    // nothing matches, the element has not been consumed and the caller must skip it.
    const QStringView name = xml.name();
    Embedded object;
    // A missing or unreadable offset becomes 0, which places the object at the start of the text.
    object.offset = xml.attributes().value(QLatin1String("char_offset")).toLongLong();
    if (name == QLatin1String("codebox")) {
        object.kind = Embedded::Code;
        object.text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
    } else if (name == QLatin1String("table")) {
        object.kind = Embedded::Table;
        object.rows = ReadTableRows(xml);
    } else if (name == QLatin1String("encoded_png")) {
        const QXmlStreamAttributes a = xml.attributes();
        // Anchors, embedded files and LaTeX are no pictures; they still
        // take their place in the text.
        const bool picture = a.value(QLatin1String("anchor")).isEmpty() && a.value(QLatin1String("filename")).isEmpty();
        object.kind = Embedded::Picture;
        const QByteArray data = QByteArray::fromBase64(xml.readElementText().toLatin1());
        // Data without the PNG signature is dropped, but the object is still added below with an
        // empty png so that later offsets hold.
        if (picture && data.startsWith("\x89PNG")) object.png = data;
    } else {
        return false;
    }
    content.objects.push_back(std::move(object));
    return true;
}

// The notebook's tree as read, before its notes are converted.
struct CherryNode {
    QString caption;
    int icon = 0;
    // Shared because the conversion closure made in Adopt keeps the content alive, and
    // std::function needs closures that can be copied.
    std::shared_ptr<NodeContent> content;
    std::vector<CherryNode> children;
};

// One instance goes through the whole recursion, so the count covers the notebook and not just one
// branch.
struct ReadContext {
    const ImportSettings& settings;
    int notes = 0;
};

// Called before a node is created, so a limit of 100 lets 100 notes through and throws at the
// 101st. In XML the depth check also bounds how far ReadXmlNode recurses. Top-level nodes have
// depth 1.
void CountNote(ReadContext& context, int depth) {
    if (++context.notes > context.settings.limits.maxNotes)
        throw Error(ResString(msg::kImportTooManyNotes).arg(context.settings.limits.maxNotes));
    if (depth > context.settings.limits.maxDepth)
        throw Error(ResString(msg::kImportTooDeep).arg(context.settings.limits.maxDepth));
}

// The content of a node: <rich_text> runs and embedded objects (child
// nodes go to readChild, anything else is skipped).
void ReadNodeElements(QXmlStreamReader& xml, NodeContent& content, const std::function<void()>& readChild) {
    // Each branch must consume its element fully for the loop to stay on this level. With a null
    // readChild, as for .ctb texts, a nested node element falls through to the skip.
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("rich_text")) {
            content.runs.push_back(ReadRun(xml));
        } else if (xml.name() == QLatin1String("node") && readChild) {
            readChild();
        } else if (!ReadObject(xml, content)) {
            xml.skipCurrentElement();
        }
    }
}

bool IsCodeLanguage(const QString& language) {
    return !language.isEmpty() && language != QLatin1String("custom-colors") && language != QLatin1String("plain-text");
}

// A <node> element, the reader on its start.
void ReadXmlNode(QXmlStreamReader& xml, CherryNode& node, ReadContext& context, int depth) {
    // Copied from the reader before its children are read, after which xml.attributes() would
    // describe another element.
    const QXmlStreamAttributes a = xml.attributes();
    node.caption = ImportedCaption(a.value(QLatin1String("name")).toString());
    node.icon = IconForCherryNode(a.value(QLatin1String("custom_icon_id")).toInt(),
                                  IsCodeLanguage(a.value(QLatin1String("prog_lang")).toString()));
    node.content = std::make_shared<NodeContent>();
    ReadNodeElements(xml, *node.content, [&] {
        CountNote(context, depth + 1);
        // The reference to back() stays good during the recursion, because deeper calls add only
        // to the children of this new node, not to this vector.
        node.children.emplace_back();
        ReadXmlNode(xml, node.children.back(), context, depth + 1);
    });
}

// Never returns normally; callers rely on the throw to stop. The position is line and column
// within the parsed text, which for a .ctb is one node's XML and not the file.
void XmlError(const QXmlStreamReader& xml, const QString& file) {
    throw Error(ResString(msg::kImportNotCherryTree)
                    .arg(QFileInfo(file).fileName(), QStringLiteral("%1 (%2:%3)").arg(xml.errorString()).arg(xml.lineNumber()).arg(xml.columnNumber())));
}

// The notebook's nodes into the import's tree; one conversion per note.
void Adopt(std::vector<CherryNode>& nodes, ImportedNote& parent, const ImportSettings& settings,
           std::vector<std::function<void()>>& work) {
    // The closures below hold references to elements of this vector. Reserving for all of them
    // first keeps emplace_back from moving notes already referred to. The vector must not grow
    // later either, until the work has run.
    parent.children.reserve(parent.children.size() + nodes.size());
    for (CherryNode& node : nodes) {
        parent.children.emplace_back();
        ImportedNote& note = parent.children.back();
        note.caption = node.caption.isEmpty() ? QStringLiteral("?") : node.caption;
        note.icon = node.icon;
        std::shared_ptr<NodeContent> content = std::move(node.content);
        if (content)
            work.push_back([&note, content, &settings] {
                QTextDocument document;
                BuildDocument(*content, document, settings.fontPointSize, note.pictures);
                note.text = ImportedNoteText(document, settings.mode);
            });
        // Children follow their parent, so the work list is in tree order.
        Adopt(node.children, note, settings, work);
        node.children.clear();
    }
}

// ---- SQLite

class Database {
public:
    explicit Database(const QString& file) {
        // immutable: SQLite neither locks nor writes anything, not even a journal.
        const QByteArray uri = "file:" + QUrl::toPercentEncoding(file, "/") + "?immutable=1";
        // SQLITE_OPEN_URI is needed for the "file:" form and its parameter to be understood at
        // all.
        if (sqlite3_open_v2(uri.constData(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK)
            fail(file);
        // Set only once the file is open, which is why fail takes the name as an argument.
        file_ = file;
    }
    // sqlite3_close refuses while statements are open, so each and hasTable finalize theirs before
    // they return or throw.
    ~Database() { sqlite3_close(db_); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs the query, calling row(statement) for each row.
    void each(const char* sql, const std::function<void(sqlite3_stmt*)>& row) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) fail(file_);
        int rc;
        try {
            while ((rc = sqlite3_step(statement)) == SQLITE_ROW) row(statement);
        } catch (...) {
            // Row callbacks throw to stop an import, on a limit or damaged XML, and the statement
            // has to be released on that way out too.
            sqlite3_finalize(statement);
            throw;
        }
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE) fail(file_);
    }
    bool hasTable(const char* name) {
        bool found = false;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?", -1, &statement, nullptr) != SQLITE_OK)
            fail(file_);
        // SQLITE_STATIC means SQLite does not copy the name, so it must live until the statement
        // is finalized, as it does here.
        sqlite3_bind_text(statement, 1, name, -1, SQLITE_STATIC);
        const int rc = sqlite3_step(statement);
        found = rc == SQLITE_ROW;
        sqlite3_finalize(statement);
        // A row means the table is there and SQLITE_DONE that it is not; any other code is a
        // failed read and must not pass for a missing table.
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail(file_);
        return found;
    }

private:
    [[noreturn]] void fail(const QString& file) {
        // A null handle after opening means SQLite could not even allocate one, so there is no
        // message to ask for.
        const QString why = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("out of memory");
        throw Error(ResString(msg::kImportNotCherryTree).arg(QFileInfo(file).fileName(), why));
    }
    sqlite3* db_ = nullptr;
    QString file_;
};

QString Text(sqlite3_stmt* statement, int column) {
    // Fetched before the byte count, so that the count is that of the UTF-8 text. NULL columns
    // give an empty string.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return data ? QString::fromUtf8(data, sqlite3_column_bytes(statement, column)) : QString();
}

}  // namespace

// Reads the tree into top first and adopts it only once the whole file has parsed, so a damaged
// file adds nothing to the result. The conversions are left in work for the caller to run.
void ReadCherryXml(const QString& file, const ImportSettings& settings, ImportResult& result,
                   std::vector<std::function<void()>>& work) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) throw Error(ResString(msg::kImportCannotRead).arg(file, in.errorString()));
    if (in.size() > settings.limits.notebookBytes)
        throw Error(ResString(msg::kImportNotebookTooLarge).arg(QFileInfo(file).fileName(), SizeText(settings.limits.notebookBytes)));
    QXmlStreamReader xml(&in);
    ReadContext context{settings};
    std::vector<CherryNode> top;
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("cherrytree")) {
        // The parser's own error, if there is one, says more, so this message is raised only for
        // well-formed XML with another root.
        if (!xml.hasError()) xml.raiseError(QStringLiteral("no <cherrytree> element"));
        XmlError(xml, file);
    }
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("node")) {
            CountNote(context, 1);
            top.emplace_back();
            ReadXmlNode(xml, top.back(), context, 1);
        } else {
            xml.skipCurrentElement();
        }
    }
    // Whatever follows must still be well-formed: a file cut short is damaged.
    while (!xml.atEnd()) xml.readNext();
    // The one check for everything read above: after an error readNextStartElement returns false,
    // so the nested loops just end quietly and the error surfaces here.
    if (xml.hasError()) XmlError(xml, file);
    Adopt(top, result.root, settings, work);
}

// Reads in three steps: all nodes by id, then the objects attached to them, then the children
// table that links them into a tree. Only then does it join the path of the XML reader, through
// Adopt.
void ReadCherrySqlite(const QString& file, const ImportSettings& settings, ImportResult& result,
                      std::vector<std::function<void()>>& work) {
    {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) throw Error(ResString(msg::kImportCannotRead).arg(file, in.errorString()));
        if (in.size() > settings.limits.notebookBytes)
            throw Error(ResString(msg::kImportNotebookTooLarge).arg(QFileInfo(file).fileName(), SizeText(settings.limits.notebookBytes)));
        // The length is given because the 16-byte header ends in a zero byte, which building from
        // the bare literal would lose.
        if (in.read(16) != QByteArray("SQLite format 3\0", 16))
            throw Error(ResString(msg::kImportNotCherryTree).arg(QFileInfo(file).fileName(), QStringLiteral("not an SQLite database")));
    }
    Database db(file);
    // Only these two are required; the object tables further down are read if present.
    for (const char* table : {"node", "children"})
        if (!db.hasTable(table))
            throw Error(ResString(msg::kImportNotCherryTree).arg(QFileInfo(file).fileName(), QStringLiteral("no table \"%1\"").arg(QLatin1String(table))));
    struct Row {
        CherryNode node;
        qint64 father = 0;
        qint64 sequence = 0;
    };
    std::map<qint64, Row> rows;
    ReadContext context{settings};
    const qint64 textLimit = settings.limits.noteFileBytes * 4;
    db.each("SELECT node_id, name, txt, syntax, is_ro, is_richtxt FROM node", [&](sqlite3_stmt* s) {
        // CountNote does not fit here, as depths are unknown until the children table is read;
        // place checks those. Every row counts, even a node that never gets a place in the tree.
        if (++context.notes > settings.limits.maxNotes)
            throw Error(ResString(msg::kImportTooManyNotes).arg(settings.limits.maxNotes));
        Row& row = rows[sqlite3_column_int64(s, 0)];
        row.node.caption = ImportedCaption(Text(s, 1));
        const QString syntax = Text(s, 3);
        // The lowest bit is the read-only flag and the icon id sits above it: 23 shifts to 11, the
        // star.
        row.node.icon = IconForCherryNode(int(sqlite3_column_int64(s, 4) >> 1), IsCodeLanguage(syntax));
        row.node.content = std::make_shared<NodeContent>();
        if (sqlite3_column_bytes(s, 2) > textLimit) {
            // The node stays, with empty content, so its children keep their parent and only the
            // text is lost.
            result.warnings << ResString(msg::kImportSkipped).arg(row.node.caption, ResString(msg::kImportFileTooLarge).arg(SizeText(textLimit)));
            return;
        }
        const QString text = Text(s, 2);
        // Only the lowest bit tells rich text, stored as XML, from plain text.
        if (sqlite3_column_int64(s, 5) & 1) {
            QXmlStreamReader xml(text);
            if (xml.readNextStartElement() && xml.name() == QLatin1String("node")) ReadNodeElements(xml, *row.node.content, nullptr);
            while (!xml.atEnd()) xml.readNext();
            // Damaged XML in one node ends the whole import, not just that note.
            if (xml.hasError()) XmlError(xml, file);
        } else {
            row.node.content->runs.push_back(Run{text, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}});
        }
    });
    // Finds the content an object row belongs to; the query must have node_id as its first column.
    // Rows naming an unknown node give null and are dropped.
    auto objectOf = [&](sqlite3_stmt* s) -> NodeContent* {
        const auto it = rows.find(sqlite3_column_int64(s, 0));
        return it == rows.end() ? nullptr : it->second.node.content.get();
    };
    if (db.hasTable("codebox"))
        db.each("SELECT node_id, offset, txt FROM codebox", [&](sqlite3_stmt* s) {
            if (NodeContent* content = objectOf(s)) {
                Embedded object;
                object.kind = Embedded::Code;
                object.offset = sqlite3_column_int64(s, 1);
                object.text = Text(s, 2);
                content->objects.push_back(std::move(object));
            }
        });
    if (db.hasTable("grid"))
        db.each("SELECT node_id, offset, txt FROM grid", [&](sqlite3_stmt* s) {
            if (NodeContent* content = objectOf(s)) {
                Embedded object;
                object.kind = Embedded::Table;
                object.offset = sqlite3_column_int64(s, 1);
                QXmlStreamReader xml(Text(s, 2));
                // Other XML leaves the table without rows; it then inserts nothing but still
                // counts as an object for the offsets.
                if (xml.readNextStartElement() && xml.name() == QLatin1String("table")) object.rows = ReadTableRows(xml);
                if (xml.hasError()) XmlError(xml, file);
                content->objects.push_back(std::move(object));
            }
        });
    if (db.hasTable("image"))
        db.each("SELECT node_id, offset, anchor, png, filename FROM image", [&](sqlite3_stmt* s) {
            if (NodeContent* content = objectOf(s)) {
                Embedded object;
                object.kind = Embedded::Picture;
                object.offset = sqlite3_column_int64(s, 1);
                const int size = sqlite3_column_bytes(s, 3);
                const auto* data = static_cast<const char*>(sqlite3_column_blob(s, 3));
                if (Text(s, 2).isEmpty() && Text(s, 4).isEmpty() && data && size <= settings.limits.pictureBytes) {
                    // Makes a copy, because SQLite's pointer is valid only until the next step of
                    // the statement.
                    const QByteArray png(data, size);
                    if (png.startsWith("\x89PNG")) object.png = png;
                }
                // Added even with no picture data, as for anchors, embedded files and oversized
                // pictures, to keep later offsets right.
                content->objects.push_back(std::move(object));
            }
        });
    std::map<qint64, std::vector<std::pair<qint64, qint64>>> childrenOf;  // father -> (sequence, node)
    db.each("SELECT node_id, father_id, sequence FROM children", [&](sqlite3_stmt* s) {
        const qint64 id = sqlite3_column_int64(s, 0);
        // Links to ids missing from the node table are left out, so place can rely on rows having
        // every id it meets.
        if (rows.count(id)) childrenOf[sqlite3_column_int64(s, 1)].push_back({sqlite3_column_int64(s, 2), id});
    });
    // From the top (father 0) down; a node reached twice, or a loop, is taken once.
    std::set<qint64> placed;
    // A std::function because the lambda calls itself. Nodes that no chain from father 0 reaches
    // are never visited and do not appear in the result.
    std::function<void(qint64, std::vector<CherryNode>&, int)> place = [&](qint64 father, std::vector<CherryNode>& into, int depth) {
        auto it = childrenOf.find(father);
        if (it == childrenOf.end()) return;
        auto children = it->second;
        // Pairs compare by sequence, then by node id: (2,7), (1,9), (1,4) come out as nodes 4, 9,
        // 7.
        std::stable_sort(children.begin(), children.end());
        if (depth > settings.limits.maxDepth) throw Error(ResString(msg::kImportTooDeep).arg(settings.limits.maxDepth));
        for (const auto& [sequence, id] : children) {
            // Marked before descending: with 1 under 0, 2 under 1 and 1 under 2, the second
            // meeting with 1 is skipped, which ends the recursion. It also keeps a node already
            // moved out of rows from being used again.
            if (!placed.insert(id).second) continue;
            into.push_back(std::move(rows[id].node));
            place(id, into.back().children, depth + 1);
        }
    };
    std::vector<CherryNode> top;
    place(0, top, 1);
    Adopt(top, result.root, settings, work);
}

// ---- icons

int IconForCherryNode(int customIconId, bool codeNode) {
    // Our icons: 0 folder, 1 home, 5 text, 6 document, 9 calendar, 16 web
    // page, 17 script, 19 editor, 20 mail, 23 terminal, 24 help, 38 star,
    // 39 important, 42 warning, 43 information, 44 trash.
    static const int kNearest[] = {
        0,   // none
        38,  // circle-green
        42,  // circle-yellow
        39,  // circle-red
        0,   // circle-grey
        0,   // add
        44,  // remove
        38,  // done
        39,  // cancel
        44,  // edit_delete
        42,  // warning
        38,  // star
        43,  // info
        24,  // help
        1,   // home
        6,   // index
        20,  // mail
        16,  // html
        19,  // notes
        9,   // timestamp
        9,   // calendar
        23,  // terminal
        23,  // terminal-red
        17,  // python
        17,  // java
        5,   // bullet
        5,   // no icon
    };
    // Valid ids are 1 to 26, used directly as the index, so the order of the table must not
    // change. A chosen icon wins over the node's language: id 11 gives 38 even for a code node.
    if (customIconId > 0 && customIconId < int(std::size(kNearest))) return kNearest[customIconId];
    // Reached for 0, negative and too large ids: the script icon for code nodes, otherwise the
    // folder.
    return codeNode ? 17 : 0;
}

}  // namespace korvel
