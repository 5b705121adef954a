// The pack writer: its images read back the same through objdump (an
// independent reader) and through our own reader; the shipped source.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "i18n/lcf.h"
#include "base/message_texts.h"
#include "i18n/mingw_pack.h"
#include "i18n/pack_source.h"
#include "i18n/pack_writer.h"
#include "platform/error.h"

namespace korvel {
namespace {

// Small, but it covers the special cases: a message and a record without Russian, an empty text
// that still counts as a translation, and a class without records. Class names are in upper case,
// as they appear as resource names.
PackContents Sample() {
    PackContents pack;
    pack.languages = {1049, 1033};
    pack.messages.insert(64880, {QString::fromUtf8("Удалить?"), QStringLiteral("Delete?")});
    pack.messages.insert(70000, {std::nullopt, QStringLiteral("Error!")});
    pack.classes.insert(QStringLiteral("TFORM2"), {{QStringLiteral("N5-Caption"), {QString::fromUtf8("Зашифровать"), QStringLiteral("Encrypt")}},
                                                   {QStringLiteral("sListBox1-Items(0).Text"), {std::nullopt, QStringLiteral("")}}});
    pack.classes.insert(QStringLiteral("TFORM"), {});
    return pack;
}

// The file is closed, and so flushed, when the QFile goes out of scope, before the caller hands
// the path to objdump or the reader. EXPECT is used because ASSERT can't be used in a function
// that returns a value.
QString Write(const QTemporaryDir& dir, const QByteArray& bytes, const QString& name) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
}

TEST(PackWriter, ObjdumpAndOurReaderAgree) {
    for (bool plus : {false, true}) {
        SCOPED_TRACE(plus ? "PE32+" : "PE32");
        QTemporaryDir dir;
        const PackContents pack = Sample();
        const QMap<QString, QByteArray> resources = PackResources(pack);
        const QString file = Write(dir, WriteResourceImage(resources, plus), QStringLiteral("p.lng"));

        // Each format is read by the objdump built for its target. RunTool throws if the tool
        // fails or is not installed, which ends the test.
        const QString dump = test::RunTool(plus ? QStringLiteral("x86_64-w64-mingw32-objdump") : QStringLiteral("i686-w64-mingw32-objdump"),
                                           {QStringLiteral("-p"), file});
        EXPECT_TRUE(dump.contains(plus ? QStringLiteral("file format pei-x86-64") : QStringLiteral("file format pei-i386"))) << dump.toStdString();
        // "Entry: name: [...]: NAME, Value: ..." then, two lines on, "Leaf: Addr: ..., Size: 0x..., ..."
        QMap<QString, qsizetype> listed;
        // The first group takes the resource name and the second its size in hex digits. The two
        // bare line patterns in the middle skip the lines between a name and its leaf.
        const QRegularExpression entry(QStringLiteral("Entry: name: \\[[^\\]]*\\]: (\\S+), Value:[^\\n]*\\n[^\\n]*\\n[^\\n]*\\n\\s*[0-9a-f]+\\s+Leaf: Addr: 0x[0-9a-f]+, Size: 0x([0-9a-f]+)"));
        for (auto it = entry.globalMatch(dump); it.hasNext();) {
            const auto m = it.next();
            // The 0x prefix stays outside the group, so the digits are read in base 16: 00000020
            // gives 32.
            listed.insert(m.captured(1), m.captured(2).toLongLong(nullptr, 16));
        }
        QMap<QString, qsizetype> expected;
        for (auto it = resources.cbegin(); it != resources.cend(); ++it) expected.insert(it.key(), it.value().size());
        // Comparing whole maps catches a missing resource, an extra one and a wrong size alike. It
        // also fails if the pattern matches nothing, because the expected map is not empty.
        EXPECT_EQ(listed, expected) << dump.toStdString();
        EXPECT_TRUE(dump.contains(QStringLiteral("Entry: ID: 0x00000a"))) << "RT_RCDATA";

        TLcf reader;
        ASSERT_EQ(reader.LoadLib(file, 1033), 1);
        EXPECT_EQ(reader.languages(), pack.languages);
        EXPECT_EQ(reader.GetResString(64880), QStringLiteral("Delete?"));
        EXPECT_EQ(reader.GetResString(70000), QStringLiteral("Error!"));
        const auto records = reader.ClassRecords(QStringLiteral("TForm2"), reader.iPropLangIndex());
        ASSERT_TRUE(records);
        ASSERT_EQ(records->size(), 2);
        EXPECT_EQ((*records)[0].key, QStringLiteral("N5-Caption"));
        EXPECT_EQ((*records)[0].wTranslation, QStringLiteral("Encrypt"));
        EXPECT_TRUE((*records)[1].isTranslated);  // an empty text is a translation
        // An empty and a null QString compare equal, so the text alone can't tell an empty
        // translation from none; the flag checked above does that.
        EXPECT_EQ((*records)[1].wTranslation, QString());
        // A class without records still gets a table, so the reader returns an empty list and not
        // a missing value.
        EXPECT_TRUE(reader.ClassRecords(QStringLiteral("TFORM"), 1)->isEmpty());
        // Loads again with the same reader, now in Russian. Message 70000 has no Russian column
        // text, so the built-in one must come back and not the English of the previous load.
        ASSERT_EQ(reader.LoadLib(file, 1049), 1);
        EXPECT_EQ(reader.GetResString(70000), BuiltInText(70000));
    }
}

TEST(PackSource, ParsesLinesAndRefusesMistakes) {
    // After C++ unescaping, the source holds a bar behind one backslash, which is a literal bar
    // and not a column separator. Quotes keep the spaces at the ends of a text, and ~ stands for
    // no translation. In the last line, backslash n becomes a line break and a double backslash a
    // single one.
    const PackContents pack = ParsePackSource(QString::fromUtf8(
        "# comment\nlanguages = 1049 1033\n[messages]\n64880 = Да | Yes \\| no\n"
        "[TForm2]\nsPanel4-Caption = \" два \" | ~\nN5-Caption = a\\nb | c\\\\d\n"));
    EXPECT_EQ(pack.languages, (QList<quint32>{1049, 1033}));
    EXPECT_EQ(pack.messages.value(64880), (QList<std::optional<QString>>{QString::fromUtf8("Да"), QStringLiteral("Yes | no")}));
    // The section was written as TForm2 but is stored under the upper-case name.
    const auto records = pack.classes.value(QStringLiteral("TFORM2"));
    // The records keep the order of the source, which the index checks below rely on.
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].translations, (QList<std::optional<QString>>{QString::fromUtf8(" два "), std::nullopt}));
    EXPECT_EQ(records[1].translations, (QList<std::optional<QString>>{QStringLiteral("a\nb"), QStringLiteral("c\\d")}));
    // In order: a message before the languages are known, a language that is no number, one text
    // for two languages, a message identifier that is no number, a line without an equals sign, a
    // key repeated in another letter case, and a source that names no languages.
    for (const char* bad : {"[messages]\n1 = a | b\n", "languages = 1049 x\n", "languages = 1049 1033\n[messages]\n1 = a\n",
                            "languages = 1049 1033\n[messages]\nx = a | b\n", "languages = 1049 1033\n[TForm2]\nno equals\n",
                            "languages = 1049 1033\n[TForm2]\nA-Caption = a | b\na-caption = c | d\n", "# nothing\n"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ParsePackSource(QString::fromUtf8(bad)), Error);
    }
}

