/*
 * Reads RTF bytes in one pass and hands finished paragraphs and tables to a Sink. A loop takes
 * tokens, looks control words up in one table and applies them to the state of the innermost
 * group, which an opening brace copies and a closing brace drops. Text collects as bytes, then as
 * runs of one format, then as paragraphs, which go to the sink directly or through cells and rows.
 * Font and list tables fill on the way, so they have to stand before the text that relies on them.
 */
#include "notes/rtf_parser.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "notes/rtf_tokenizer.h"
#include "platform/code_page.h"

namespace korvel {

// The mark must be the very first bytes: with a blank or a byte-order mark in front, LoadNoteText
// treats the file as plain text.
bool LooksLikeRtf(const QByteArray& bytes) { return bytes.startsWith("{\\rtf"); }

bool ReservedInDocument(char16_t c) {
    return (c >= 0xFDD0 && c <= 0xFDEF) || c == 0xFFFC || c == 0xFFFE || c == 0xFFFF;
}

namespace rtf {

namespace {

// Deeper groups share the state of the deepest kept one: a million nested
// groups must not cost a million states.
constexpr int kMaxKeptDepth = 512;
// Word's own limit; further cells of a row go into its last cell.
constexpr std::size_t kMaxColumns = 63;
// A table larger than this is split, so that a small file cannot ask for an
// enormous grid of empty cells.
constexpr std::size_t kMaxTableCells = 100000;
// Word's limits: nine levels to a list; lists and overrides are kept up to a
// bound, so that a small file cannot grow the tables without end.
constexpr int kListLevels = 9;
constexpr int kMaxLists = 10000;

// Decides what text() and chars() do with content. It is part of the group state, so an inner
// group inherits it until a word of its own changes it.
enum class Dest : uint8_t { Text, FontTable, ColorTable, Picture, Object, ListTable, ListOverrides, Pn };

// What one brace level remembers. It is copied at "{" and dropped at "}", which is how formatting
// set inside a group ends with the group.
struct GroupState {
    CharState chr;
    ParaState para;
    Dest dest = Dest::Text;
    int uc = 1;
    bool marker = false;  // inside a list item's fallback number text
};

// What a control word does, with words of the same effect sharing one value. A new word needs an
// entry in keywords(), and a new value also needs a case in Parser::word().
enum class Kw : uint8_t {
    None,
    // destinations
    Skip, FontTbl, ColorTbl, Pict, ShpPict, Object, Result, TextDest, ListMarker, ListTable, ListOverrideTable, Pn,
    // document
    Ansi, Mac, Pc, Pca, AnsiCpg, Deff, Uc, U,
    // fonts and colours
    F, FCharset, Cpg, Red, Green, Blue,
    // characters
    Plain, B, I, Ul, UlNone, Uld, UlDash, UlWave, Strike, Fs, Cf, Cb, Highlight, Sub, Super, NoSupSub,
    // paragraphs
    Pard, Ql, Qc, Qr, Qj, Li, Ri, Fi, Sb, Sa, Sl, SlMult, Intbl,
    // lists
    List, ListLevel, LevelNfc, ListId, Ls, Ilvl, PnLvlBlt, PnLvlBody, PnLvlCont, PnLvl, PnStart,
    PnDec, PnUcLtr, PnLcLtr, PnUcRm, PnLcRm,
    // text
    Par, Line, Tab, Emdash, Endash, Bullet, LQuote, RQuote, LDblQuote, RDblQuote, EmSpace, EnSpace, QmSpace,
    // tables
    Trowd, Cellx, Cell, Row, NestCell, NestRow,
    // pictures
    PngBlip, JpegBlip, OtherPict, PicWGoal, PicHGoal, PicScaleX, PicScaleY,
};

// A word missing here has no effect, but the text after it in its group is still read as note
// text. That is why groups to be left out need a Skip entry, unless the file marks them with \*.
// The keys view string literals, so they stay valid as long as the map.
const std::unordered_map<std::string_view, Kw>& keywords() {
    static const std::unordered_map<std::string_view, Kw> map = {
        // Groups whose text is not note text.
        {"info", Kw::Skip}, {"stylesheet", Kw::Skip},
        {"themedata", Kw::Skip}, {"datastore", Kw::Skip}, {"xmlnstbl", Kw::Skip}, {"colorschememapping", Kw::Skip},
        {"latentstyles", Kw::Skip}, {"rsidtbl", Kw::Skip}, {"fldinst", Kw::Skip}, {"header", Kw::Skip},
        {"headerl", Kw::Skip}, {"headerr", Kw::Skip}, {"headerf", Kw::Skip}, {"footer", Kw::Skip},
        {"footerl", Kw::Skip}, {"footerr", Kw::Skip}, {"footerf", Kw::Skip}, {"footnote", Kw::Skip},
        {"annotation", Kw::Skip}, {"revtbl", Kw::Skip}, {"filetbl", Kw::Skip},
        {"pgdsctbl", Kw::Skip}, {"objdata", Kw::Skip}, {"objclass", Kw::Skip}, {"nonshppict", Kw::Skip},
        {"pntxta", Kw::Skip}, {"pntxtb", Kw::Skip}, {"txe", Kw::Skip}, {"xe", Kw::Skip}, {"tc", Kw::Skip},
        {"template", Kw::Skip}, {"generator", Kw::Skip}, {"userprops", Kw::Skip}, {"docvar", Kw::Skip},
        {"bkmkstart", Kw::Skip}, {"bkmkend", Kw::Skip}, {"atnid", Kw::Skip}, {"atnauthor", Kw::Skip},
        {"author", Kw::Skip}, {"operator", Kw::Skip}, {"title", Kw::Skip}, {"subject", Kw::Skip},
        {"keywords", Kw::Skip}, {"doccomm", Kw::Skip}, {"company", Kw::Skip}, {"sp", Kw::Skip},
        {"shpinst", Kw::Skip}, {"nonesttables", Kw::Skip}, {"nesttableprops", Kw::Skip}, {"fchars", Kw::Skip},
        {"lchars", Kw::Skip}, {"pnseclvl", Kw::Skip}, {"formfield", Kw::Skip}, {"mmathPr", Kw::Skip},
        {"fonttbl", Kw::FontTbl}, {"colortbl", Kw::ColorTbl}, {"pict", Kw::Pict}, {"shppict", Kw::ShpPict},
        {"object", Kw::Object}, {"result", Kw::Result}, {"fldrslt", Kw::TextDest}, {"field", Kw::TextDest},
        {"pntext", Kw::ListMarker}, {"listtext", Kw::ListMarker},
        {"listtable", Kw::ListTable}, {"listoverridetable", Kw::ListOverrideTable}, {"pn", Kw::Pn},
        {"list", Kw::List}, {"listlevel", Kw::ListLevel}, {"levelnfc", Kw::LevelNfc}, {"levelnfcn", Kw::LevelNfc},
        {"listid", Kw::ListId}, {"ls", Kw::Ls}, {"ilvl", Kw::Ilvl},
        {"pnlvlblt", Kw::PnLvlBlt}, {"pnlvlbody", Kw::PnLvlBody}, {"pnlvlcont", Kw::PnLvlCont}, {"pnlvl", Kw::PnLvl},
        {"pnstart", Kw::PnStart}, {"pndec", Kw::PnDec}, {"pncard", Kw::PnDec}, {"pnord", Kw::PnDec},
        {"pnordt", Kw::PnDec}, {"pnucltr", Kw::PnUcLtr}, {"pnlcltr", Kw::PnLcLtr}, {"pnucrm", Kw::PnUcRm},
        {"pnlcrm", Kw::PnLcRm},
        {"ansi", Kw::Ansi}, {"mac", Kw::Mac}, {"pc", Kw::Pc}, {"pca", Kw::Pca}, {"ansicpg", Kw::AnsiCpg},
        {"deff", Kw::Deff}, {"uc", Kw::Uc}, {"u", Kw::U},
        {"f", Kw::F}, {"fcharset", Kw::FCharset}, {"cpg", Kw::Cpg},
        {"red", Kw::Red}, {"green", Kw::Green}, {"blue", Kw::Blue},
        {"plain", Kw::Plain}, {"b", Kw::B}, {"i", Kw::I}, {"ul", Kw::Ul}, {"ulnone", Kw::UlNone},
        {"uld", Kw::Uld}, {"uldash", Kw::UlDash}, {"uldashd", Kw::UlDash}, {"uldashdd", Kw::UlDash},
        {"ulwave", Kw::UlWave}, {"ulhwave", Kw::UlWave}, {"ululdbwave", Kw::UlWave}, {"uldb", Kw::Ul},
        {"ulth", Kw::Ul}, {"ulw", Kw::Ul}, {"strike", Kw::Strike}, {"striked", Kw::Strike}, {"fs", Kw::Fs},
        {"cf", Kw::Cf}, {"cb", Kw::Cb}, {"chcbpat", Kw::Cb}, {"highlight", Kw::Highlight}, {"sub", Kw::Sub},
        {"super", Kw::Super}, {"nosupersub", Kw::NoSupSub},
        {"pard", Kw::Pard}, {"ql", Kw::Ql}, {"qc", Kw::Qc}, {"qr", Kw::Qr}, {"qj", Kw::Qj}, {"qd", Kw::Qj},
        {"li", Kw::Li}, {"lin", Kw::Li}, {"ri", Kw::Ri}, {"rin", Kw::Ri}, {"fi", Kw::Fi}, {"sb", Kw::Sb},
        {"sa", Kw::Sa}, {"sl", Kw::Sl}, {"slmult", Kw::SlMult}, {"intbl", Kw::Intbl},
        {"par", Kw::Par}, {"sect", Kw::Par}, {"page", Kw::Par}, {"line", Kw::Line}, {"lbr", Kw::Line},
        {"tab", Kw::Tab}, {"emdash", Kw::Emdash}, {"endash", Kw::Endash}, {"bullet", Kw::Bullet},
        {"lquote", Kw::LQuote}, {"rquote", Kw::RQuote}, {"ldblquote", Kw::LDblQuote},
        {"rdblquote", Kw::RDblQuote}, {"emspace", Kw::EmSpace}, {"enspace", Kw::EnSpace},
        {"qmspace", Kw::QmSpace},
        {"trowd", Kw::Trowd}, {"cellx", Kw::Cellx}, {"cell", Kw::Cell}, {"row", Kw::Row},
        {"nestcell", Kw::NestCell}, {"nestrow", Kw::NestRow},
        {"pngblip", Kw::PngBlip}, {"jpegblip", Kw::JpegBlip}, {"wmetafile", Kw::OtherPict},
        {"emfblip", Kw::OtherPict}, {"dibitmap", Kw::OtherPict}, {"wbitmap", Kw::OtherPict},
        {"macpict", Kw::OtherPict}, {"pmmetafile", Kw::OtherPict}, {"picwgoal", Kw::PicWGoal},
        {"pichgoal", Kw::PicHGoal}, {"picscalex", Kw::PicScaleX}, {"picscaley", Kw::PicScaleY},
    };
    return map;
}

// The Windows code page of a font charset; 0 when the charset says nothing.
int codePageOfCharset(int charset) {
    // On 0, fontPage() and commitFont() use the document's own page in place of a font page.
    switch (charset) {
        case 0: return 1252;
        case 2: return 1252;  // symbol fonts: keep the bytes' Latin reading
        case 77: return 10000;
        case 128: return 932;
        case 129: return 949;
        case 130: return 1361;
        case 134: return 936;
        case 136: return 950;
        case 161: return 1253;
        case 162: return 1254;
        case 163: return 1258;
        case 177: return 1255;
        case 178: return 1256;
        case 186: return 1257;
        case 204: return 1251;
        case 222: return 874;
        case 238: return 1250;
        case 254: return 437;
        case 255: return 850;
        default: return 0;
    }
}

// A list level's number format (\levelnfc).
ListKind kindOfNfc(int nfc) {
    switch (nfc) {
        case 1: return ListKind::UpperRoman;
        case 2: return ListKind::LowerRoman;
        case 3: return ListKind::UpperAlpha;
        case 4: return ListKind::LowerAlpha;
        case 23: return ListKind::Bullet;
        // resolveList() then yields no list, and the paragraph keeps its fallback marker text.
        case 255: return ListKind::None;  // a level without any number
        default: return ListKind::Decimal;  // the many other ways of counting
    }
}

// RTF itself is ASCII, so only pages that read ASCII as ASCII can be meant
// (not EBCDIC or UTF-16 pages that a broken file might name).
bool asciiCompatible(const CodePage* page) {
    // Never destroyed: a reader on another thread (the search index's) may
    // still ask while the program ends.
    static std::mutex& mutex = *new std::mutex;
    // The answer is kept per page, since the test decodes a whole string and the same few pages
    // are asked for again and again.
    static auto& known = *new std::unordered_map<const CodePage*, bool>;
    std::lock_guard lock(mutex);
    auto it = known.find(page);
    if (it != known.end()) return it->second;
    QByteArray ascii;
    // The printable characters from 0x20 to 0x7E, 95 in all; one that decodes differently rules
    // the page out.
    for (char c = 0x20; c < 0x7F; ++c) ascii.append(c);
    const bool ok = page->decode(ascii) == QLatin1String(ascii);
    known.emplace(page, ok);
    return ok;
}

// Null both for a number without a page and for a page that fails the ASCII test; callers then
// keep or choose another.
const CodePage* usablePage(int number) {
    const CodePage* page = CodePage::forNumber(number);
    return page && asciiCompatible(page) ? page : nullptr;
}

// Never null: the page asked for, else 1252, else the ANSI page.
const CodePage* pageOrFallback(int number) {
    if (const CodePage* page = usablePage(number)) return page;
    if (const CodePage* page = CodePage::forNumber(1252)) return page;
    return &CodePage::ansi();
}

// Reads one stream from start to end. The tables, list counters and open rows live in members and
// are not reset, so a second stream needs a new Parser. The sink is held by reference and must
// outlive it.
class Parser {
public:
    explicit Parser(Sink& sink) : sink_(sink), wantsPictures_(sink.wantsPictures()) {
        docPage_ = pageOrFallback(1252);
        states_.reserve(64);
        // The base state below all groups. endGroup() does not pop it, so cur() is valid even at
        // depth 0.
        states_.push_back(GroupState());
    }

