#include "protection/strong_seal.h"

#include <sodium.h>

#include <QList>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/messages.h"

namespace korvel {

namespace {

constexpr char kLinePrefix[] = "KVS2:";
constexpr qsizetype kLinePrefixSize = 5;
constexpr char kPictureMagic[] = "KVS2";
constexpr qsizetype kPictureMagicSize = 4;

constexpr unsigned char kMagic[4] = {'K', 'V', 'S', 'F'};
constexpr unsigned char kVersion = 2;
constexpr unsigned char kKdfArgon2id13 = 1;
constexpr unsigned char kAeadXChaCha20Poly1305 = 1;

constexpr qsizetype kHeaderSize = 32;
constexpr qsizetype kSaltOffset = 16;
constexpr qsizetype kSaltSize = 16;
constexpr qsizetype kKeySize = 32;
constexpr qsizetype kNonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;  // 24
constexpr qsizetype kTagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;       // 16
constexpr qsizetype kCheckSize = kHeaderSize + kNonceSize + kKeySize + kTagSize;

// Purposes bound into the associated data, so no sealed part can stand in
// for another.
constexpr char kWrappedKey = 'K';
constexpr char kText = 'T';
constexpr char kPicture = 'P';

// About 0.3 s and 96 MiB on a 2-core machine of 2026 (bench/protection).
constexpr StrongLimits kDefaultLimits{3, 96 * 1024};

std::optional<StrongLimits>& testLimits() {
    static std::optional<StrongLimits> limits;
    return limits;
}

[[noreturn]] void unavailable() { throw Error(ResString(msg::kStrongSealUnavailable)); }

void startSodium() {
    static const bool ready = sodium_init() >= 0;
    if (!ready) unavailable();
}

bool limitsAllowed(quint32 ops, quint32 memKiB) {
    return ops >= crypto_pwhash_argon2id_OPSLIMIT_MIN && ops <= kStrongMaxOps &&
           quint64(memKiB) * 1024 >= crypto_pwhash_argon2id_MEMLIMIT_MIN && memKiB <= kStrongMaxMemKiB;
}

struct Secret32 {
    std::array<unsigned char, 32> bytes{};
    ~Secret32() { sodium_memzero(bytes.data(), bytes.size()); }
};

// The password keys of this run, found by a keyed hash of (header, password)
// so the cache keeps no copy of a password. A few notes' worth at most.
class PasswordKeys {
public:
    ~PasswordKeys() { forget(); }

