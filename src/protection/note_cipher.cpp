#include "protection/note_cipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QDir>
#include <array>
#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/line_file.h"

namespace korvel {

namespace {

constexpr int kBlock = 16;
constexpr int kNonceSize = 8;

[[noreturn]] void cipherUnavailable() {
    throw Error(QStringLiteral("Шифрование недоступно: библиотека OpenSSL вернула ошибку."));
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
    for (int i = 0; i < kBlock; ++i) out[i] = a[i] ^ b[i];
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

QByteArray base64(const unsigned char* in, qsizetype size, bool lineEnd) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    QByteArray out(4 * ((size + 2) / 3) + (lineEnd ? 2 : 0), Qt::Uninitialized);
    char* o = out.data();
    qsizetype i = 0;
    for (; i + 3 <= size; i += 3, o += 4) {
        const unsigned bits = unsigned(in[i]) << 16 | unsigned(in[i + 1]) << 8 | in[i + 2];
        o[0] = alphabet[bits >> 18];
        o[1] = alphabet[bits >> 12 & 63];
        o[2] = alphabet[bits >> 6 & 63];
        o[3] = alphabet[bits & 63];
    }
    if (i < size) {
        const unsigned bits = unsigned(in[i]) << 16 | (i + 1 < size ? unsigned(in[i + 1]) << 8 : 0u);
        o[0] = alphabet[bits >> 18];
        o[1] = alphabet[bits >> 12 & 63];
        o[2] = i + 1 < size ? alphabet[bits >> 6 & 63] : '=';
        o[3] = '=';
        o += 4;
    }
    if (lineEnd) {
        o[0] = '\r';
        o[1] = '\n';
    }
    return out;
}

// Base64 as the sealed texts were always read: whole groups of four from the
// start (a trailing line end or any other remainder is ignored), "=" ends the
// data of its group, and characters outside the alphabet count as zero.
template <typename Char>
QByteArray decodeGroups(const Char* s, qsizetype size) {
    static const auto table = [] {
        std::array<unsigned char, 128> t{};
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (unsigned char i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = i;
        return t;
    }();
    using Unit = std::make_unsigned_t<Char>;
    const qsizetype groups = size / 4;
    QByteArray out(groups * 3, Qt::Uninitialized);
    char* o = out.data();
    for (qsizetype g = 0; g < groups; ++g, s += 4) {
        auto value = [](Char ch) -> unsigned {
            const Unit c = static_cast<Unit>(ch);
            return c < 128 ? table[c] : 0;
        };
        if (s[0] != Char('=') && s[1] != Char('=') && s[2] != Char('=') && s[3] != Char('=')) {
            const unsigned bits = value(s[0]) << 18 | value(s[1]) << 12 | value(s[2]) << 6 | value(s[3]);
            o[0] = static_cast<char>(bits >> 16);
            o[1] = static_cast<char>(bits >> 8);
            o[2] = static_cast<char>(bits);
            o += 3;
            continue;
        }
        unsigned v[4] = {0, 0, 0, 0};
        int count = 0;
        while (count < 4 && s[count] != Char('=')) {
            v[count] = value(s[count]);
            ++count;
        }
        const unsigned bits = v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3];
        // n characters carry floor(6n / 8) whole bytes.
        if (count >= 2) *o++ = static_cast<char>(bits >> 16);
        if (count >= 3) *o++ = static_cast<char>(bits >> 8);
        if (count >= 4) *o++ = static_cast<char>(bits);
    }
    out.truncate(o - out.constData());
    return out;
}

QByteArray decodeGroups(QStringView text) {
    return decodeGroups(reinterpret_cast<const char16_t*>(text.data()), text.size());
}

// The text of a .prt file as its lines joined with CR LF after every line.
// Files of plain ASCII (what the program writes) are handled as bytes; the
// line file reader, with its code page, is needed only for anything else.
QByteArray decodeSealedFile(const QByteArray& bytes) {
    bool ascii = true, joined = bytes.isEmpty() || bytes.endsWith("\r\n");
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n && ascii; ++i) {
        if (b[i] == 0 || b[i] >= 0x80) ascii = false;
        else if (b[i] == '\r' && (i + 1 == n || b[i + 1] != '\n')) joined = false;
        else if (b[i] == '\n' && (i == 0 || b[i - 1] != '\r')) joined = false;
    }
    if (ascii && joined) return decodeGroups(bytes.constData(), n);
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
        return decodeGroups(text.constData(), text.size());
    }
    const QStringList lines = ParseLines(bytes).lines;
    QString text = lines.join(QLatin1String("\r\n"));
    if (!lines.isEmpty()) text += QLatin1String("\r\n");
    return decodeGroups(text);
}

