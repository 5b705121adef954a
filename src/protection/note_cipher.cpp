#include "protection/note_cipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#ifdef __linux__
#include <sys/mman.h>
#endif
#include <array>
#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "base/messages.h"
#include "platform/atomic_file.h"
#include "platform/line_file.h"
#include "protection/strong_seal.h"

namespace korvel {

namespace {

constexpr int kBlock = 16;
constexpr int kNonceSize = 8;

[[noreturn]] void cipherUnavailable() {
    throw Error(ResString(msg::kCipherOpenSslFailed));
}

const EVP_CIPHER* aes128Ecb() {
    // Fetched once: an implicit fetch on every message costs more than a
    // short message itself.
    static EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr);
    if (!cipher) cipherUnavailable();
    return cipher;
}

// AES-128 on whole blocks, each block on its own (the chaining is done here).
class Aes {
public:
    Aes(const unsigned char key[kBlock], bool encrypt) : ctx_(EVP_CIPHER_CTX_new()) {
        if (!ctx_ || EVP_CipherInit_ex2(ctx_, aes128Ecb(), key, nullptr, encrypt ? 1 : 0, nullptr) != 1 ||
            EVP_CIPHER_CTX_set_padding(ctx_, 0) != 1) {
            EVP_CIPHER_CTX_free(ctx_);
            cipherUnavailable();
        }
    }
    // Freeing the context clears its key schedule.
    ~Aes() { EVP_CIPHER_CTX_free(ctx_); }
    Aes(const Aes&) = delete;
    Aes& operator=(const Aes&) = delete;

    // bytes is a multiple of 16; in and out may be the same buffer.
    void blocks(const unsigned char* in, unsigned char* out, size_t bytes) {
        if (bytes == 0) return;
        if (EVP_Cipher(ctx_, out, in, static_cast<unsigned int>(bytes)) <= 0) cipherUnavailable();
    }
    void block(const unsigned char* in, unsigned char* out) { blocks(in, out, kBlock); }

private:
    EVP_CIPHER_CTX* ctx_;
};

void xorBlock(unsigned char* out, const unsigned char* a, const unsigned char* b) {
    quint64 x[2], y[2];
    std::memcpy(x, a, kBlock);
    std::memcpy(y, b, kBlock);
    x[0] ^= y[0];
    x[1] ^= y[1];
    std::memcpy(out, x, kBlock);
}

QByteArray utf16le(QStringView text) {
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    auto* p = reinterpret_cast<unsigned char*>(bytes.data());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        p[2 * i] = static_cast<unsigned char>(u & 0xFF);
        p[2 * i + 1] = static_cast<unsigned char>(u >> 8);
    }
    return bytes;
}

QString fromUtf16le(const QByteArray& bytes) {
    const qsizetype units = bytes.size() / 2;  // an odd last byte is dropped
    QString text(units, Qt::Uninitialized);
    QChar* out = text.data();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    for (qsizetype i = 0; i < units; ++i) out[i] = QChar(char16_t(p[2 * i] | p[2 * i + 1] << 8));
    return text;
}

void deriveKey(const QString& password, unsigned char key[kBlock]) {
    QByteArray bytes = utf16le(password);
    if (bytes.size() == kBlock) {
        // Eight UTF-16 code units are the key as they stand, unhashed.
        std::memcpy(key, bytes.constData(), kBlock);
    } else {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        const bool ok = EVP_Digest(bytes.constData(), static_cast<size_t>(bytes.size()), digest, &length, EVP_sha1(),
                                   nullptr) == 1;
        if (ok) std::memcpy(key, digest, kBlock);
        OPENSSL_cleanse(digest, sizeof digest);
        if (!ok) {
            OPENSSL_cleanse(bytes.data(), static_cast<size_t>(bytes.size()));
            cipherUnavailable();
        }
    }
    OPENSSL_cleanse(bytes.data(), static_cast<size_t>(bytes.size()));
}