    bool find(const unsigned char id[32], unsigned char key[32]) {
        std::lock_guard lock(mutex_);
        for (const Entry& e : entries_)
            if (e.used && sodium_memcmp(e.id, id, 32) == 0) {
                std::memcpy(key, e.key, 32);
                return true;
            }
        return false;
    }
    // A ring in place: no copy of a key is ever left behind by a move.
    void keep(const unsigned char id[32], const unsigned char key[32]) {
        std::lock_guard lock(mutex_);
        Entry& e = entries_[next_];
        next_ = (next_ + 1) % entries_.size();
        e.used = true;
        std::memcpy(e.id, id, 32);
        std::memcpy(e.key, key, 32);
    }
    // Check lines a password was found not to open: asked again (a search
    // each time it runs, with every password given), they fail at once
    // instead of costing the hash again.
    bool refused(const unsigned char id[32]) {
        std::lock_guard lock(mutex_);
        for (const auto& r : refused_)
            if (sodium_memcmp(r.data(), id, 32) == 0) return true;
        return false;
    }
    void refuse(const unsigned char id[32]) {
        std::lock_guard lock(mutex_);
        if (refused_.size() >= kMaxRefused) refused_.erase(refused_.begin());
        refused_.emplace_back();
        std::memcpy(refused_.back().data(), id, 32);
    }
    void forget() {
        std::lock_guard lock(mutex_);
        sodium_memzero(entries_.data(), sizeof entries_);
        next_ = 0;
        refused_.clear();
    }
    // Hashes bytes (a header, or a whole check line) and the password under
    // this run's random key.
    void identify(const unsigned char* bytes, qsizetype size, const QByteArray& password, unsigned char id[32]) {
        std::call_once(runKeyOnce_, [this] { randombytes_buf(runKey_, sizeof runKey_); });
        crypto_generichash_state state;
        crypto_generichash_init(&state, runKey_, sizeof runKey_, 32);
        crypto_generichash_update(&state, bytes, static_cast<unsigned long long>(size));
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(password.constData()),
                                  static_cast<unsigned long long>(password.size()));
        crypto_generichash_final(&state, id, 32);
        sodium_memzero(&state, sizeof state);
    }

private:
    static constexpr std::size_t kMaxEntries = 64;
    static constexpr std::size_t kMaxRefused = 1024;
    struct Entry {
        bool used;
        unsigned char id[32];
        unsigned char key[32];
    };
    std::mutex mutex_;
    std::array<Entry, kMaxEntries> entries_{};
    std::size_t next_ = 0;
    std::vector<std::array<unsigned char, 32>> refused_;
    std::once_flag runKeyOnce_;
    unsigned char runKey_[32] = {};
};

PasswordKeys& passwordKeys() {
    static PasswordKeys keys;
    return keys;
}

// The password key for a header: from this run's cache, or Argon2id. id
// names it for keeping once it proved right.
void passwordKey(const unsigned char* header, const QString& password, unsigned char key[32], unsigned char id[32]) {
    QByteArray utf8 = password.toUtf8();
    auto wipe = [&] { sodium_memzero(utf8.data(), static_cast<size_t>(utf8.size())); };
    passwordKeys().identify(header, kHeaderSize, utf8, id);
    if (passwordKeys().find(id, key)) {
        wipe();
        return;
    }
    const quint32 ops = qFromLittleEndian<quint32>(header + 8);
    const quint32 memKiB = qFromLittleEndian<quint32>(header + 12);
    const int failed = crypto_pwhash(key, kKeySize, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                                     header + kSaltOffset, ops, size_t(memKiB) * 1024, crypto_pwhash_ALG_ARGON2ID13);
    wipe();
    if (failed) unavailable();  // out of memory: the limits were checked before
}

// The associated data: the header and what the sealed part is.
std::array<unsigned char, kHeaderSize + 1> associated(const std::array<unsigned char, 32>& header, char purpose) {
    std::array<unsigned char, kHeaderSize + 1> ad;
    std::memcpy(ad.data(), header.data(), kHeaderSize);
    ad[kHeaderSize] = static_cast<unsigned char>(purpose);
    return ad;
}

// The base64 after "KVS2:", a line end after it allowed (the text file's
// lines come joined with CR LF). Anything else is no strong sealed text.
std::optional<QByteArray> decodeLine(QStringView line) {
    while (line.endsWith(u'\n') || line.endsWith(u'\r')) line.chop(1);
    if (!IsStrongCheckLine(line)) return std::nullopt;
    // A character outside Latin-1 becomes '?', which the decoder refuses.
    const QByteArray ascii = line.mid(kLinePrefixSize).toLatin1();
    if (ascii.size() % 4 != 0) return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    // Only the one spelling this code writes, so no other text maps to the
    // same bytes: whole groups, padding only at the end, and the last
    // group's unused bits zero (checked by encoding it again).
    const qsizetype pad = ascii.endsWith("==") ? 2 : ascii.endsWith('=') ? 1 : 0;
    if (decoded.decoded.size() != ascii.size() / 4 * 3 - pad) return std::nullopt;
    if (!ascii.isEmpty() && decoded.decoded.right(3 - pad).toBase64() != ascii.right(4)) return std::nullopt;
    return std::move(decoded.decoded);
}

QString encodeLine(const QByteArray& bytes) { return QLatin1String(kLinePrefix) + QString::fromLatin1(bytes.toBase64()); }

}  // namespace