// The value of a hexadecimal digit in either letter case, -1 for anything else.
int hexValue(char16_t c) {
    static const auto table = [] {
        std::array<signed char, 128> t;
        t.fill(-1);
        for (int i = 0; i < 10; ++i) t['0' + i] = static_cast<signed char>(i);
        for (int i = 0; i < 6; ++i) t['A' + i] = t['a' + i] = static_cast<signed char>(10 + i);
        return t;
    }();
    return c < 128 ? table[c] : -1;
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
    QByteArray message = QByteArray(kNonceSize, '\0') + utf16le(text);
    sealMessage(message);
    const QByteArray sealed = base64(reinterpret_cast<const unsigned char*>(message.constData()), message.size(), false);
    return QString::fromLatin1(sealed);
}

QString NoteCipher::DecryptText(const QString& sealed, const QString& password) {
    UsePassword(password);
    QByteArray message = decodeGroups(sealed);
    if (message.size() <= kNonceSize) return QString();
    openMessage(message);
    return fromUtf16le(message.sliced(kNonceSize));
}

void NoteCipher::sealMessage(QByteArray& message) {
    auto* data = reinterpret_cast<unsigned char*>(message.data());
    if (nonceSource_) {
        nonceSource_(data, kNonceSize);
    } else if (RAND_bytes(data, kNonceSize) != 1) {
        throw Error(QStringLiteral("Шифрование недоступно: нет источника случайных чисел."));
    }
    unsigned char iv[kBlock] = {};
    std::memcpy(iv, data, kNonceSize);
    unsigned char* body = data + kNonceSize;
    const qsizetype length = message.size() - kNonceSize;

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

void NoteCipher::openMessage(QByteArray& message) const {
    auto* data = reinterpret_cast<unsigned char*>(message.data());
    unsigned char iv[kBlock] = {};
    std::memcpy(iv, data, kNonceSize);
    unsigned char* body = data + kNonceSize;
    const qsizetype length = message.size() - kNonceSize;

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
    // is built straight as its UTF-16LE bytes, behind room for the nonce.
    static const char digits[] = "0123456789ABCDEF";
    const qsizetype size = picture.size();
    QByteArray message(kNonceSize + (size + 1) * 4, '\0');
    char* o = message.data() + kNonceSize;
    const auto* in = reinterpret_cast<const unsigned char*>(picture.constData());
    for (qsizetype i = 0; i < size; ++i, o += 4) {
        o[0] = digits[in[i] >> 4];
        o[2] = digits[in[i] & 0x0F];
    }
    o[0] = '0';
    o[2] = '0';
    sealMessage(message);
    return base64(reinterpret_cast<const unsigned char*>(message.constData()), message.size(), true);
}

QByteArray NoteCipher::OpenPicture(const QByteArray& prtFile, const QString& password) {
    UsePassword(password);
    QByteArray message = decodeSealedFile(prtFile);
    qsizetype h = 0;  // code units of the hex text
    if (message.size() > kNonceSize) {
        openMessage(message);
        h = (message.size() - kNonceSize) / 2;
    }
    // Half the hex length rounded to nearest, ties to even, less the filler.
    qsizetype half = h / 2;
    if (h % 2 == 1 && half % 2 == 1) ++half;
    const qsizetype size = half - 1;
    if (size < 0)
        throw SealedPictureError(SealedPictureError::Kind::Write,
                                 QStringLiteral("Зашифрованная фотография пуста или повреждена."));

    const auto* u = reinterpret_cast<const unsigned char*>(message.constData()) + kNonceSize;
    auto digit = [u](qsizetype i) { return hexValue(char16_t(u[2 * i] | u[2 * i + 1] << 8)); };
    auto notHex = [] {
        return SealedPictureError(
            SealedPictureError::Kind::Conversion,
            QStringLiteral("Зашифрованная фотография не открывается: неверный пароль или файл повреждён."));
    };
    QByteArray picture(size, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(picture.data());
    for (qsizetype i = 0; i < size; ++i) {
        const int high = digit(2 * i), low = digit(2 * i + 1);
        if ((high | low) < 0) throw notHex();
        out[i] = static_cast<unsigned char>(high << 4 | low);
    }
    // The filler pair is converted like the others and dropped; cut short by
    // the end of the text, it is read from its one digit.
    if (digit(2 * size) < 0 || (2 * size + 1 < h && digit(2 * size + 1) < 0)) throw notHex();
    return picture;
}

void NoteCipher::EncryptPictureFile(const QString& path, const QString& password) {
    const QByteArray picture = ReadWholeFile(path);
    WriteFileAtomically(path + QLatin1String(".prt"), SealPicture(picture, password));
}

void NoteCipher::DecryptPictureFile(const QString& prtPath, const QString& password, const QString& outputPath) {
    QByteArray picture;
    try {
        picture = OpenPicture(ReadWholeFile(prtPath), password);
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
    NoteCipher cipher;
    return cipher.DecryptText(sealedVerifier, password) == noteId;
}

}  // namespace korvel
