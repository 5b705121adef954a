/*
 * Converts text between UTF-16 and numbered code pages, with iconv as the source of the mappings.
 * forNumber() builds a page once under a lock, and buildTables() probes it byte by byte to decide
 * whether it is single-byte. Such pages then decode through toUnicode_ and encode through
 * reverse_, while the others open an iconv descriptor for each call and go through runIconv().
 * Neither direction reports an error: what cannot be converted is replaced.
 */
#include "platform/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

namespace korvel {

// The shift by one keeps 0 free to mean "missing", since byte 0 is itself a valid result: a
// character that maps to byte 0 is stored as 1.
struct CodePage::Reverse {
    // Index: UTF-16 code unit; value: byte + 1, 0 when the page lacks it.
    std::vector<unsigned short> byteOf = std::vector<unsigned short>(65536, 0);
};

namespace {

QByteArray iconvNameFor(int number) {
    switch (number) {
        case 936: return "GBK";
        case 949: return "UHC";
        case 950: return "BIG5";
        case 20127: return "ASCII";
        case 10000: return "MACINTOSH";
        case 28591: return "ISO-8859-1";
        case 65001: return "UTF-8";
        default: return "CP" + QByteArray::number(number);
    }
}

// Runs iconv over the whole input; undecodable sequences become U+FFFD when
// decoding, or "?" when encoding.
QByteArray runIconv(iconv_t cd, const char* data, size_t size, const char* replacement,
                    size_t replacementSize, size_t skipOnError) {
    QByteArray out;
    out.reserve(static_cast<qsizetype>(size * 2 + 16));
    char buffer[4096];
    char* in = const_cast<char*>(data);
    size_t inLeft = size;
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<qsizetype>(outPtr - buffer));
        if (r == static_cast<size_t>(-1)) {
            // A full buffer is no failure: in and inLeft have already moved on, and the next round
            // continues with an empty buffer.
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL (a cut sequence): replace and move on.
            out.append(replacement, static_cast<qsizetype>(replacementSize));
            // skipOnError is one source unit: 1 byte when decoding, 2 when encoding from UTF-16.
            // The minimum keeps inLeft, which is unsigned, from wrapping when fewer bytes remain.
            size_t skip = std::min(skipOnError, inLeft);
            in += skip;
            inLeft -= skip;
            // Puts the descriptor back into its initial state, so that a half-read sequence does
            // not affect what follows.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    // A stateful encoding may still owe a closing sequence; this call without input writes it out.
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, static_cast<qsizetype>(outPtr - buffer));
    return out;
}

}  // namespace

CodePage::CodePage(int number, QByteArray iconvName)
    : number_(number), iconvName_(std::move(iconvName)) {}

CodePage::~CodePage() = default;

bool CodePage::buildTables() {
    iconv_t cd = iconv_open("UTF-16LE", iconvName_.constData());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // A page is single-byte when every byte decodes on its own to one unit.
    bool single = true;
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        char* inPtr = &in;
        size_t inLeft = 1;
        char16_t out[4] = {};
        char* outPtr = reinterpret_cast<char*>(out);
        size_t outLeft = sizeof out;
        // Each byte must be judged from the initial state, without leftovers from the one before.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        size_t produced = (sizeof out - outLeft) / 2;
        // EINVAL means that iconv wants more bytes after this one. The table then stays partly
        // filled, which does not matter because decode() reads it only when singleByte_ is set.
        if (r == static_cast<size_t>(-1) && errno == EINVAL) {
            single = false;  // a lead byte of a multi-byte sequence
            break;
        }
        // Undefined bytes keep their own value, as Windows does.
        toUnicode_[b] = (r == static_cast<size_t>(-1) || produced != 1) ? char16_t(b) : out[0];
    }
    iconv_close(cd);
    singleByte_ = single;
    if (single) {
        reverse_ = std::make_unique<Reverse>();
        // Counts down so that when two bytes share a character, the lower byte is written last and
        // wins.
        for (int b = 255; b >= 0; --b) reverse_->byteOf[toUnicode_[b]] = static_cast<unsigned short>(b + 1);
    }
    return true;
}

