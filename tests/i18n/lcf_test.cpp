// The language-pack reader on packs built by binutils-mingw-w64.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "i18n/lcf.h"
#include "base/message_ids.h"
#include "base/message_texts.h"
#include "i18n/pack_writer.h"
#include "i18n/resource_strings.h"
#include "i18n/mingw_pack.h"
#include "i18n/pack_bytes.h"

namespace korvel {
namespace {

using test::Record;
using test::Resource;

// Builds a pack in the test's temporary folder. A second call with the same name replaces the
// first file, so a test that needs two packs side by side passes its own name.
QString Pack(const QTemporaryDir& dir, const QList<Resource>& resources, bool pe32plus = true,
             const QString& name = QStringLiteral("korvel.lng")) {
    return test::BuildMingwPack(dir.filePath(name), resources, pe32plus);
}

const QString kDelete = QString::fromUtf8("Хотите удалить заметку?");

// Russian and English, messages and the main window's class table.
QList<Resource> TwoLanguages(qint32 opts = 0) {
    // With opts 0, a language's position in the header is also its column: 1049 is 0, 1033 is 1.
    // The opts argument changes the header alone, not the tables, so setting bit 0 here would
    // shift message lookups without adding the extra column.
    return {
        {"LCHEADE3", test::Header(opts, {1049, 1033})},
        {"64880", test::MessageTable({QString::fromUtf8("Удалить?"), QStringLiteral("Delete the note?")})},
        {"64927", test::MessageTable({std::nullopt, QStringLiteral("New category")})},
        {"TFORM2", test::ClassTable(QStringLiteral("TForm2"),
                                    QList<Record>{{"Form2-Caption", {QString::fromUtf8("Корвел"), QStringLiteral("Korvel EN")}},
                                                  {"N5-Caption", {std::nullopt, QStringLiteral("Protect")}}})},
    };
}

TEST(Lcf, ReadsPe32AndPe32PlusPacks) {
    for (bool plus : {false, true}) {
        SCOPED_TRACE(plus ? "PE32+" : "PE32");
        QTemporaryDir dir;
        const QString file = Pack(dir, TwoLanguages(), plus);
        QList<quint32> seen;
        TLcf pack;
        // LoadLib returns 1 when the requested language is in the header. The callback gets the
        // header's languages in order and returns true to go on to the next.
        EXPECT_EQ(pack.LoadLib(file, 1033, [&](quint32 l) { seen << l; return true; }), 1);
        EXPECT_EQ(seen, (QList<quint32>{1049, 1033}));
        EXPECT_EQ(pack.GetResString(msg::kDeleteNote), QStringLiteral("Delete the note?"));
        EXPECT_EQ(pack.GetResString(msg::kNewCategory), QStringLiteral("New category"));
        EXPECT_EQ(pack.GetResString(msg::kNoData), QString::fromUtf8("Нет данных"));  // no table
        EXPECT_EQ(pack.GetResString(12345), QString());                                // no such message
        const auto records = pack.ClassRecords(QStringLiteral("TForm2"), pack.iPropLangIndex());
        // Stops the test here on a missing table, since the lines below dereference the optional.
        ASSERT_TRUE(records);
        ASSERT_EQ(records->size(), 2);
        EXPECT_EQ((*records)[0].sCompName, QStringLiteral("Form2"));
        EXPECT_EQ((*records)[0].sPropName, QStringLiteral("Caption"));
        EXPECT_EQ((*records)[0].wTranslation, QStringLiteral("Korvel EN"));
        EXPECT_TRUE((*records)[1].isTranslated);
        // A class without a table gives no value at all, unlike a table without readable records,
        // which gives an empty list.
        EXPECT_FALSE(pack.ClassRecords(QStringLiteral("TForm5"), 1));

        TLcf russian;
        EXPECT_EQ(russian.LoadLib(file, 1049), 1);
        EXPECT_EQ(russian.GetResString(msg::kDeleteNote), QString::fromUtf8("Удалить?"));
        EXPECT_EQ(russian.GetResString(msg::kNewCategory), QString::fromUtf8("Новая категория"));  // negative length
        // The class name is matched in any letter case: TForm2 above and TFORM2 here reach the
        // same table. The record is still listed when its text is missing, just not marked as
        // translated.
        EXPECT_FALSE(russian.ClassRecords(QStringLiteral("TFORM2"), 0)->at(1).isTranslated);
    }
}

TEST(Lcf, LanguageNotInThePackGivesZeroAfterTheCallback) {
    QTemporaryDir dir;
    const QString file = Pack(dir, TwoLanguages());
    QList<quint32> seen;
    TLcf pack;
    // The callback stops at its first "no".
    EXPECT_EQ(pack.LoadLib(file, 1031, [&](quint32 l) { seen << l; return false; }), 0);
    EXPECT_EQ(seen, QList<quint32>{1049});
    // The callback's early stop cuts short the reporting, not the reading: both languages are
    // known afterwards.
    EXPECT_EQ(pack.languages(), (QList<quint32>{1049, 1033}));
    // After a result of 0 no column is chosen, so messages fall back to the built-in text although
    // the pack itself was read.
    EXPECT_EQ(pack.GetResString(msg::kDeleteNote), kDelete);
    EXPECT_TRUE(pack.GetLangIndex(1033).found);
    EXPECT_FALSE(pack.GetLangIndex(1031).found);
}

TEST(Lcf, OptionBitZeroShiftsTheMessageColumnOnly) {
    QTemporaryDir dir;
    QList<Resource> resources{
        {"LCHEADE3", test::Header(1, {1049, 1033})},
        {"64880", test::MessageTable({QStringLiteral("extra"), QStringLiteral("ru"), QStringLiteral("en")})},
        {"TFORM2", test::ClassTable(QStringLiteral("TForm2"),
                                    QList<Record>{{"Form2-Caption", {QStringLiteral("pair 1"), QStringLiteral("pair 2")}}})},
    };
    const QString file = Pack(dir, resources);
    TLcf pack;
    ASSERT_EQ(pack.LoadLib(file, 1033), 1);
    const LangIndex index = pack.GetLangIndex(1033);
    // 1033 stands at position 1 in the header. Bit 0 adds one for messages, giving column 2
    // ("en"), while records keep column 1 ("pair 2"). Using one index for both would read the
    // wrong text in one of the tables.
    EXPECT_EQ(index.messageColumn, 2);
    EXPECT_EQ(index.propColumn, 1);
    EXPECT_EQ(pack.GetResString(msg::kDeleteNote), QStringLiteral("en"));
    EXPECT_EQ(pack.ClassRecords(QStringLiteral("TFORM2"), index.propColumn)->at(0).wTranslation, QStringLiteral("pair 2"));
}

TEST(Lcf, DamagedTablesCountAsMissingTranslations) {
    QTemporaryDir dir;
    // Four bytes of UTF-16. Two pairs take 16 bytes, so in the two-column tables below a correct
    // entry for this text is offset 16, length 4, and the table ends at byte 20. Each damaged
    // message table breaks one part of that for column 1, the column of 1033.
    const QByteArray en = test::Utf16(QStringLiteral("en"));
    QList<Resource> resources{
        {"LCHEADE3", test::Header(0, {1049, 1033})},
        // Only the first column's entry.
        {"64880", test::RawPairs({{8, 4}}, en)},
        // Text past the end of the resource.
        {"64896", test::RawPairs({{0, -1}, {16, 400}}, en)},
        // Offset before the resource.
        {"64897", test::RawPairs({{0, -1}, {-8, 4}}, en)},
        // Negative length.
        {"64901", test::RawPairs({{16, 4}, {16, -5}}, en)},
        // Fine, for contrast.
        {"64902", test::RawPairs({{0, -1}, {16, 4}}, en)},
        // Only part of an entry.
        {"64903", QByteArray("\x10\0\0\0\x04\0\0\0\x10\0", 10)},
        // Records: key out of bounds (skipped), translation out of bounds,
        // a good record, and a last record too short for the column.
        {"TFORM2", test::ClassTable(QStringLiteral("TForm2"),
                                    QList<QByteArray>{test::RawPairs({{0, 500}, {0, 2}, {0, 2}}),
                                                      test::RawPairs({{24, 4}, {24, 4}, {24, 900}}, test::Utf16("ab")),
                                                      test::RecordBytes({"N5-Caption", {"x", "Protect"}}),
                                                      test::RawPairs({{16, 4}, {16, 4}}, test::Utf16("cd"))})},
        // The count promises more entries than the resource holds.
        {"TFORM5", [] {
             QByteArray t;
             test::PutI32(t, 0);
             test::PutI32(t, 1000);
             return t;
         }()},
    };
    for (bool plus : {false, true}) {
        const QString file = Pack(dir, resources, plus);
        TLcf pack;
        ASSERT_EQ(pack.LoadLib(file, 1033), 1);
        // All of these fail on column 1. In 64880 the table is 12 bytes long, but the second entry
        // would need bytes 8 to 15. In 64896 the text would end at 16 + 400 = 416. In 64903 just
        // two bytes of the second entry exist. Each case must give the built-in text, not an empty
        // or partial one.
        for (int id : {64880, 64896, 64897, 64901, 64903}) EXPECT_EQ(pack.GetResString(id), BuiltInText(id)) << id;
        EXPECT_EQ(pack.GetResString(64902), QStringLiteral("en"));
        const auto records = pack.ClassRecords(QStringLiteral("TFORM2"), 1);
        ASSERT_TRUE(records);
        // Four records go in and three come out. Without a readable key a record can't be tied to
        // a control, so it is dropped; a bad translation merely leaves its record untranslated.
        ASSERT_EQ(records->size(), 3);
        EXPECT_EQ((*records)[0].key, QStringLiteral("ab"));
        EXPECT_FALSE((*records)[0].isTranslated);
        // The damage in the neighbouring records doesn't spread: this one is found through its own
        // entry and reads normally.
        EXPECT_TRUE((*records)[1].isTranslated);
        EXPECT_EQ((*records)[1].wTranslation, QStringLiteral("Protect"));
        // This record has two pairs, the key and column 0, then four bytes of text: 20 bytes in
        // all. The pair for column 1 would take bytes 16 to 23, beyond the end, yet the key is
        // still readable.
        EXPECT_EQ((*records)[2].key, QStringLiteral("cd"));
        EXPECT_FALSE((*records)[2].isTranslated);  // the record ends with the resource
        // The table is just a name length of 0 and a count of 1000, with no entries behind it. It
        // exists, so the optional holds a value, but the list is empty.
        EXPECT_TRUE(pack.ClassRecords(QStringLiteral("TFORM5"), 1)->isEmpty());
    }
}

TEST(Lcf, KeysSplitAtTheFirstTwoDashes) {
    QTemporaryDir dir;
    const QString file = Pack(dir, {{"LCHEADE3", test::Header(0, {1033})},
                                    {"TFORM2", test::ClassTable(QStringLiteral("TForm2"),
                                                                QList<Record>{{"sListBox1-Items(0).Text-ignored", {"a"}},
                                                                              {"NoDash", {"b"}}})}});
    TLcf pack;
    ASSERT_EQ(pack.LoadLib(file, 1033), 1);
    const auto records = *pack.ClassRecords(QStringLiteral("TForm2"), 0);
    EXPECT_EQ(records[0].sCompName, QStringLiteral("sListBox1"));
    // The key's third part, after the second dash, is dropped. Brackets and dots stay in the
    // property name, to be taken apart later when the record is applied.
    EXPECT_EQ(records[0].sPropName, QStringLiteral("Items(0).Text"));
    EXPECT_EQ(records[1].sCompName, QStringLiteral("NoDash"));
    // Without a dash the whole key is the component name and the property is empty.
    EXPECT_EQ(records[1].sPropName, QString());
}

TEST(Lcf, UnusablePacksGiveMinusOne) {
    QTemporaryDir dir;
    struct Case {
        // Shown by SCOPED_TRACE, so a failure says which case it came from.
        const char* what;
        QList<Resource> resources;
    };
    // The header needs 16 bytes before its languages: an 8-byte signature, the options and the
    // count. The short one has 15, one byte less than a full count. The last case is complete but
    // for one letter of the signature.
    const QList<Case> cases{
        {"no header", {{"64880", test::MessageTable({"x"})}}},
        {"short header", {{"LCHEADE3", QByteArray("LCHEADER\0\0\0\0\1\0\0", 15)}}},
        {"wrong signature", {{"LCHEADE3", test::Header(0, {1033}).replace(0, 8, "LCHEADEX")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TLcf pack;
        int calls = 0;
        // The comma expression counts the call and then returns true, so nothing but the load
        // itself can keep the count at zero.
        EXPECT_EQ(pack.LoadLib(Pack(dir, c.resources), 1033, [&](quint32) { return ++calls, true; }), -1);
        EXPECT_EQ(calls, 0);
        // A failed load leaves a reason behind for the caller to show.
        EXPECT_FALSE(pack.failure().isEmpty());
        EXPECT_EQ(pack.GetResString(msg::kDeleteNote), kDelete);
    }
    TLcf pack;
    EXPECT_EQ(pack.LoadLib(dir.filePath("missing.lng"), 1033), -1);
    QFile text(dir.filePath("text.lng"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // Begins with the two letters that open a DOS or PE file but ends long before the headers, so
    // checking those letters alone would not be enough.
    text.write("MZ but nothing else");
    text.close();
    // The same object is used for several failing loads in a row; an earlier failure must not
    // change how the next one ends.
    EXPECT_EQ(pack.LoadLib(text.fileName(), 1033), -1);
    EXPECT_EQ(pack.LoadLib(dir.path(), 1033), -1);  // a folder
}

TEST(Lcf, OversizedPackIsRefusedUnread) {
    QTemporaryDir dir;
    QFile big(dir.filePath("big.lng"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(TLcf::kMaxPackSize + 1));  // sparse: nothing is really written
    big.close();
    TLcf pack;
    EXPECT_EQ(pack.LoadLib(big.fileName(), 1033), -1);
    // The result alone would prove little, since a file of zeros is no PE image and would give -1
    // anyway. The size limit in the message shows that the refusal came from the size check.
    EXPECT_TRUE(pack.failure().contains(QStringLiteral("64 MB"))) << pack.failure().toStdString();
}

TEST(Lcf, HeaderPromisingMoreLanguagesThanItHolds) {
    QTemporaryDir dir;
    const QString file = Pack(dir, {{"LCHEADE3", test::Header(0, {1049, 1033}, 500)}});
    TLcf pack;
    EXPECT_EQ(pack.LoadLib(file, 1033), 1);
    // The count says 500, but the list ends where the header's data ends, after two languages.
    EXPECT_EQ(pack.languages(), (QList<quint32>{1049, 1033}));
    const QString negative = Pack(dir, {{"LCHEADE3", test::Header(0, {1049}, -3)}}, true, QStringLiteral("neg.lng"));
    // A negative count reads as no languages. The header itself is valid, so the result is 0
    // (language not found) and not -1, although 1049 is physically there.
    EXPECT_EQ(pack.LoadLib(negative, 1049), 0);
    // The object still held two languages from the load before, so this also checks that a new
    // load replaces the old list.
    EXPECT_TRUE(pack.languages().isEmpty());
}

TEST(Lcf, CutOrScribbledImagesNeverCrash) {
    QTemporaryDir dir;
    QFile file(Pack(dir, TwoLanguages()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray image = file.readAll();
    int parsed = 0;
    // Steps of 7 keep the number of parses down while still cutting at varying places within the
    // 4- and 8-byte fields.
    for (qsizetype cut = 0; cut < image.size(); cut += 7) {
        if (auto r = PeResources::Parse(image.left(cut))) {
            ++parsed;
            // The result is ignored on purpose: an image that parses in spite of the cut must also
            // survive a lookup.
            r->RcData(QStringLiteral("LCHEADE3"));
        }
    }
    // The loop makes at least size / 7 cuts, so this fails if every shortened image was accepted.
    EXPECT_LT(parsed, image.size() / 7);
    // Every byte flipped in turn: whatever is still found lies inside the image.
    int outside = 0;
    for (qsizetype at = 0; at < image.size(); ++at) {
        QByteArray bent = image;
        // XOR with 0xFF inverts all eight bits, so the byte is sure to differ from the original
        // whatever its value.
        bent[at] = char(bent[at] ^ 0xFF);
        const auto r = PeResources::Parse(bent);
        for (const char* name : {"LCHEADE3", "64880", "TFORM2"}) {
            const auto data = r ? r->RcData(QString::fromLatin1(name)) : std::nullopt;
            // Adds 1 for a lookup whose data is longer than the whole image, and 0 when nothing
            // was found. A sum checked once after the loop avoids an assertion for every byte and
            // name.
            outside += data && data->size() > bent.size();
        }
    }
    EXPECT_EQ(outside, 0);
}

TEST(Lcf, EntriesRepeatingOneLargeRecordStopWithinBounds) {
    // 20,000 entries all naming one record with a 100 KB key: read whole,
    // that would be 2 GB of text.
    const int entries = 20000;
    // An empty class name and the count, then 20,000 entries of 8 bytes. The record follows
    // directly after them, so its offset, counted from the first entry, is 20000 * 8 = 160000, the
    // same in every entry.
    QByteArray table;
    test::PutI32(table, 0);
    test::PutI32(table, entries);
    for (int i = 0; i < entries; ++i) {
        test::PutI32(table, entries * 8);
        test::PutI32(table, 0);
    }
    table += test::RecordBytes({QString(50000, QLatin1Char('k')), {"x"}});
    TLcf pack;
    QByteArray header = test::Header(0, {1033});
    QMap<QString, QByteArray> resources{{"LCHEADE3", header}, {"TFORM2", table}};
    // Loads from memory through the program's own pack writer, without a file or the mingw tools.
    ASSERT_EQ(pack.LoadImage(WriteResourceImage(resources), 1033), 1);
    const auto records = pack.ClassRecords(QStringLiteral("TFORM2"), 0);
    ASSERT_TRUE(records);
    EXPECT_GT(records->size(), 0);
    // The reader has to give up early but keep what it has read so far. At 100,000 bytes a key, 49
    // records are at most 4.9 MB of key text.
    EXPECT_LT(records->size(), 50);
}

// The active pack is shared by the whole process, so the order of steps matters. The first check
// needs a state in which no earlier test left a pack open, and the failing load at the end leaves
// none active for the tests that follow.
TEST(ResString, GoesThroughTheActivePackOnly) {
    QTemporaryDir dir;
    const QString file = Pack(dir, TwoLanguages());
    EXPECT_EQ(ResString(msg::kDeleteNote), kDelete);
    EXPECT_EQ(OpenLanguagePack(file, 1033), 1);
    EXPECT_EQ(ResString(msg::kDeleteNote), QStringLiteral("Delete the note?"));
    ASSERT_TRUE(ActivePack());
    // A language the pack lacks: no pack is active any more.
    EXPECT_EQ(OpenLanguagePack(file, 1031), 0);
    EXPECT_FALSE(ActivePack());
    EXPECT_EQ(ResString(msg::kDeleteNote), kDelete);
    EXPECT_EQ(OpenLanguagePack(file, 1049), 1);
    EXPECT_EQ(ResString(msg::kDeleteNote), QString::fromUtf8("Удалить?"));
    // A pack that can't be read closes the active one as well: the Russian text of the line before
    // is gone and the built-in one is back.
    EXPECT_EQ(OpenLanguagePack(dir.filePath("gone.lng"), 1033), -1);
    EXPECT_EQ(ResString(msg::kDeleteNote), kDelete);
}

TEST(ResString, EveryIdentifierHasABuiltInText) {
    int count = 0;
    const int* ids = MessageIds(&count);
    // Without a lower bound, an empty list would pass both loops unnoticed.
    EXPECT_GE(count, 19);
    for (int i = 0; i < count; ++i) EXPECT_FALSE(BuiltInText(ids[i]).isEmpty()) << ids[i];
    // Strictly ascending order also rules out duplicate identifiers.
    for (int i = 1; i < count; ++i) EXPECT_LT(ids[i - 1], ids[i]);
}

TEST(LanguagePackPath, ProgramFileWithLng) {
    EXPECT_EQ(LanguagePackPath(QStringLiteral("/opt/korvel/korvel")), QStringLiteral("/opt/korvel/korvel.lng"));
    // Just the suffix of the file name is replaced; the dot in the folder k.v1 must survive.
    // Without a suffix, as above, .lng is appended.
    EXPECT_EQ(LanguagePackPath(QStringLiteral("/opt/k.v1/korvel.exe")), QStringLiteral("/opt/k.v1/korvel.lng"));
}

}  // namespace
}  // namespace korvel