StrongLimits StrongSealLimits() {
    if (testLimits()) return *testLimits();
    // Set by the test programs for themselves and the programs they start,
    // so that their many protections stay quick: "ops:KiB". Only a build
    // made for the test suite reads it: outside input never weakens the
    // hash of a program built for use.
    static const std::optional<StrongLimits> fromTests = []() -> std::optional<StrongLimits> {
#ifndef KORVEL_TEST_HOOKS
        return std::nullopt;
#endif
        const QList<QByteArray> parts = qgetenv("KORVEL_TEST_ARGON2_LIMITS").split(':');
        if (parts.size() != 2) return std::nullopt;
        const StrongLimits limits{parts[0].toUInt(), parts[1].toUInt()};
        if (!limitsAllowed(limits.opsLimit, limits.memLimitKiB)) return std::nullopt;
        return limits;
    }();
    return fromTests.value_or(kDefaultLimits);
}

void SetStrongLimitsForTests(std::optional<StrongLimits> limits) { testLimits() = limits; }

bool IsStrongCheckLine(QStringView line) { return line.startsWith(QLatin1String(kLinePrefix)); }

void ForgetStrongKeys() { passwordKeys().forget(); }

StrongNoteKey::StrongNoteKey() = default;

StrongNoteKey::StrongNoteKey(StrongNoteKey&& other) noexcept
    : header_(other.header_), dataKey_(other.dataKey_), checkLine_(std::move(other.checkLine_)) {
    sodium_memzero(other.dataKey_.data(), other.dataKey_.size());
}

StrongNoteKey& StrongNoteKey::operator=(StrongNoteKey&& other) noexcept {
    if (this != &other) {
        header_ = other.header_;
        dataKey_ = other.dataKey_;
        checkLine_ = std::move(other.checkLine_);
        sodium_memzero(other.dataKey_.data(), other.dataKey_.size());
    }
    return *this;
}

StrongNoteKey::~StrongNoteKey() { sodium_memzero(dataKey_.data(), dataKey_.size()); }

StrongNoteKey StrongNoteKey::Create(const QString& password) {
    if (password.isEmpty()) throw Error(ResString(msg::kPasswordEmpty));
    startSodium();
    const StrongLimits limits = StrongSealLimits();
    if (!limitsAllowed(limits.opsLimit, limits.memLimitKiB)) unavailable();
    StrongNoteKey key;
    unsigned char* h = key.header_.data();
    std::memcpy(h, kMagic, 4);
    h[4] = kVersion;
    h[5] = kKdfArgon2id13;
    h[6] = kAeadXChaCha20Poly1305;
    h[7] = 0;
    qToLittleEndian<quint32>(limits.opsLimit, h + 8);
    qToLittleEndian<quint32>(limits.memLimitKiB, h + 12);
    randombytes_buf(h + kSaltOffset, kSaltSize);
    crypto_aead_xchacha20poly1305_ietf_keygen(key.dataKey_.data());

    Secret32 wrapping, id;
    passwordKey(h, password, wrapping.bytes.data(), id.bytes.data());
    passwordKeys().keep(id.bytes.data(), wrapping.bytes.data());
    QByteArray line(kCheckSize, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(line.data());
    std::memcpy(out, h, kHeaderSize);
    unsigned char* nonce = out + kHeaderSize;
    randombytes_buf(nonce, kNonceSize);
    const auto ad = associated(key.header_, kWrappedKey);
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + kNonceSize, &written, key.dataKey_.data(), kKeySize, ad.data(),
                                               ad.size(), nullptr, nonce, wrapping.bytes.data());
    key.checkLine_ = encodeLine(line);
    return key;
}

