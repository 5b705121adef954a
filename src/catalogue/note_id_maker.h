#pragma once
// New NoteIds: one MD5 compression step over a 64-byte block built from a
// random number and the clock. The result is not an MD5 digest of the text;
// existing catalogues hold identifiers made exactly this way.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

namespace korvel {

using Md5State = std::array<std::uint32_t, 4>;

inline constexpr Md5State kMd5InitialState = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};

// The MD5 compression function (RFC 1321) over one 64-byte block.
Md5State Md5Compress(const Md5State& state, const unsigned char block[64]);

// The UTF-16 LE code units of the first 32 characters of T; a shorter T is
// followed by the bytes 0x02 0x04; the rest is zero.
QByteArray NoteIdBlock(QStringView t);
// 32 lower-case hex digits from one compression step over NoteIdBlock(t).
QString NoteIdFromText(QStringView t);
// T: the number, the date as dd.MM.yyyy and the time as HH:mm:ss.
QString NoteIdText(int number, const QDateTime& when);

// A NoteId from a random number 0..9999 and the program clock.
QString MakeNoteId();
// A NoteId whose folder in baseDir does not exist yet: a clash draws again.
// Throws Error when no free one is found after many draws.
QString MakeFreshNoteId(const QString& baseDir);

// Tests replace the random draw (0..9999); an empty function restores it.
void SetNoteIdDraw(std::function<int()> draw);

}  // namespace korvel
