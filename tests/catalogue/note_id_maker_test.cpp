/*
 * Pins how a NoteId comes from a text, and how that text comes from a drawn number and the time.
 * The text is laid out as a 64-byte block of UTF-16 units, one MD5 compression step runs over it,
 * and the result is written as 32 hex digits. The later tests replace the program's clock and
 * number draw, which are process-wide, so they must put the defaults back for the tests that
 * follow.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "catalogue/note_id.h"
#include "catalogue/note_id_maker.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

// Expected values from make_noteid_vectors.py (OpenSSL's MD5_Transform).
TEST(NoteIdFromText, OneCompressionStepOverTheBlock) {
    const std::pair<const char*, const char*> cases[] = {
        {"471114.12.201516:29:33", "7b6b538caf740356740c04729eb2c87b"},  // the documented example
        {"", "659068b9e2a68f7634641a18e4a859fa"},
        {"0", "9c990f5e2c5c8f82d34bbb00d51d1059"},
        {"999901.01.200000:00:00", "9852ee997841a3e50df1ffd32fc5e8f9"},
        {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "4265fcf013cef9a5193f66d2d1eead4d"},        // 31: marker fits
        {"BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB", "2ed5c0f226046947b8f59e4ba310c72e"},       // 32: no marker
        {"CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCxyz", "73fbc57f077beb911362813d13a34f06"},   // cut at 32
        {"Категория Ёж", "235cbb4a055c575fe5ee81b41538df6f"},
        {"999931.12.209923:59:59extra text beyond 32 chars", "576dfd8227e711bc9dd8bd4de737c66e"},
    };
    for (auto [t, id] : cases) {
        SCOPED_TRACE(t);
        EXPECT_EQ(NoteIdFromText(QString::fromUtf8(t)), QString::fromLatin1(id));
    }
}

TEST(NoteIdBlock, MarkerOnlyAfterAShortText) {
    const QByteArray shortBlock = NoteIdBlock(u"ab");
    EXPECT_EQ(shortBlock.size(), 64);
    // Each character takes two bytes, low byte first, and the marker 02 04 follows the text
    // directly. The explicit length 6 is needed because the literal holds zero bytes and would
    // otherwise end after "a".
    EXPECT_EQ(shortBlock.left(6), QByteArray("a\0b\0\x02\x04", 6));
    EXPECT_EQ(shortBlock.mid(6), QByteArray(58, '\0'));

    const QString thirtyTwo(32, QLatin1Char('x'));
    // 32 characters of two bytes fill the 64 bytes, so there is no room for the marker.
    EXPECT_EQ(NoteIdBlock(thirtyTwo), QByteArray("x\0", 2).repeated(32));
    EXPECT_EQ(NoteIdBlock(thirtyTwo + QStringLiteral("tail")), NoteIdBlock(thirtyTwo));
}

TEST(Md5Compress, MatchesTheDigestOfAnEmptyMessage) {
    // The padded empty message is a single block, so one step gives MD5("").
    unsigned char block[64] = {0x80};
    // The initialiser zeroes the other 63 bytes, which include MD5's length field: zero is the
    // right length for an empty message.
    const Md5State s = Md5Compress(kMd5InitialState, block);
    EXPECT_EQ(s[0], 0xd98c1dd4u);  // d41d8cd9 read little-endian
    EXPECT_EQ(s[3], 0x7e42f8ecu);  // ...ecf8427e
}

class FixedClock : public Clock {
public:
    explicit FixedClock(QDateTime now) : now_(std::move(now)) {}
    QDateTime Now() const override { return now_; }

private:
    QDateTime now_;
};

TEST(MakeNoteId, TakesTheNumberDateAndTime) {
    const FixedClock clock(QDateTime(QDate(2015, 12, 14), QTime(16, 29, 33)));
    SetProgramClock(&clock);
    // MakeNoteId takes no arguments, so a predictable id needs both the draw and the clock fixed.
    SetNoteIdDraw([] { return 4711; });
    EXPECT_EQ(NoteIdText(4711, clock.Now()), "471114.12.201516:29:33");
    EXPECT_EQ(MakeNoteId(), "7b6b538caf740356740c04729eb2c87b");
    SetNoteIdDraw({});
    SetProgramClock(nullptr);
}

TEST(MakeFreshNoteId, DrawsAgainWhenTheFolderExists) {
    test::TempProgramDir dir;
    const FixedClock clock(QDateTime(QDate(2015, 12, 14), QTime(16, 29, 33)));
    SetProgramClock(&clock);
    int next = 4711;
    SetNoteIdDraw([&] { return next++; });
    QDir().mkpath(dir.file("base/7b6b538caf740356740c04729eb2c87b"));
    const QString id = MakeFreshNoteId(dir.file("base"));
    // 4711 leads to the folder made above, so the second draw, 4712, supplies the id.
    EXPECT_EQ(id, NoteIdFromText(u"471214.12.201516:29:33"));
    EXPECT_TRUE(IsValidNoteId(id));

    // Every draw taken: a clear error instead of a shared folder.
    SetNoteIdDraw([] { return 4711; });
    // A draw that keeps returning 4711 also shows that the retries are bounded.
    EXPECT_THROW(MakeFreshNoteId(dir.file("base")), Error);
    SetNoteIdDraw({});
    SetProgramClock(nullptr);

    // The real draw: fresh identifiers, all well-formed.
    const QString a = MakeNoteId(), b = MakeNoteId();
    EXPECT_TRUE(IsValidNoteId(a));
    EXPECT_TRUE(IsValidNoteId(b));
}

}  // namespace
}  // namespace korvel
