#pragma once
// Reads RTF as a rich-edit control writes it into paragraphs, tables and
// pictures, and hands them to a sink: the document builder of the editor or
// the plain text of search. QtCore only, so search runs without QtGui.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>
#include <vector>

namespace korvel {

// True when the bytes start with "{\rtf".
bool LooksLikeRtf(const QByteArray& bytes);

// Characters that a text document uses for its own structure (frame marks,
// the object placeholder of images) or that are no characters at all.
bool ReservedInDocument(char16_t c);

namespace rtf {

enum class Underline : uint8_t { None, Single, Dotted, Dash, Wave };

struct CharState {
    int font = -1;
    int halfPoints = 24;
    int fg = 0;  // colour table index; 0 is "auto"
    int bg = 0;
    Underline underline = Underline::None;
    bool bold = false;
    bool italic = false;
    bool strike = false;
    int8_t valign = 0;  // 1 sub, 2 super
    bool operator==(const CharState&) const = default;
};

// How a list numbers its items; None: the paragraph is no list item.
enum class ListKind : uint8_t { None, Bullet, Decimal, LowerAlpha, UpperAlpha, LowerRoman, UpperRoman };

struct ParaState {
    int align = 0;  // 0 left, 1 centre, 2 right, 3 justify
    int li = 0, ri = 0, fi = 0, sb = 0, sa = 0, sl = 0;  // twips
    bool slmult = false;
    bool intbl = false;
    // Word 97 lists: \ls (0: none) and \ilvl. They win over the older \pn.
    int ls = 0;
    int ilvl = 0;
    // Word 6 numbering, from the paragraph's {\*\pn ...} group.
    ListKind pn = ListKind::None;
    int pnLevel = 0;
    int pnStart = 1;
};

// The list a paragraph is an item of. Items with the same id and level
// belong to one list, numbered in reading order.
struct ListRef {
    ListKind kind = ListKind::None;
    int id = 0;
    int level = 0;  // 0 to 8
};

struct Run {
    QString text;  // a line break inside the paragraph is U+2028
    CharState chr;
    int image = -1;  // index into Tables::pictures, text empty
};

struct Para {
    ParaState para;
    std::vector<Run> runs;  // a list item's fallback number text ({\pntext}, {\listtext}) left out
    ListRef list;
};

struct Cell {
    std::vector<Para> paras;
};

struct Row {
    std::vector<Cell> cells;
    std::vector<int> cellx;  // right boundaries, twips
};

enum class PictureKind : uint8_t { Png, Jpeg };

struct Picture {
    QByteArray data;
    PictureKind kind = PictureKind::Png;
    double width = 0, height = 0;  // pixels; 0 when not given
};

struct Font {
    QString name;
    int codePage = 0;  // 0: the document's
};

struct Colour {
    bool valid = false;  // an entry without parts is "auto"
    uint8_t red = 0, green = 0, blue = 0;
};

// What the runs of a paragraph refer to, as read so far.
struct Tables {
    QHash<int, Font> fonts;
    std::vector<Colour> colours;
    std::vector<Picture> pictures;
};

class Sink {
public:
    virtual ~Sink() = default;
    // A paragraph outside a table, in reading order.
    virtual void paragraph(const Para& para, const Tables& tables) = 0;
    // A whole table; columns is the widest row's cell count (at least 1).
    virtual void table(const std::vector<Row>& rows, std::size_t columns, const Tables& tables) = 0;
    // Pictures are only decoded from hex for a sink that shows them.
    virtual bool wantsPictures() const { return false; }
    // Only a picture the sink can show becomes a run of its paragraph.
    virtual bool acceptsPicture(const Picture&) { return false; }
};

// Malformed RTF never fails: what could be read is handed on, the rest is
// dropped. Safe on any thread.
void Parse(const QByteArray& bytes, Sink& sink);

}  // namespace rtf
}  // namespace korvel