// The large buffers of a picture are written once from end to end; huge
// pages, where the system offers them, save most of the page faults.
void adviseHugePages(void* data, qsizetype size) {
#ifdef MADV_HUGEPAGE
    constexpr quintptr kHuge = quintptr(2) << 20;
    const quintptr start = (reinterpret_cast<quintptr>(data) + kHuge - 1) & ~(kHuge - 1);
    const quintptr end = (reinterpret_cast<quintptr>(data) + static_cast<quintptr>(size)) & ~(kHuge - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

// Length of the base64 form of `size` bytes.
qsizetype base64Size(qsizetype size) { return 4 * ((size + 2) / 3); }

// Base64 of the first `size` bytes of buf, written over them: buf holds
// base64Size(size) bytes. Works from the end, where each group of four lands
// at or after the three bytes it comes from.
void base64InPlace(unsigned char* buf, qsizetype size) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    static const auto pairs = [] {  // 12 bits to two characters
        std::array<char, 2 * 4096> t;
        for (int i = 0; i < 4096; ++i) {
            t[2 * i] = alphabet[i >> 6];
            t[2 * i + 1] = alphabet[i & 63];
        }
        return t;
    }();
    qsizetype groups = size / 3;
    const qsizetype rest = size % 3;
    if (rest > 0) {
        const unsigned char* in = buf + 3 * groups;
        const unsigned bits = unsigned(in[0]) << 16 | (rest == 2 ? unsigned(in[1]) << 8 : 0u);
        unsigned char* o = buf + 4 * groups;
        o[0] = alphabet[bits >> 18];
        o[1] = alphabet[bits >> 12 & 63];
        o[2] = rest == 2 ? alphabet[bits >> 6 & 63] : '=';
        o[3] = '=';
    }
    while (groups-- > 0) {
        const unsigned char* in = buf + 3 * groups;
        const unsigned bits = unsigned(in[0]) << 16 | unsigned(in[1]) << 8 | in[2];
        unsigned char* o = buf + 4 * groups;
        std::memcpy(o + 2, &pairs[2 * (bits & 4095)], 2);
        std::memcpy(o, &pairs[2 * (bits >> 12)], 2);
    }
}

// Base64 as the sealed texts were always read: whole groups of four from the
// start (a trailing line end or any other remainder is ignored), "=" ends the
// data of its group, and characters outside the alphabet count as zero.
// Returns the number of bytes written to out, which may be s itself.
template <typename Char>
qsizetype decodeGroups(const Char* s, qsizetype size, unsigned char* out) {
    constexpr unsigned char kPad = 0x40;
    static const auto table = [] {
        std::array<unsigned char, 256> t{};
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (unsigned char i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = i;
        t['='] = kPad;
        return t;
    }();
    using Unit = std::make_unsigned_t<Char>;
    auto value = [](Char ch) -> unsigned {
        const Unit c = static_cast<Unit>(ch);
        if constexpr (sizeof(Char) == 1)
            return table[c];
        else
            return c < 256 ? table[c] : 0;
    };
    const qsizetype groups = size / 4;
    unsigned char* o = out;
    for (qsizetype g = 0; g < groups; ++g, s += 4) {
        unsigned v[4] = {value(s[0]), value(s[1]), value(s[2]), value(s[3])};
        int count = 4;
        if ((v[0] | v[1] | v[2] | v[3]) & kPad) {
            count = 0;
            while (count < 4 && v[count] != kPad) ++count;
            for (int i = count; i < 4; ++i) v[i] = 0;
        }
        const unsigned bits = v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3];
        // n characters carry floor(6n / 8) whole bytes.
        if (count >= 2) *o++ = static_cast<unsigned char>(bits >> 16);
        if (count >= 3) *o++ = static_cast<unsigned char>(bits >> 8);
        if (count >= 4) *o++ = static_cast<unsigned char>(bits);
    }
    return o - out;
}

QByteArray decodeGroups(QStringView text) {
    QByteArray out(text.size() / 4 * 3, Qt::Uninitialized);
    out.truncate(decodeGroups(reinterpret_cast<const char16_t*>(text.data()), text.size(),
                              reinterpret_cast<unsigned char*>(out.data())));
    return out;
}

// Decodes ASCII text in its own buffer.
QByteArray decodeGroupsInPlace(QByteArray text) {
    char* data = text.data();
    text.truncate(decodeGroups(data, text.size(), reinterpret_cast<unsigned char*>(data)));
    return text;
}

// The .prt form the program writes: plain ASCII with one line break at its
// end. Decodes it in one pass and returns true; returns false, leaving the
// file to the line file reader, when any whole group holds a byte that is
// NUL, a line break or outside ASCII, or when joining the lines would turn
// the remainder into a whole group.
bool decodePlainFile(const QByteArray& bytes, QByteArray* out) {
    constexpr unsigned char kPad = 0x40, kSpecial = 0x80;
    static const auto table = [] {
        std::array<unsigned char, 256> t{};
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (unsigned char i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = i;
        t['='] = kPad;
        t[0] = t['\r'] = t['\n'] = kSpecial;
        for (int c = 0x80; c < 0x100; ++c) t[c] = kSpecial;
        return t;
    }();
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    const qsizetype groups = n / 4;

    // The remainder as it would stand after the join: each line break becomes
    // CR LF, and a last line without one gets it.
    qsizetype joined = 0;
    bool endsWithBreak = false;
    for (qsizetype i = groups * 4; i < n; ++i) {
        if (s[i] == 0 || s[i] >= 0x80) return false;
        endsWithBreak = s[i] == '\r' || s[i] == '\n';
        if (s[i] == '\r' && i + 1 < n && s[i + 1] == '\n') ++i;
        joined += endsWithBreak ? 2 : 1;
    }
    if (n > 0 && !endsWithBreak) joined += 2;
    if (joined >= 4) return false;

    QByteArray decoded(groups * 3, Qt::Uninitialized);
    adviseHugePages(decoded.data(), decoded.size());
    auto* o = reinterpret_cast<unsigned char*>(decoded.data());
    for (qsizetype g = 0; g < groups; ++g, s += 4) {
        unsigned v[4] = {table[s[0]], table[s[1]], table[s[2]], table[s[3]]};
        int count = 4;
        const unsigned any = v[0] | v[1] | v[2] | v[3];
        if (any & kSpecial) return false;
        if (any & kPad) {
            count = 0;
            while (count < 4 && v[count] != kPad) ++count;
            for (int i = count; i < 4; ++i) v[i] = 0;
        }
        const unsigned bits = v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3];
        if (count >= 2) *o++ = static_cast<unsigned char>(bits >> 16);
        if (count >= 3) *o++ = static_cast<unsigned char>(bits >> 8);
        if (count >= 4) *o++ = static_cast<unsigned char>(bits);
    }
    decoded.truncate(o - reinterpret_cast<unsigned char*>(decoded.data()));
    *out = std::move(decoded);
    return true;
}

// The sealed message of a .prt file: its lines joined with CR LF after every
// line, then decoded.
QByteArray decodeSealedFile(const QByteArray& bytes) {
    QByteArray message;
    if (decodePlainFile(bytes, &message)) return message;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    bool ascii = true;
    for (qsizetype i = 0; i < n && ascii; ++i) ascii = b[i] != 0 && b[i] < 0x80;
    if (ascii) {
        QByteArray text;
        text.reserve(n + 2);
        for (qsizetype i = 0; i < n; ++i) {
            if (b[i] == '\r' || b[i] == '\n') {
                if (b[i] == '\r' && i + 1 < n && b[i + 1] == '\n') ++i;
                text.append("\r\n");
            } else {
                text.append(static_cast<char>(b[i]));
            }
        }
        if (!text.endsWith("\r\n")) text.append("\r\n");
        return decodeGroupsInPlace(std::move(text));
    }
    const QStringList lines = ParseLines(bytes).lines;
    QString text = lines.join(QLatin1String("\r\n"));
    if (!lines.isEmpty()) text += QLatin1String("\r\n");
    return decodeGroups(text);
}

// Hexadecimal digits in either letter case; kNotHex for any other byte.
constexpr unsigned char kNotHex = 0x80;
const std::array<unsigned char, 256>& hexTable() {
    static const auto table = [] {
        std::array<unsigned char, 256> t;
        t.fill(kNotHex);
        for (int i = 0; i < 10; ++i) t['0' + i] = static_cast<unsigned char>(i);
        for (int i = 0; i < 6; ++i) t['A' + i] = t['a' + i] = static_cast<unsigned char>(10 + i);
        return t;
    }();
    return table;
}

// A whole picture or .prt file, read into a buffer that was sized (and
// advised) beforehand. Any trouble goes to ReadWholeFile, which reads again
// and raises the file error.
QByteArray readFile(const QString& path) {
    // Anything but a regular file (a FIFO would hang the open) takes the
    // checked path, which refuses it.
    if (!QFileInfo(path).isFile()) return ReadWholeFile(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return ReadWholeFile(path);
    const qint64 size = file.size();
    QByteArray bytes(size, Qt::Uninitialized);
    adviseHugePages(bytes.data(), bytes.size());
    char probe;
    if (file.read(bytes.data(), size) != size || file.read(&probe, 1) != 0) return ReadWholeFile(path);
    return bytes;
}

}  // namespace

NoteCipher::NoteCipher() { deriveKey(QString::fromUtf16(kDefaultCodecPassword), key_); }

NoteCipher::~NoteCipher() { OPENSSL_cleanse(key_, sizeof key_); }

void NoteCipher::Initialise(const QString& codecPassword) { UsePassword(codecPassword); }

void NoteCipher::UsePassword(const QString& password) {
    if (password.isEmpty()) return;
    deriveKey(password, key_);
}

QString NoteCipher::EncryptText(const QString& text, const QString& password) {
    UsePassword(password);
    if (text.isEmpty()) return QString();
    const qsizetype size = kNonceSize + 2 * text.size();
    QByteArray buffer(base64Size(size), Qt::Uninitialized);
    auto* message = reinterpret_cast<unsigned char*>(buffer.data());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        message[kNonceSize + 2 * i] = static_cast<unsigned char>(u & 0xFF);
        message[kNonceSize + 2 * i + 1] = static_cast<unsigned char>(u >> 8);
    }
    sealMessage(message, size);
    base64InPlace(message, size);
    return QString::fromLatin1(buffer);
}