std::optional<StrongNoteKey> StrongNoteKey::Open(QStringView checkLine, const QString& password) {
    if (password.isEmpty()) return std::nullopt;
    const std::optional<QByteArray> bytes = decodeLine(checkLine);
    if (!bytes || bytes->size() != kCheckSize) return std::nullopt;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes->constData());
    if (std::memcmp(b, kMagic, 4) != 0 || b[4] != kVersion || b[5] != kKdfArgon2id13 || b[6] != kAeadXChaCha20Poly1305 ||
        b[7] != 0)
        return std::nullopt;
    if (!limitsAllowed(qFromLittleEndian<quint32>(b + 8), qFromLittleEndian<quint32>(b + 12))) return std::nullopt;
    startSodium();
    // The whole line names the refusal: the same header with another
    // wrapped key (a copy mended since) is tried again.
    Secret32 lineId;
    {
        QByteArray utf8 = password.toUtf8();
        passwordKeys().identify(b, kCheckSize, utf8, lineId.bytes.data());
        sodium_memzero(utf8.data(), static_cast<size_t>(utf8.size()));
    }
    if (passwordKeys().refused(lineId.bytes.data())) return std::nullopt;
    StrongNoteKey key;
    std::memcpy(key.header_.data(), b, kHeaderSize);
    Secret32 wrapping, id;
    passwordKey(b, password, wrapping.bytes.data(), id.bytes.data());
    const unsigned char* nonce = b + kHeaderSize;
    const auto ad = associated(key.header_, kWrappedKey);
    unsigned long long opened = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(key.dataKey_.data(), &opened, nullptr, nonce + kNonceSize,
                                                   kKeySize + kTagSize, ad.data(), ad.size(), nonce,
                                                   wrapping.bytes.data()) != 0 ||
        opened != kKeySize) {
        passwordKeys().refuse(lineId.bytes.data());
        return std::nullopt;
    }
    passwordKeys().keep(id.bytes.data(), wrapping.bytes.data());
    key.checkLine_ = encodeLine(*bytes);
    return key;
}

QByteArray StrongNoteKey::seal(const QByteArray& plain, char purpose) const {
    QByteArray out(kNonceSize + plain.size() + kTagSize, Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    randombytes_buf(nonce, kNonceSize);
    const auto ad = associated(header_, purpose);
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + kNonceSize, &written,
                                               reinterpret_cast<const unsigned char*>(plain.constData()),
                                               static_cast<unsigned long long>(plain.size()), ad.data(), ad.size(),
                                               nullptr, nonce, dataKey_.data());
    return out;
}

std::optional<QByteArray> StrongNoteKey::open(const unsigned char* sealed, qsizetype size, char purpose) const {
    if (size < kNonceSize + kTagSize) return std::nullopt;
    QByteArray plain(size - kNonceSize - kTagSize, Qt::Uninitialized);
    const auto ad = associated(header_, purpose);
    unsigned long long opened = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(plain.data()), &opened, nullptr,
                                                   sealed + kNonceSize,
                                                   static_cast<unsigned long long>(size - kNonceSize), ad.data(),
                                                   ad.size(), sealed, dataKey_.data()) != 0)
        return std::nullopt;
    return plain;
}

QString StrongNoteKey::SealText(const QString& text) const { return encodeLine(seal(text.toUtf8(), kText)); }

QString StrongNoteKey::OpenText(QStringView sealed) const {
    const std::optional<QByteArray> bytes = decodeLine(sealed);
    std::optional<QByteArray> plain;
    if (bytes) plain = open(reinterpret_cast<const unsigned char*>(bytes->constData()), bytes->size(), kText);
    if (!plain) throw StrongSealError(ResString(msg::kStrongSealWontOpen));
    return QString::fromUtf8(*plain);
}

QByteArray StrongNoteKey::SealPicture(const QByteArray& picture) const {
    return QByteArray(kPictureMagic, kPictureMagicSize) + seal(picture, kPicture);
}

QByteArray StrongNoteKey::OpenPicture(const QByteArray& prtFile) const {
    std::optional<QByteArray> plain;
    if (prtFile.startsWith(QByteArrayView(kPictureMagic, kPictureMagicSize)))
        plain = open(reinterpret_cast<const unsigned char*>(prtFile.constData()) + kPictureMagicSize,
                     prtFile.size() - kPictureMagicSize, kPicture);
    if (!plain) throw StrongSealError(ResString(msg::kStrongSealWontOpen));
    return std::move(*plain);
}

}  // namespace korvel