// True if one character lies from U+0400 to U+04FF, which includes both cases of the Russian
// alphabet with Ё (U+0401) and ё (U+0451). Empty text gives false.
bool HasCyrillic(const QString& text) {
    for (QChar c : text)
        if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF) return true;
    return false;
}

TEST(ShippedPack, EveryMessageHasItsRussianAndAnEnglishLine) {
    QFile file(QStringLiteral(KORVEL_LNG_SOURCE));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const PackContents pack = ParsePackSource(QString::fromUtf8(file.readAll()));
    EXPECT_EQ(pack.languages, (QList<quint32>{1049, 1033}));
    int count = 0;
    const int* ids = MessageIds(&count);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(ids[i]);
        // Must come before the lookup: value() returns an empty list for an unknown identifier,
        // and columns[0] would then read out of range.
        ASSERT_TRUE(pack.messages.contains(ids[i]));
        const auto columns = pack.messages.value(ids[i]);
        // The Russian column has to match the built-in text exactly, so rewording one means
        // changing the other. A missing text compares unequal and fails too.
        EXPECT_EQ(columns[0], BuiltInText(ids[i]));
        ASSERT_TRUE(columns[1]);
        EXPECT_FALSE(HasCyrillic(*columns[1])) << columns[1]->toStdString();
    }
    // Every identifier was found above, so equal counts mean the source has no message the program
    // doesn't know.
    EXPECT_EQ(pack.messages.size(), count);
    // For window texts just the English column is required. A missing Russian text is not reported
    // here, unlike for messages.
    for (auto it = pack.classes.cbegin(); it != pack.classes.cend(); ++it)
        for (const PackRecord& r : it.value()) {
            ASSERT_TRUE(r.translations[1]) << r.key.toStdString();
            EXPECT_FALSE(HasCyrillic(*r.translations[1])) << r.key.toStdString();
        }
}

}  // namespace
}  // namespace korvel