QString NoteCipher::DecryptText(const QString& sealed, const QString& password) {
    UsePassword(password);
    QByteArray message = decodeGroups(sealed);
    if (message.size() <= kNonceSize) return QString();
    openMessage(reinterpret_cast<unsigned char*>(message.data()), message.size());
    return fromUtf16le(message.sliced(kNonceSize));
}

void NoteCipher::sealMessage(unsigned char* data, qsizetype size) {
    if (nonceSource_) {
        nonceSource_(data, kNonceSize);
    } else if (RAND_bytes(data, kNonceSize) != 1) {
        throw Error(ResString(msg::kCipherNoRandom));
    }
    unsigned char iv[kBlock] = {};
    std::memcpy(iv, data, kNonceSize);
    unsigned char* body = data + kNonceSize;
    const qsizetype length = size - kNonceSize;

    Aes aes(key_, true);
    if (length < kBlock) {
        // CFB-8: the register shifts in each cipher byte.
        unsigned char reg[kBlock], o[kBlock];
        std::memcpy(reg, iv, kBlock);
        for (qsizetype i = 0; i < length; ++i) {
            aes.block(reg, o);
            body[i] ^= o[0];
            std::memmove(reg, reg + 1, kBlock - 1);
            reg[kBlock - 1] = body[i];
        }
        return;
    }
    const qsizetype k = length / kBlock;
    const int m = static_cast<int>(length % kBlock);
    const qsizetype chained = m == 0 ? k : k - 1;  // blocks of plain CBC
    const unsigned char* prev = iv;
    for (qsizetype i = 0; i < chained; ++i) {
        unsigned char* block = body + i * kBlock;
        xorBlock(block, block, prev);
        aes.block(block, block);
        prev = block;
    }
    if (m > 0) {
        // E and F are both chained to the same value; F is sent in full and
        // only the first m bytes of E follow it.
        unsigned char* last = body + chained * kBlock;
        unsigned char* tail = body + k * kBlock;
        unsigned char x[kBlock], e[kBlock], q[kBlock];
        xorBlock(x, last, prev);
        aes.block(x, e);
        std::memcpy(q, tail, static_cast<size_t>(m));
        std::memcpy(q + m, e + m, static_cast<size_t>(kBlock - m));
        xorBlock(x, q, prev);
        aes.block(x, last);
        std::memcpy(tail, e, static_cast<size_t>(m));
    }
}

