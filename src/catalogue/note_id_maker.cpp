/*
 * Makes NoteIds by hashing a short text of a drawn number, the date and the time. The text is
 * packed into a single 64-byte block, run once through the MD5 compression step, and the resulting
 * state is written as 32 lower-case hex digits, the form IsValidNoteId accepts. MakeFreshNoteId
 * repeats this until the id names nothing in the given folder. The draw function is shared by the
 * whole process and can be replaced.
 */
#include "catalogue/note_id_maker.h"

#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <random>

#include "platform/clock.h"
#include "platform/error.h"
#include "base/messages.h"

namespace korvel {

namespace {

// c must lie between 1 and 31, because a shift by 32 is undefined; the values in kShift run from 4
// to 23.
constexpr std::uint32_t Rotl(std::uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

// Per-step shift amounts and sine constants of RFC 1321.
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

std::function<int()>& drawOverride() {
    static std::function<int()> draw;
    return draw;
}

int DrawNumber() {
    // Looked up on each draw, so a replacement takes effect at once and an empty function brings
    // the generator back.
    if (drawOverride()) return drawOverride()();
    // Seeded once from the clock; later draws move on, so a clash can be
    // redrawn within the same second.
    static std::mt19937 generator(static_cast<std::mt19937::result_type>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    return std::uniform_int_distribution<int>(0, 9999)(generator);
}

}  // namespace

Md5State Md5Compress(const Md5State& state, const unsigned char block[64]) {
    std::uint32_t m[16];
    // Assembled byte by byte as little-endian, so the result does not depend on the machine's byte
    // order.
    for (int i = 0; i < 16; ++i)
        m[i] = std::uint32_t(block[4 * i]) | std::uint32_t(block[4 * i + 1]) << 8 | std::uint32_t(block[4 * i + 2]) << 16 |
               std::uint32_t(block[4 * i + 3]) << 24;
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        // Needs the old a and b, so it is computed before the four words shift along.
        const std::uint32_t next = b + Rotl(a + f + kSine[i] + m[g], kShift[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    return {state[0] + a, state[1] + b, state[2] + c, state[3] + d};
}

// Lays out at most 32 UTF-16 units, low byte first, and ignores the rest. A shorter text is
// followed by the bytes 02 04: 20 characters fill bytes 0 to 39 and the marker takes 40 and 41.
// This is not MD5's own padding and no length is stored, so an ordinary MD5 of the text gives a
// different id.
QByteArray NoteIdBlock(QStringView t) {
    QByteArray block(64, '\0');
    const qsizetype n = qMin<qsizetype>(t.size(), 32);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = t[i].unicode();
        block[2 * i] = char(u & 0xFF);
        block[2 * i + 1] = char(u >> 8);
    }
    if (t.size() < 32) {
        block[2 * n] = '\x02';
        block[2 * n + 1] = '\x04';
    }
    return block;
}

QString NoteIdFromText(QStringView t) {
    const QByteArray block = NoteIdBlock(t);
    const Md5State s = Md5Compress(kMd5InitialState, reinterpret_cast<const unsigned char*>(block.constData()));
    QByteArray bytes;
    // Low byte first again: a word 0x67452301 comes out as "01234567".
    for (std::uint32_t w : s)
        for (int k = 0; k < 4; ++k) bytes.append(char((w >> (8 * k)) & 0xFF));
    return QString::fromLatin1(bytes.toHex());
}

QString NoteIdText(int number, const QDateTime& when) {
    return QString::number(number) + when.toString(QStringLiteral("dd.MM.yyyy")) + when.toString(QStringLiteral("HH:mm:ss"));
}

QString MakeNoteId() { return NoteIdFromText(NoteIdText(DrawNumber(), ProgramClock().Now())); }

// Only looks for an existing entry and creates nothing, so the id is not reserved for the caller.
// Throws Error after 1000 ids that were all taken.
QString MakeFreshNoteId(const QString& baseDir) {
    QString base = baseDir;
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString id = MakeNoteId();
        if (!QFileInfo::exists(base + id)) return id;
    }
    throw Error(ResString(msg::kNoFreeNoteId).arg(base));
}

void SetNoteIdDraw(std::function<int()> draw) { drawOverride() = std::move(draw); }

}  // namespace korvel