    void read(const QByteArray& bytes) {
        Tokenizer tokenizer(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        for (;;) {
            const Token t = tokenizer.next();
            if (t.type == TokenType::End) break;
            // In a skipped group only braces count. For {\info{\title x}}, \info starts the skip,
            // the inner braces take skipNesting_ to 1 and back to 0, and the last brace ends both
            // the skip and the group that was begun before it.
            if (!skipping_) {
                handle(t);
            } else if (t.type == TokenType::GroupStart) {
                ++skipNesting_;
            } else if (t.type == TokenType::GroupEnd) {
                if (skipNesting_ > 0) {
                    --skipNesting_;
                } else {
                    skipping_ = false;
                    endGroup();
                }
            }
            // The outermost group has just closed; started_ keeps this from firing ahead of the
            // first brace.
            if (depth_ == 0 && started_) {
                if (tokenizer.onlySpaceLeft()) break;
                // A stray closing brace (one typed into an inserted table cell)
                // must not lose the rest of the note: read on.
                beginGroup();
            }
        }
        finish();
    }

private:
    GroupState& cur() { return states_.back(); }

    void handle(const Token& t) {
        // Both flags hold for exactly one token, so they are taken and cleared before anything
        // else. \* thus marks just the word that directly follows, and only the token right after
        // "{" counts as first.
        const bool star = starPending_;
        starPending_ = false;
        const bool first = groupFirst_;
        groupFirst_ = false;
        if (t.type == TokenType::GroupStart) {
            ucSkip_ = 0;
            beginGroup();
            groupFirst_ = true;
            return;
        }
        if (t.type == TokenType::GroupEnd) {
            ucSkip_ = 0;
            endGroup();
            return;
        }
        if (depth_ == 0) return;  // nothing outside the document's group
        if (ucSkip_ > 0) {
            // The fallback text of \uN: each byte, escape or control word counts as one.
            if (t.type == TokenType::Text) {
                // The fallback may be part of a longer token: with ucSkip_ 1 and the text "?abc",
                // n is 1 and "abc" is read as note text.
                std::size_t n = std::min<std::size_t>(ucSkip_, t.text.size());
                ucSkip_ -= static_cast<int>(n);
                if (n < t.text.size()) text(t.text.substr(n), false);
            } else {
                --ucSkip_;
            }
            return;
        }
        switch (t.type) {
            case TokenType::Text: text(t.text, false); break;
            case TokenType::Hex: {
                const char c = static_cast<char>(t.byte);
                text(std::string_view(&c, 1), true);
                break;
            }
            case TokenType::Binary:
                // Raw picture bytes, which need no hex decoding; in other destinations they are
                // dropped.
                if (cur().dest == Dest::Picture) pict_.append(t.text.data(), static_cast<qsizetype>(t.text.size()));
                break;
            case TokenType::Symbol: symbol(t.byte); break;
            case TokenType::Word: word(t, star, first); break;
            default: break;
        }
    }

    void beginGroup() {
        ++depth_;
        started_ = true;
        // Past the limit depth_ still counts but no state is pushed. endGroup() makes the same
        // test before it lowers depth_, so pushes and pops stay paired: a group at depth 513 does
        // neither.
        if (depth_ <= kMaxKeptDepth) states_.push_back(states_.back());
    }

    void endGroup() {
        if (depth_ == 0) return;
        // The closing brace of the \list group itself; its levels and id are complete now.
        if (depth_ == listDepth_) commitList();
        if (depth_ == 1) {
            // Saved before the pop, because finish() may still have a last paragraph without \par
            // to deliver in this format.
            closedPara_ = cur().para;
            closedParaSet_ = true;
        }
        if (depth_ <= kMaxKeptDepth && states_.size() > 1) {
            // Destination and marker are noted before the pop and compared with the outer state
            // after it. A group nested inside a picture goes from Picture to Picture and finishes
            // nothing; leaving the picture's outermost group does.
            const Dest leaving = cur().dest;
            const bool leavingMarker = cur().marker;
            // Catches an entry whose name had no closing semicolon. After a semicolon fontEntry_
            // is already -1 and this does nothing.
            if (leaving == Dest::FontTable) commitFont();
            states_.pop_back();
            if (leaving == Dest::Picture && cur().dest != Dest::Picture) finishPicture();
            if (leaving == Dest::FontTable && cur().dest != Dest::FontTable) fontEntry_ = -1;
            // The {\pn} group describes the paragraph it stands in.
            if (leaving == Dest::Pn && cur().dest != Dest::Pn) applyPn(cur().para);
            if (leavingMarker && !cur().marker) {
                // The flush puts a run boundary at the marker's end, so takePara() can cut it out
                // by whole runs.
                flushRun();
                if (markerStart_ >= 0) markerEnd_ = static_cast<int>(runs_.size());
            }
        }
        --depth_;
        // The outer group may use another font, and with it another code page.
        pageCacheValid_ = false;
    }

    void skipGroup() {
        skipping_ = true;
        skipNesting_ = 0;
    }

    void symbol(unsigned char s) {
        switch (s) {
            case '*': starPending_ = true; break;
            case '~': chars(u"\u00A0"); break;
            case '_': chars(u"\u2011"); break;
            case '-': chars(u"\u00AD"); break;
            case '\r':
            // A backslash before a line end works like \par.
            case '\n': if (cur().dest == Dest::Text) endParagraph(); break;
            case '\t': chars(u"\t"); break;
            default: break;
        }
    }

    // first: the word opens its group.
    void word(const Token& t, bool star, bool first) {
        const auto& map = keywords();
        auto it = map.find(t.text);
        const Kw kw = it == map.end() ? Kw::None : it->second;
        // Apart from these four, a word after \* drops its whole group, even if keywords() knows
        // it.
        if (star && kw != Kw::ShpPict && kw != Kw::Pn && kw != Kw::ListTable && kw != Kw::ListOverrideTable) {
            skipGroup();  // an ignorable destination we do not read
            return;
        }
        GroupState& s = cur();
        const int p = t.param;
        // For switches such as \b: \b and \b1 turn it on, \b0 turns it off.
        const bool on = !t.hasParam || p != 0;
        switch (kw) {
            case Kw::None: break;
            case Kw::Skip: skipGroup(); break;
            case Kw::FontTbl: s.dest = Dest::FontTable; fontEntry_ = -1; break;
            case Kw::ColorTbl:
                s.dest = Dest::ColorTable;
                colourHasParts_ = false;
                red_ = green_ = blue_ = 0;
                break;
            case Kw::Pict:
                s.dest = Dest::Picture;
                // Everything finishPicture() reads is reset here, so size and kind of an earlier
                // picture do not carry over. A scale of 100 percent means unscaled.
                pict_.clear();
                pictKind_ = 0;
                pictHalfByte_ = -1;
                pictW_ = pictH_ = 0;
                pictScaleX_ = pictScaleY_ = 100;
                break;
            case Kw::ShpPict:
            case Kw::Result:
            // Turns reading back on inside a group whose own text is ignored: \object drops its
            // text, and the \result in it is read as note text.
            case Kw::TextDest: s.dest = Dest::Text; break;
            case Kw::ListMarker:
                s.dest = Dest::Text;
                // Only a group of its own is a marker: text after a stray word stays text.
                if (first && !s.marker) {
                    // Kept in the group state, so groups nested in the marker belong to it and do
                    // not open a second one.
                    s.marker = true;
                    flushRun();
                    // A paragraph keeps the start of its first marker; a later marker group only
                    // moves the end.
                    if (markerStart_ < 0) markerStart_ = static_cast<int>(runs_.size());
                }
                break;
            case Kw::ListTable: s.dest = Dest::ListTable; break;
            case Kw::ListOverrideTable: s.dest = Dest::ListOverrides; break;
            case Kw::Pn:
                s.dest = Dest::Pn;
                pn_ = PnGroup();
                break;
            case Kw::List:
                if (s.dest != Dest::ListTable) break;
                // Stores a list still open, if there is one, before its fields are reused.
                commitList();
                // endGroup() compares against this depth to find the brace that ends the list.
                listDepth_ = depth_;
                listLevels_.clear();
                listId_ = 0;
                break;
            case Kw::ListLevel:
                // A level counts as decimal until its \levelnfc says otherwise. Levels past the
                // ninth are not added.
                if (s.dest == Dest::ListTable && listDepth_ > 0 && listLevels_.size() < static_cast<std::size_t>(kListLevels))
                    listLevels_.push_back(ListKind::Decimal);
                break;
            case Kw::LevelNfc:
                if (s.dest == Dest::ListTable && !listLevels_.empty()) listLevels_.back() = kindOfNfc(p);
                break;
            case Kw::ListId:
                if (s.dest == Dest::ListTable) {
                    listId_ = p;
                    listIdSet_ = true;
                }
                // Remembered for the \ls that follows: \listid5\ls1 in the override table makes
                // overrides_[1] equal 5.
                if (s.dest == Dest::ListOverrides) overrideListId_ = p;
                break;
            case Kw::Ls:
                if (s.dest == Dest::ListOverrides) {
                    // At the limit new numbers are refused, but one already known can still be
                    // changed.
                    if (t.hasParam && (overrides_.size() < static_cast<std::size_t>(kMaxLists) || overrides_.contains(p))) overrides_[p] = overrideListId_;
                } else if (s.dest == Dest::Text) {
                    // 0 means no list, and a negative number is read as 0.
                    s.para.ls = std::max(0, p);
                }
                break;
            case Kw::Ilvl: if (s.dest == Dest::Text) s.para.ilvl = std::clamp(p, 0, kListLevels - 1); break;
            case Kw::PnLvlBlt: pn_.bullet = true; break;
            case Kw::PnLvlBody: pn_.body = true; break;
            case Kw::PnLvlCont: pn_.cont = true; break;
            case Kw::PnLvl:
                // \pnlvl counts from 1 and levels here from 0: \pnlvl1 gives 0 and \pnlvl9 gives
                // 8.
                pn_.level = std::clamp(p - 1, 0, kListLevels - 1);
                pn_.outline = true;
                break;
            case Kw::PnStart: pn_.start = std::max(1, p); break;
            case Kw::PnDec: pn_.number = ListKind::Decimal; break;
            case Kw::PnUcLtr: pn_.number = ListKind::UpperAlpha; break;
            case Kw::PnLcLtr: pn_.number = ListKind::LowerAlpha; break;
            case Kw::PnUcRm: pn_.number = ListKind::UpperRoman; break;
            case Kw::PnLcRm: pn_.number = ListKind::LowerRoman; break;
            case Kw::Object: s.dest = Dest::Object; break;
            case Kw::Ansi: setDocPage(1252); break;
            case Kw::Mac: setDocPage(10000); break;
            case Kw::Pc: setDocPage(437); break;
            case Kw::Pca: setDocPage(850); break;
            case Kw::AnsiCpg: if (t.hasParam) setDocPage(p); break;
            case Kw::Deff:
                if (t.hasParam) {
                    defaultFont_ = p;
                    // The group is already open when \deff comes, so its state needs the font as
                    // well; \plain later returns to defaultFont_.
                    s.chr.font = p;
                }
                break;
            case Kw::Uc: s.uc = std::clamp(t.hasParam ? p : 1, 0, 1000); break;
            case Kw::U: {
                if (!t.hasParam) break;
                int code = p < 0 ? p + 65536 : p;
                if (code >= 0x20 && code <= 0xFFFF && !ReservedInDocument(static_cast<char16_t>(code))) {
                    const char16_t c = static_cast<char16_t>(code);
                    chars(std::u16string_view(&c, 1));
                } else if (code == 9) {
                    chars(u"\t");
                }
                // Set even when the character was refused, so its fallback does not show up in its
                // place.
                ucSkip_ = s.uc;
                break;
            }
            case Kw::F:
                if (!t.hasParam) break;
                if (s.dest == Dest::FontTable) {
                    // In the font table \f opens an entry, so a previous one without a semicolon
                    // is stored first.
                    commitFont();
                    fontEntry_ = p;
                    fontCharsetPage_ = 0;
                    fontName_.clear();
                } else {
                    s.chr.font = p;
                    pageCacheValid_ = false;
                }
                break;
            // This and \cpg write the same field, so the later of the two decides.
            case Kw::FCharset: if (s.dest == Dest::FontTable) fontCharsetPage_ = codePageOfCharset(p); break;
            case Kw::Cpg: if (s.dest == Dest::FontTable && p > 0) fontCharsetPage_ = p; break;
            case Kw::Red: red_ = std::clamp(p, 0, 255); colourHasParts_ = true; break;
            case Kw::Green: green_ = std::clamp(p, 0, 255); colourHasParts_ = true; break;
            case Kw::Blue: blue_ = std::clamp(p, 0, 255); colourHasParts_ = true; break;
            case Kw::Plain:
                s.chr = CharState();
                s.chr.font = defaultFont_;
                pageCacheValid_ = false;
                break;
            case Kw::B: s.chr.bold = on; break;
            case Kw::I: s.chr.italic = on; break;
            case Kw::Ul: s.chr.underline = on ? Underline::Single : Underline::None; break;
            case Kw::UlNone: s.chr.underline = Underline::None; break;
            case Kw::Uld: s.chr.underline = on ? Underline::Dotted : Underline::None; break;
            case Kw::UlDash: s.chr.underline = on ? Underline::Dash : Underline::None; break;
            case Kw::UlWave: s.chr.underline = on ? Underline::Wave : Underline::None; break;
            case Kw::Strike: s.chr.strike = on; break;
            // The size is in half points, so \fs24 is 12 points. Zero, a negative or a missing
            // number leaves the size as it was.
            case Kw::Fs: if (t.hasParam && p > 0) s.chr.halfPoints = std::min(p, 3276); break;
            case Kw::Cf: s.chr.fg = std::max(0, p); break;
            case Kw::Cb:
            case Kw::Highlight: s.chr.bg = std::max(0, p); break;
            case Kw::Sub: s.chr.valign = on ? 1 : 0; break;
            case Kw::Super: s.chr.valign = on ? 2 : 0; break;
            case Kw::NoSupSub: s.chr.valign = 0; break;
            // Also drops the list, the \pn numbering and \intbl of the paragraph; the character
            // format stays.
            case Kw::Pard: s.para = ParaState(); break;
            case Kw::Ql: s.para.align = 0; break;
            case Kw::Qc: s.para.align = 1; break;
            case Kw::Qr: s.para.align = 2; break;
            case Kw::Qj: s.para.align = 3; break;
            case Kw::Li: s.para.li = twips(p); break;
            case Kw::Ri: s.para.ri = twips(p); break;
            case Kw::Fi: s.para.fi = twips(p); break;
            case Kw::Sb: s.para.sb = twips(p); break;
            case Kw::Sa: s.para.sa = twips(p); break;
            case Kw::Sl: s.para.sl = twips(p); break;
            case Kw::SlMult: s.para.slmult = on; break;
            case Kw::Intbl:
                s.para.intbl = on;
                // \intbl after \row announces another row, so endParagraph() collects for cells
                // again.
                rowJustEnded_ = false;
                break;
            case Kw::Par: if (s.dest == Dest::Text) endParagraph(); break;
            case Kw::Line: chars(u"\u2028"); break;
            case Kw::Tab: chars(u"\t"); break;
            case Kw::Emdash: chars(u"\u2014"); break;
            case Kw::Endash: chars(u"\u2013"); break;
            case Kw::Bullet: chars(u"\u2022"); break;
            case Kw::LQuote: chars(u"\u2018"); break;
            case Kw::RQuote: chars(u"\u2019"); break;
            case Kw::LDblQuote: chars(u"\u201C"); break;
            case Kw::RDblQuote: chars(u"\u201D"); break;
            case Kw::EmSpace: chars(u"\u2003"); break;
            case Kw::EnSpace: chars(u"\u2002"); break;
            case Kw::QmSpace: chars(u"\u2005"); break;
            case Kw::Trowd:
                // A new row definition replaces the cell edges; a row without \trowd goes on using
                // the last ones.
                cellx_.clear();
                rowJustEnded_ = false;
                break;
            case Kw::Cellx: if (cellx_.size() < kMaxColumns) cellx_.push_back(twips(p)); break;
            case Kw::Cell: if (s.dest == Dest::Text) endCell(); break;
            case Kw::Row: if (s.dest == Dest::Text) endRow(); break;
            case Kw::NestCell:
                // Nested tables are flattened: their cells become paragraphs of the outer cell.
                if (s.dest == Dest::Text) cellParas_.push_back(takePara());
                break;
            case Kw::NestRow: break;
            case Kw::PngBlip: pictKind_ = 1; break;
            case Kw::JpegBlip: pictKind_ = 2; break;
            case Kw::OtherPict: pictKind_ = -1; break;
            case Kw::PicWGoal: pictW_ = std::max(0, p); break;
            case Kw::PicHGoal: pictH_ = std::max(0, p); break;
            case Kw::PicScaleX: pictScaleX_ = std::clamp(p, 1, 10000); break;
            case Kw::PicScaleY: pictScaleY_ = std::clamp(p, 1, 10000); break;
        }
    }

    // Lengths beyond a few metres are nonsense; keep them sane for the layout.
    static int twips(int value) { return std::clamp(value, -1000000, 1000000); }

    // An unknown or unsuitable page leaves the current one in force, so a broken \ansicpg does no
    // more than keep the earlier choice.
    void setDocPage(int number) {
        if (const CodePage* page = usablePage(number)) docPage_ = page;
        pageCacheValid_ = false;
    }

    // Cached because every escaped high byte asks for it. \f, \plain, a group's end, a new
    // document page and a newly stored font clear the cache. Opening a group need not, as it
    // copies the font.
    const CodePage* fontPage() {
        if (!pageCacheValid_) {
            pageCache_ = docPage_;
            auto it = tables_.fonts.constFind(cur().chr.font);
            if (it != tables_.fonts.constEnd() && it->codePage > 0) pageCache_ = pageOrFallback(it->codePage);
            pageCacheValid_ = true;
        }
        return pageCache_;
    }

    // ---- text -------------------------------------------------------------

    // Literal bytes (escaped = false) or one \'hh byte (escaped = true).
    void text(std::string_view bytes, bool escaped) {
        switch (cur().dest) {
            case Dest::Text: break;
            case Dest::FontTable: fontText(bytes); return;
            case Dest::ColorTable: colourText(bytes); return;
            // Picture data is made of plain hex digits, so escaped bytes are not part of it.
            case Dest::Picture: if (!escaped) pictHex(bytes); return;
            case Dest::Object:
            case Dest::ListTable:
            case Dest::ListOverrides:
            case Dest::Pn: return;
        }
        // Must precede the first byte: a change of format has to close the old run before new text
        // is added.
        beforeContent();
        // Escaped bytes are in the font's code page. Literal high bytes only
        // come from hand-made text (the table insertion writes cell texts
        // unescaped), which is in the file's own code page.
        const std::size_t n = bytes.size();
        std::size_t i = 0;
        while (i < n) {
            std::size_t start = i;
            while (i < n && static_cast<unsigned char>(bytes[i]) >= 0x20 && static_cast<unsigned char>(bytes[i]) < 0x80)
                ++i;
            // ASCII carries no page, so it neither switches bytesPage_ nor forces a flush.
            if (i > start) appendBytes(bytes.data() + start, i - start, nullptr);
            if (i >= n) break;
            const unsigned char b = static_cast<unsigned char>(bytes[i]);
            if (b >= 0x80) {
                appendBytes(bytes.data() + i, 1, escaped ? fontPage() : docPage_);
            } else if (b == '\t') {
                chars(u"\t");
            } else if (escaped && b >= 0x20) {
                appendBytes(bytes.data() + i, 1, nullptr);
            }
            ++i;  // other control bytes carry no text
        }
    }

    // page == nullptr: ASCII, which reads the same in every page.
    void appendBytes(const char* data, std::size_t size, const CodePage* page) {
        // Bytes stay undecoded while the page is the same, because one character may be spread
        // over several tokens. In page 932, \'83 followed by a literal A is the pair 83 41, which
        // has to reach decode() together.
        if (page && page != bytesPage_) {
            flushBytes();
            bytesPage_ = page;
        }
        bytes_.append(data, size);
    }

    void flushBytes() {
        if (bytes_.empty()) return;
        // bytesPage_ is null until the first high byte arrives; what was collected up to then is
        // ASCII alone.
        const CodePage* page = bytesPage_ ? bytesPage_ : docPage_;
        QString text = page->decode(bytes_.data(), static_cast<qsizetype>(bytes_.size()));
        // A page may still map a byte to a control character; the document takes none.
        text.removeIf([](QChar c) { return (c.unicode() < 0x20 && c != u'\t') || ReservedInDocument(c.unicode()); });
        runText_ += text;
        bytes_.clear();
    }

    void chars(std::u16string_view s) {
        if (cur().dest != Dest::Text) return;
        beforeContent();
        // Waiting bytes stand before this character in the text, so they are decoded first.
        flushBytes();
        runText_.append(QStringView(s.data(), static_cast<qsizetype>(s.size())));
    }

    // Starts a new run when the character format has changed.
    void beforeContent() {
        // The format is compared when content arrives, not when a word changes it, so \b\b0 with
        // nothing in between starts no run.
        const CharState& now = cur().chr;
        if (!(now == runChr_)) {
            // flushRun() labels the text with runChr_, so the flush has to come before the new
            // format is stored.
            flushRun();
            runChr_ = now;
        }
    }

    void flushRun() {
        flushBytes();
        if (!runText_.isEmpty()) {
            // -1 marks a text run; a picture run has empty text and an index into
            // tables_.pictures.
            runs_.push_back(Run{runText_, runChr_, -1});
            runText_.clear();
        }
    }

    // ---- font and colour tables ---------------------------------------------

    void fontText(std::string_view bytes) {
        for (char c : bytes) {
            if (c == ';') {
                commitFont();
            } else if (fontEntry_ >= 0 && fontName_.size() < 256) {
                fontName_.append(c);
            }
        }
    }

    void commitFont() {
        if (fontEntry_ < 0) return;
        Font font;
        font.codePage = fontCharsetPage_;
        // The name is decoded only now, when the charset or code page of the entry is known.
        const CodePage* page = fontCharsetPage_ > 0 ? pageOrFallback(fontCharsetPage_) : docPage_;
        font.name = page->decode(fontName_).trimmed();
        tables_.fonts.insert(fontEntry_, font);
        fontEntry_ = -1;
        fontName_.clear();
        // The stored font may be the one in use.
        pageCacheValid_ = false;
    }

    void colourText(std::string_view bytes) {
        for (char c : bytes) {
            if (c != ';') continue;
            // Each semicolon ends one entry, even an empty one, so positions match \cf numbers.
            // For ";\red255\green0\blue0;" entry 0 has no parts and entry 1 is red.
            tables_.colours.push_back(Colour{colourHasParts_, static_cast<uint8_t>(red_), static_cast<uint8_t>(green_), static_cast<uint8_t>(blue_)});
            colourHasParts_ = false;
            red_ = green_ = blue_ = 0;
        }
    }

    // ---- pictures -----------------------------------------------------------

    void pictHex(std::string_view bytes) {
        // Skips the decoding when finishPicture() would throw the result away.
        if (pictKind_ < 0 || !wantsPictures_) return;
        for (char c : bytes) {
            int v;
            if (c >= '0' && c <= '9') v = c - '0';
            else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
            else continue;
            // The first digit waits in a member because a pair may be split by a line break or a
            // token end. "4" then "F" gives 4 * 16 + 15 = 79.
            if (pictHalfByte_ < 0) {
                pictHalfByte_ = v;
            } else {
                pict_.append(static_cast<char>(pictHalfByte_ * 16 + v));
                pictHalfByte_ = -1;
            }
        }
    }

    void finishPicture() {
        QByteArray data = std::move(pict_);
        pict_ = QByteArray();
        // pictKind_ is still 0 if no format word came; such data is dropped like that of a skipped
        // kind.
        if (!wantsPictures_ || pictKind_ <= 0 || data.isEmpty()) return;
        Picture picture;
        picture.data = std::move(data);
        picture.kind = pictKind_ == 1 ? PictureKind::Png : PictureKind::Jpeg;
        // 15 twips make one pixel at 96 dpi. A goal of 1440 at 50 percent gives 1440 / 15 * 0.5 =
        // 48. Without a goal the width is not set.
        if (pictW_ > 0) picture.width = pictW_ / 15.0 * pictScaleX_ / 100.0;
        if (pictH_ > 0) picture.height = pictH_ / 15.0 * pictScaleY_ / 100.0;
        // The picture's group sits in the text; its format is the text's around it.
        if (cur().dest != Dest::Text || !sink_.acceptsPicture(picture)) return;
        // Text before the picture is closed into its own run, so the order of runs is the reading
        // order.
        beforeContent();
        flushRun();
        tables_.pictures.push_back(std::move(picture));
        runs_.push_back(Run{QString(), runChr_, static_cast<int>(tables_.pictures.size() - 1)});
    }

    // ---- paragraphs and tables ------------------------------------------------

    // ---- lists ----------------------------------------------------------------

    void commitList() {
        // Does nothing to lists_ when no list is open or it had no \listid. The levels wait until
        // here because the id may follow them. At the limit a known id can still be replaced.
        if (listDepth_ > 0 && listIdSet_ && (lists_.size() < static_cast<std::size_t>(kMaxLists) || lists_.contains(listId_)))
            lists_[listId_] = listLevels_;
        listDepth_ = 0;
        listIdSet_ = false;
        listLevels_.clear();
    }

    void applyPn(ParaState& para) const {
        // The order of the tests settles contradictions: \pnlvlcont beats everything, and a number
        // format counts unless \pnlvlblt is set. So {\pn\pnlvlbody\pndec\pnstart3} gives Decimal,
        // level 0, start 3.
        ListKind kind = ListKind::None;
        if (pn_.cont) kind = ListKind::None;  // an unnumbered paragraph inside a list
        else if (pn_.number != ListKind::None && !pn_.bullet) kind = pn_.number;
        else if (pn_.bullet) kind = ListKind::Bullet;
        else if (pn_.body) kind = ListKind::Decimal;
        else if (pn_.outline) kind = ListKind::Bullet;  // an outline level without a number is a bullet
        para.pn = kind;
        para.pnLevel = pn_.level;
        para.pnStart = pn_.start;
    }

    // The list of a paragraph that ends now. digits: its fallback number
    // text had one, for a \ls that no list table describes.
    ListRef resolveList(const ParaState& p, bool digits) {
        ListRef ref;
        if (p.ls > 0) {
            // A paragraph with \ls takes precedence over \pn and also ends a run of Word 6 items.
            pnRun_ = false;
            ListKind kind = digits ? ListKind::Decimal : ListKind::Bullet;
            auto o = overrides_.find(p.ls);
            auto l = o == overrides_.end() ? lists_.end() : lists_.find(o->second);
            // A level deeper than the list describes uses its last one: with three levels and ilvl
            // 5 the index is min(5, 2) = 2.
            if (l != lists_.end() && !l->second.empty())
                kind = l->second[std::min<std::size_t>(static_cast<std::size_t>(p.ilvl), l->second.size() - 1)];
            if (kind != ListKind::None) ref = ListRef{kind, p.ls, p.ilvl};
            return ref;
        }
        if (p.pn == ListKind::None) {
            pnRun_ = false;
            return ref;
        }
        // Word 6 numbering has no list ids: in a run of numbered paragraphs
        // the items of one kind and level are one list, and a run that
        // starts where the last such list stopped (\pnstart) goes on with it.
        if (!pnRun_) {
            // Only the lists of the run are forgotten. recentPn_ keeps their ids and counts, so a
            // later run can go on with them.
            runPn_.clear();
            pnRun_ = true;
        }
        const std::pair<int, int> key{static_cast<int>(p.pn), p.pnLevel};
        int id;
        if (auto inRun = runPn_.find(key); inRun != runPn_.end()) {
            id = inRun->second;
        } else {
            auto last = recentPn_.find(key);
            // After items 1 to 3 the count is 3; if a plain paragraph follows and then \pnstart4,
            // 4 - 1 matches and the old id is used again. \pnstart1 starts a new list.
            const bool goesOn = p.pnStart > 1 && last != recentPn_.end() && last->second.count == p.pnStart - 1;
            id = goesOn ? last->second.id : --pnNextId_;
            runPn_[key] = id;
            if (!goesOn) recentPn_[key] = PnList{id, 0};
        }
        // Counts this paragraph too, whether its list is new, running or continued.
        ++recentPn_[key].count;
        return ListRef{p.pn, id, p.pnLevel};
    }

    // The paragraph read so far, its list resolved; a list item loses its
    // fallback number text, which the list shows by itself.
    Para takePara() {
        // Text still waiting belongs to this paragraph and must be in runs_ before they are moved
        // out.
        flushRun();
        Para para{cur().para, std::move(runs_), ListRef()};
        runs_.clear();
        bool digits = false;
        std::size_t from = 0, to = 0;
        if (markerStart_ >= 0) {
            from = std::min(static_cast<std::size_t>(markerStart_), para.runs.size());
            // Without an end the marker group is still open, so everything up to the paragraph's
            // end counts as marker.
            to = markerEnd_ >= 0 ? std::min(static_cast<std::size_t>(markerEnd_), para.runs.size()) : para.runs.size();
            for (std::size_t i = from; i < to; ++i)
                digits = digits || std::any_of(para.runs[i].text.cbegin(), para.runs[i].text.cend(), [](QChar c) { return c.isDigit(); });
        }
        // Comes before the removal below, which needs its answer: without a list the marker text
        // stays, so the reader still sees the number.
        para.list = resolveList(para.para, digits);
        if (para.list.kind != ListKind::None && from < to)
            para.runs.erase(para.runs.begin() + static_cast<std::ptrdiff_t>(from), para.runs.begin() + static_cast<std::ptrdiff_t>(to));
        markerStart_ = markerEnd_ = -1;
        return para;
    }

    void endParagraph() {
        // Taken before closeTable(), which would otherwise put these runs into a last cell of the
        // table.
        Para para = takePara();
        // endRow() clears intbl only in the innermost state, so a group closing after \row can
        // bring the old value back. rowJustEnded_ keeps such a paragraph out of a new row.
        if (para.para.intbl && !rowJustEnded_) {
            cellParas_.push_back(std::move(para));
            return;
        }
        // A paragraph outside a table ends the table before it.
        closeTable();
        sink_.paragraph(para, tables_);
    }

    // Ends the table in progress, with a row that was never closed by \row.
    void closeTable() {
        // From the inside out: the open cell joins the row, the row joins the table, and then the
        // table goes to the sink.
        closeOpenCell();
        if (!row_.cells.empty()) endRow();
        flushTable();
    }

    // With false the cell is made of the paragraphs already collected, without adding an empty one
    // at the end.
    void endCell(bool withCurrentParagraph = true) {
        if (withCurrentParagraph) {
            cellParas_.push_back(takePara());
        } else {
            flushRun();
            runs_.clear();
            markerStart_ = markerEnd_ = -1;
        }
        rowJustEnded_ = false;
        // A 64th cell adds its paragraphs to the 63rd, so the text is kept although the column is
        // not.
        if (row_.cells.size() >= kMaxColumns) {
            auto& last = row_.cells.back().paras;
            for (auto& p : cellParas_) last.push_back(std::move(p));
        } else {
            row_.cells.push_back(Cell{std::move(cellParas_)});
        }
        cellParas_.clear();
    }

    // Text of a row that was never closed by \cell.
    void closeOpenCell() {
        flushRun();
        // An open cell may hold finished paragraphs, unfinished runs or both; the argument asks
        // for another paragraph only if there are runs.
        if (!runs_.empty() || !cellParas_.empty()) endCell(!runs_.empty());
    }

    void endRow() {
        closeOpenCell();
        if (!row_.cells.empty()) {
            // The grid is as wide as its widest row, so a wide new row counts for all rows before
            // it. At 63 columns, 1587 rows make 99981 cells, and the next row would make 100044
            // and starts a new table.
            const std::size_t columns = std::max<std::size_t>(std::max(row_.cells.size(), tableColumns_), 1);
            if ((table_.size() + 1) * columns > kMaxTableCells) flushTable();
            // Copied, not moved, as the next row may come without a \trowd of its own.
            row_.cellx = cellx_;
            tableColumns_ = std::max(tableColumns_, row_.cells.size());
            table_.push_back(std::move(row_));
        }
        row_ = Row();
        // Set for an empty row too; \intbl, \trowd or the end of a cell clears it.
        rowJustEnded_ = true;
        cur().para.intbl = false;
    }

    void flushTable() {
        if (table_.empty()) return;
        // Rows may have fewer cells than the width passed here.
        sink_.table(table_, std::max<std::size_t>(tableColumns_, 1), tables_);
        table_.clear();
        tableColumns_ = 0;
    }

    // Runs once, after the last token, and delivers what no closing word has ended. A stream cut
    // inside a group uses the state of that group.
    void finish() {
        // Text after the last \par of a closed document is a paragraph in the
        // format the document ended with.
        if (depth_ == 0 && closedParaSet_) cur().para = closedPara_;
        flushRun();
        if (cur().para.intbl && !rowJustEnded_ && (!runs_.empty() || !cellParas_.empty() || !row_.cells.empty())) {
            endRow();  // a stream cut inside a table keeps its cells
        } else if (!runs_.empty()) {
            // As in endParagraph(), the paragraph is taken before the table closes and sent after
            // it, which keeps the reading order.
            Para para = takePara();
            closeTable();
            sink_.paragraph(para, tables_);
        }
        closeTable();
    }

    Sink& sink_;
    const bool wantsPictures_;
    // Goes to the sink with each paragraph and table, holding what has been read up to that point.
    Tables tables_;

    std::vector<GroupState> states_;
    // Counts open groups outside skipped ones, also those too deep for a state of their own in
    // states_.
    int depth_ = 0;
    bool started_ = false;
    bool skipping_ = false;
    int skipNesting_ = 0;
    bool starPending_ = false;
    bool groupFirst_ = false;
    ParaState closedPara_;  // as the outermost group ended
    bool closedParaSet_ = false;
    int ucSkip_ = 0;

    const CodePage* docPage_ = nullptr;
    const CodePage* pageCache_ = nullptr;
    bool pageCacheValid_ = false;
    int defaultFont_ = -1;
    int fontEntry_ = -1;
    int fontCharsetPage_ = 0;
    // Undecoded bytes, as the page may not be settled before the entry ends.
    QByteArray fontName_;
    bool colourHasParts_ = false;
    int red_ = 0, green_ = 0, blue_ = 0;

    std::string bytes_;  // a byte at a time for escapes: kept cheap to append
    const CodePage* bytesPage_ = nullptr;
    QString runText_;
    CharState runChr_;
    std::vector<Run> runs_;

    // The table under construction: finished paragraphs of the open cell, then the cells of the
    // open row, then the finished rows.
    std::vector<Para> cellParas_;
    Row row_;
    std::vector<int> cellx_;
    std::vector<Row> table_;
    std::size_t tableColumns_ = 0;
    bool rowJustEnded_ = false;

    // The list table and its overrides: list id to each level's kind, \ls to list id.
    std::unordered_map<int, std::vector<ListKind>> lists_;
    std::unordered_map<int, int> overrides_;
    int listDepth_ = 0;  // the depth of the \list group being read; 0: none
    int listId_ = 0;
    bool listIdSet_ = false;
    std::vector<ListKind> listLevels_;
    int overrideListId_ = 0;
    // The {\pn} group being read.
    struct PnGroup {
        bool bullet = false, body = false, outline = false, cont = false;
        ListKind number = ListKind::None;
        int level = 0;
        int start = 1;
    };
    PnGroup pn_;
    struct PnList {
        int id = 0;
        int count = 0;  // items so far
    };
    // By kind and level: the last Word 6 list, and the lists of this run.
    std::map<std::pair<int, int>, PnList> recentPn_;
    std::map<std::pair<int, int>, int> runPn_;
    bool pnRun_ = false;
    int pnNextId_ = 0;  // Word 6 lists get ids below 0, apart from \ls
    // The fallback number text among runs_: from markerStart_ to markerEnd_
    // (-1: to the end, or no marker).
    int markerStart_ = -1;
    int markerEnd_ = -1;

    QByteArray pict_;
    int pictKind_ = 0;  // 1 png, 2 jpeg, -1 a kind we skip
    int pictHalfByte_ = -1;
    int pictW_ = 0, pictH_ = 0, pictScaleX_ = 100, pictScaleY_ = 100;
};

}  // namespace

// By the time this returns the sink has received everything, including a last paragraph or table
// that the stream left open.
void Parse(const QByteArray& bytes, Sink& sink) {
    Parser parser(sink);
    parser.read(bytes);
}

}  // namespace rtf
}  // namespace korvel