void NoteCipher::openMessage(unsigned char* data, qsizetype size) const {
    unsigned char iv[kBlock] = {};
    std::memcpy(iv, data, kNonceSize);
    unsigned char* body = data + kNonceSize;
    const qsizetype length = size - kNonceSize;

    if (length < kBlock) {
        Aes aes(key_, true);
        unsigned char reg[kBlock], o[kBlock];
        std::memcpy(reg, iv, kBlock);
        for (qsizetype i = 0; i < length; ++i) {
            aes.block(reg, o);
            std::memmove(reg, reg + 1, kBlock - 1);
            reg[kBlock - 1] = body[i];
            body[i] ^= o[0];
        }
        return;
    }

    const qsizetype k = length / kBlock;
    const int m = static_cast<int>(length % kBlock);
    Aes aes(key_, false);
    auto chainOf = [&](qsizetype i) -> const unsigned char* { return i == 0 ? iv : body + (i - 1) * kBlock; };
    qsizetype chained = k;
    if (m > 0) {
        // The last full block is F: it opens to Q, the tail followed by the
        // end of E; E, completed from G, opens to the last full block.
        unsigned char* last = body + (k - 1) * kBlock;
        unsigned char* tail = body + k * kBlock;
        const unsigned char* prev = chainOf(k - 1);
        unsigned char q[kBlock], e[kBlock];
        aes.block(last, q);
        xorBlock(q, q, prev);
        std::memcpy(e, tail, static_cast<size_t>(m));
        std::memcpy(e + m, q + m, static_cast<size_t>(kBlock - m));
        std::memcpy(tail, q, static_cast<size_t>(m));
        aes.block(e, last);
        xorBlock(last, last, prev);
        chained = k - 1;
    }
    // Plain CBC, deciphered many blocks per call and chained afterwards, from
    // the end backwards so that each block's predecessor is still cipher text.
    constexpr qsizetype kChunk = 4096;
    std::vector<unsigned char> opened(static_cast<size_t>(std::min(chained, kChunk) * kBlock));
    for (qsizetype end = chained; end > 0;) {
        const qsizetype start = std::max<qsizetype>(0, end - kChunk);
        aes.blocks(body + start * kBlock, opened.data(), static_cast<size_t>((end - start) * kBlock));
        for (qsizetype i = end - 1; i >= start; --i)
            xorBlock(body + i * kBlock, opened.data() + (i - start) * kBlock, chainOf(i));
        end = start;
    }
}

