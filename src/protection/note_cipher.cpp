#include "protection/note_cipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QDir>
#include <array>
#include <cstring>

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

// Base64 as the sealed texts were always read: whole groups of four from the
// start (a trailing line end or any other remainder is ignored), "=" ends the
// data of its group, and characters outside the alphabet count as zero.
QByteArray decodeGroups(QStringView text) {
    static const auto table = [] {
        std::array<unsigned char, 128> t{};
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (unsigned char i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = i;
        return t;
    }();
    const qsizetype groups = text.size() / 4;
    QByteArray out(groups * 3, Qt::Uninitialized);
    char* o = out.data();
    const char16_t* s = reinterpret_cast<const char16_t*>(text.data());
    for (qsizetype g = 0; g < groups; ++g, s += 4) {
        unsigned v[4] = {0, 0, 0, 0};
        int count = 0;
        while (count < 4 && s[count] != u'=') {
            const char16_t c = s[count];
            v[count++] = c < 128 ? table[c] : 0;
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

int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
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
    return QString::fromLatin1(sealBytes(utf16le(text)));
}

QString NoteCipher::DecryptText(const QString& sealed, const QString& password) {
    UsePassword(password);
    return fromUtf16le(openBytes(sealed));
}

// Returns the base64 text of nonce + body.
QByteArray NoteCipher::sealBytes(const QByteArray& plain) {
    const qsizetype length = plain.size();
    if (length == 0) return QByteArray();
    QByteArray message(kNonceSize + length, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(message.data());
    if (nonceSource_) {
        nonceSource_(out, kNonceSize);
    } else if (RAND_bytes(out, kNonceSize) != 1) {
        throw Error(QStringLiteral("Шифрование недоступно: нет источника случайных чисел."));
    }
    unsigned char iv[kBlock] = {};
    std::memcpy(iv, out, kNonceSize);
    out += kNonceSize;
    const auto* p = reinterpret_cast<const unsigned char*>(plain.constData());

    Aes aes(key_, true);
    if (length < kBlock) {
        // CFB-8: the register shifts in each cipher byte.
        unsigned char reg[kBlock], o[kBlock];
        std::memcpy(reg, iv, kBlock);
        for (qsizetype i = 0; i < length; ++i) {
            aes.block(reg, o);
            out[i] = p[i] ^ o[0];
            std::memmove(reg, reg + 1, kBlock - 1);
            reg[kBlock - 1] = out[i];
        }
    } else {
        const qsizetype k = length / kBlock;
        const int m = static_cast<int>(length % kBlock);
        const qsizetype chained = m == 0 ? k : k - 1;  // blocks of plain CBC
        const unsigned char* prev = iv;
        unsigned char x[kBlock];
        for (qsizetype i = 0; i < chained; ++i) {
            xorBlock(x, p + i * kBlock, prev);
            aes.block(x, out + i * kBlock);
            prev = out + i * kBlock;
        }
        if (m > 0) {
            // E and F are both chained to the same value; F is sent in full
            // and only the first m bytes of E follow it.
            unsigned char e[kBlock], q[kBlock];
            xorBlock(x, p + chained * kBlock, prev);
            aes.block(x, e);
            std::memcpy(q, p + k * kBlock, static_cast<size_t>(m));
            std::memcpy(q + m, e + m, static_cast<size_t>(kBlock - m));
            xorBlock(x, q, prev);
            aes.block(x, out + chained * kBlock);
            std::memcpy(out + k * kBlock, e, static_cast<size_t>(m));
        }
    }
    return message.toBase64();
}

QByteArray NoteCipher::openBytes(QStringView sealed) const {
    QByteArray message = decodeGroups(sealed);
    if (message.size() <= kNonceSize) return QByteArray();
    unsigned char iv[kBlock] = {};
    std::memcpy(iv, message.constData(), kNonceSize);
    const qsizetype length = message.size() - kNonceSize;
    const auto* c = reinterpret_cast<const unsigned char*>(message.constData()) + kNonceSize;
    QByteArray plain(length, Qt::Uninitialized);
    auto* p = reinterpret_cast<unsigned char*>(plain.data());

    if (length < kBlock) {
        Aes aes(key_, true);
        unsigned char reg[kBlock], o[kBlock];
        std::memcpy(reg, iv, kBlock);
        for (qsizetype i = 0; i < length; ++i) {
            aes.block(reg, o);
            p[i] = c[i] ^ o[0];
            std::memmove(reg, reg + 1, kBlock - 1);
            reg[kBlock - 1] = c[i];
        }
        return plain;
    }

    const qsizetype k = length / kBlock;
    const int m = static_cast<int>(length % kBlock);
    Aes aes(key_, false);
    // Every full cipher block (F included) is deciphered in one call; the
    // chaining is applied afterwards.
    aes.blocks(c, p, static_cast<size_t>(k * kBlock));
    for (qsizetype i = k - 1; i >= 0; --i) {
        const unsigned char* prev = i == 0 ? iv : c + (i - 1) * kBlock;
        xorBlock(p + i * kBlock, p + i * kBlock, prev);
    }
    if (m > 0) {
        // The last full block came out as Q: the tail, then the end of E.
        unsigned char* q = p + (k - 1) * kBlock;
        const unsigned char* prev = k == 1 ? iv : c + (k - 2) * kBlock;
        unsigned char e[kBlock];
        std::memcpy(e, c + k * kBlock, static_cast<size_t>(m));
        std::memcpy(e + m, q + m, static_cast<size_t>(kBlock - m));
        std::memcpy(p + k * kBlock, q, static_cast<size_t>(m));
        aes.block(e, q);
        xorBlock(q, q, prev);
    }
    return plain;
}

QByteArray NoteCipher::SealPicture(const QByteArray& picture, const QString& password) {
    UsePassword(password);
    // The hex text (two upper-case digits a byte, then the filler pair "00")
    // goes straight into its UTF-16LE bytes.
    static const char digits[] = "0123456789ABCDEF";
    const qsizetype size = picture.size();
    QByteArray plain((size + 1) * 4, '\0');
    auto* o = plain.data();
    const auto* in = reinterpret_cast<const unsigned char*>(picture.constData());
    for (qsizetype i = 0; i < size; ++i, o += 4) {
        o[0] = digits[in[i] >> 4];
        o[2] = digits[in[i] & 0x0F];
    }
    o[0] = '0';
    o[2] = '0';
    QByteArray file = sealBytes(plain);
    file.append("\r\n");
    return file;
}

QByteArray NoteCipher::OpenPicture(const QByteArray& prtFile, const QString& password) {
    UsePassword(password);
    const QStringList lines = ParseLines(prtFile).lines;
    QString joined;
    if (lines.size() == 1) {
        joined = lines.first();  // the usual one line: no need for a second copy
        joined += QLatin1String("\r\n");
    } else {
        joined = lines.join(QLatin1String("\r\n"));
        if (!lines.isEmpty()) joined += QLatin1String("\r\n");
    }
    const QByteArray plain = openBytes(joined);
    joined.clear();

    const qsizetype h = plain.size() / 2;  // code units of the hex text
    // Half the hex length rounded to nearest, ties to even, less the filler.
    qsizetype half = h / 2;
    if (h % 2 == 1 && half % 2 == 1) ++half;
    const qsizetype size = half - 1;
    if (size < 0)
        throw SealedPictureError(SealedPictureError::Kind::Write,
                                 QStringLiteral("Зашифрованная фотография пуста или повреждена."));

    const auto* u = reinterpret_cast<const unsigned char*>(plain.constData());
    auto unit = [u](qsizetype i) { return char16_t(u[2 * i] | u[2 * i + 1] << 8); };
    QByteArray picture(size, Qt::Uninitialized);
    for (qsizetype i = 0; i <= size; ++i) {
        // A pair cut short by the end of the text is read from its one digit.
        const int high = hexValue(unit(2 * i));
        const int low = 2 * i + 1 < h ? hexValue(unit(2 * i + 1)) : -2;
        if (high < 0 || low == -1)
            throw SealedPictureError(
                SealedPictureError::Kind::Conversion,
                QStringLiteral("Зашифрованная фотография не открывается: неверный пароль или файл повреждён."));
        if (i < size) picture[i] = static_cast<char>(low == -2 ? high : high << 4 | low);
    }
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