const CodePage* CodePage::forNumber(int number) {
    static std::mutex mutex;
    static std::map<int, std::unique_ptr<CodePage>> pages;
    std::lock_guard lock(mutex);
    auto it = pages.find(number);
    if (it != pages.end()) return it->second.get();
    // The lock is held through the build, so two threads asking for the same number get the same
    // object. Entries are not erased, so the returned pointers stay valid until static
    // destruction.
    std::unique_ptr<CodePage> page(new CodePage(number, iconvNameFor(number)));
    // A failed page is cached as nullptr, so the lookup above answers for it next time without
    // another try at iconv.
    if (!page->buildTables()) page.reset();
    return pages.emplace(number, std::move(page)).first->second.get();
}

const CodePage& CodePage::ansi() {
    static const CodePage* page = forNumber(1251);
    return *page;
}

QString CodePage::decode(const QByteArray& bytes) const { return decode(bytes.constData(), bytes.size()); }

QString CodePage::decode(const char* data, qsizetype size) const {
    if (singleByte_) {
        QString text(size, Qt::Uninitialized);
        QChar* out = text.data();
        for (qsizetype i = 0; i < size; ++i) out[i] = QChar(toUnicode_[static_cast<unsigned char>(data[i])]);
        return text;
    }
    iconv_t cd = iconv_open("UTF-16LE", iconvName_.constData());
    if (cd == reinterpret_cast<iconv_t>(-1)) return QString::fromLatin1(data, size);
    static const char16_t kReplacement = 0xFFFD;
    QByteArray utf16 = runIconv(cd, data, static_cast<size_t>(size), reinterpret_cast<const char*>(&kReplacement), 2, 1);
    iconv_close(cd);
    return QString(reinterpret_cast<const QChar*>(utf16.constData()), utf16.size() / 2);
}

bool CodePage::hasExactByte(char16_t c, unsigned char* byte) const {
    if (!reverse_) return false;
    unsigned short v = reverse_->byteOf[c];
    if (v == 0) return false;
    if (byte) *byte = static_cast<unsigned char>(v - 1);
    return true;
}

// The similar letter for a character the page lacks: its base letter after
// canonical decomposition (é -> e, Ё stays Ё), or "?".
QByteArray CodePage::substitute(char32_t c) const {
    if (c <= 0xFFFF) {
        // decomposition() gives compatibility forms as well: U+3000 yields a plain space, which
        // the range check below turns down.
        QString decomposed = QChar(static_cast<char16_t>(c)).decomposition();
        if (!decomposed.isEmpty()) {
            unsigned char b;
            // A space or control character is no similar letter: an
            // ideographic space must not turn into a level of the tree file.
            if (hasExactByte(decomposed.at(0).unicode(), &b) && b > 0x20 && b != 0x7F)
                return QByteArray(1, static_cast<char>(b));
        }
    }
    return QByteArray(1, '?');
}

QByteArray CodePage::encode(QStringView text) const {
    if (singleByte_) {
        const qsizetype n = text.size();
        const QChar* in = text.data();
        const unsigned short* table = reverse_->byteOf.data();
        // Fast path: every character has its byte.
        QByteArray out(n, Qt::Uninitialized);
        char* o = out.data();
        qsizetype i = 0;
        for (; i < n; ++i) {
            const unsigned short v = table[in[i].unicode()];
            if (v == 0) break;
            o[i] = static_cast<char>(v - 1);
        }
        if (i == n) return out;
        // Keeps the part already converted and appends from there, because the output can now be
        // shorter than the input: a surrogate pair takes two units but gives one byte.
        out.truncate(i);
        for (; i < n; ++i) {
            char16_t c = in[i].unicode();
            unsigned short v = table[c];
            if (v != 0) {
                out.append(static_cast<char>(v - 1));
            } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(in[i + 1].unicode())) {
                out.append('?');  // one substitute for the whole pair
                ++i;
            } else {
                // A lone surrogate lands here too and, having no decomposition, becomes "?".
                out.append(substitute(c));
            }
        }
        return out;
    }
    iconv_t cd = iconv_open(iconvName_.constData(), "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) return text.toLatin1();
    QByteArray out = runIconv(cd, reinterpret_cast<const char*>(text.utf16()), static_cast<size_t>(text.size()) * 2, "?", 1, 2);
    iconv_close(cd);
    return out;
}

}  // namespace korvel