QByteArray NoteCipher::SealPicture(const QByteArray& picture, const QString& password) {
    UsePassword(password);
    // The hex text (two upper-case digits a byte, then the filler pair "00")
    // is built straight as its UTF-16LE bytes, behind room for the nonce, in
    // the buffer that ends up holding the file.
    static const char digits[] = "0123456789ABCDEF";
    const qsizetype count = picture.size();
    const qsizetype size = kNonceSize + (count + 1) * 4;
    QByteArray file(base64Size(size) + 2, Qt::Uninitialized);
    adviseHugePages(file.data(), file.size());
    auto* message = reinterpret_cast<unsigned char*>(file.data());
    unsigned char* o = message + kNonceSize;
    const auto* in = reinterpret_cast<const unsigned char*>(picture.constData());
    for (qsizetype i = 0; i < count; ++i, o += 4) {
        o[0] = static_cast<unsigned char>(digits[in[i] >> 4]);
        o[1] = 0;
        o[2] = static_cast<unsigned char>(digits[in[i] & 0x0F]);
        o[3] = 0;
    }
    o[0] = '0';
    o[1] = 0;
    o[2] = '0';
    o[3] = 0;
    sealMessage(message, size);
    base64InPlace(message, size);
    file[file.size() - 2] = '\r';
    file[file.size() - 1] = '\n';
    return file;
}

QByteArray NoteCipher::OpenPicture(QByteArray prtFile, const QString& password) {
    UsePassword(password);
    QByteArray message = decodeSealedFile(prtFile);
    prtFile = QByteArray();
    auto* data = reinterpret_cast<unsigned char*>(message.data());
    qsizetype h = 0;  // code units of the hex text
    if (message.size() > kNonceSize) {
        openMessage(data, message.size());
        h = (message.size() - kNonceSize) / 2;
    }
    // Half the hex length rounded to nearest, ties to even, less the filler.
    qsizetype half = h / 2;
    if (h % 2 == 1 && half % 2 == 1) ++half;
    const qsizetype count = half - 1;
    if (count < 0)
        throw SealedPictureError(SealedPictureError::Kind::Write,
                                 ResString(msg::kSealedPictureEmpty));

    // Each code unit of a digit is its ASCII byte and a zero byte; anything
    // else marks the pair as not hexadecimal.
    const auto& hex = hexTable();
    const unsigned char* u = data + kNonceSize;
    QByteArray picture(count, Qt::Uninitialized);
    adviseHugePages(picture.data(), picture.size());
    auto* out = reinterpret_cast<unsigned char*>(picture.data());
    unsigned bad = 0;
    for (qsizetype i = 0; i < count; ++i, u += 4) {
        const unsigned high = hex[u[0]], low = hex[u[2]];
        bad |= (high | low) & kNotHex;
        bad |= u[1] | u[3];
        out[i] = static_cast<unsigned char>(high << 4 | (low & 0x0F));
    }
    // The filler pair is converted like the others and dropped; cut short by
    // the end of the text, it is read from its one digit.
    bad |= (hex[u[0]] & kNotHex) | u[1];
    if (2 * count + 1 < h) bad |= (hex[u[2]] & kNotHex) | u[3];
    if (bad)
        throw SealedPictureError(
            SealedPictureError::Kind::Conversion,
            ResString(msg::kSealedPictureWontOpen));
    return picture;
}

void NoteCipher::EncryptPictureFile(const QString& path, const QString& password) {
    const QByteArray picture = readFile(path);
    WriteFileAtomically(path + QLatin1String(".prt"), SealPicture(picture, password));
}

void NoteCipher::DecryptPictureFile(const QString& prtPath, const QString& password, const QString& outputPath) {
    QByteArray picture;
    try {
        picture = OpenPicture(readFile(prtPath), password);
    } catch (const SealedPictureError& e) {
        throw SealedPictureError(e.kind(), QStringLiteral("%1 (%2)").arg(e.message(), QDir::toNativeSeparators(prtPath)));
    }
    WriteFileAtomically(outputPath, picture);
}

NoteCipher& ProgramNoteCipher() {
    static NoteCipher cipher;
    return cipher;
}

bool CheckVerifier(const QString& sealedVerifier, const QString& noteId, const QString& password) {
    if (password.isEmpty()) return false;
    // The strong form's check line opens or fails by itself; it names no NoteId.
    if (IsStrongCheckLine(sealedVerifier)) return StrongNoteKey::Open(sealedVerifier, password).has_value();
    NoteCipher cipher;
    return cipher.DecryptText(sealedVerifier, password) == noteId;
}

}  // namespace korvel
