// korvel-cli langpack, run as a user would, on packs built by mingw.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "i18n/mingw_pack.h"
#include "i18n/pack_bytes.h"
#include "support/cli_run.h"

namespace korvel {
namespace {

using test::CliRun;

// Puts the langpack subcommand in front, so a test lists just the arguments that follow it.
CliRun Cli(const QStringList& args) { return test::RunCli(QStringLiteral(KORVEL_CLI), QStringList{QStringLiteral("langpack")} + args); }

// Option bit 0 is set in this header, so message tables carry one extra leading column: 1049 reads
// column 1 and 1033 column 2, which is why 64911 has three entries. Class tables are not shifted
// and have two texts a record.
QString Fixture(const QTemporaryDir& dir) {
    return test::BuildMingwPack(
        dir.filePath("korvel.lng"),
        {{"LCHEADE3", test::Header(1, {1049, 1033})},
         {"64911", test::MessageTable({std::nullopt, QString::fromUtf8("Снять?"), QStringLiteral("Remove\tthe protection?")})},
         {"TFORM2", test::ClassTable(QStringLiteral("TForm2"),
                                     QList<test::Record>{{"Form2-Caption", {std::nullopt, QStringLiteral("Korvel")}},
                                                         {"N5-Caption", {QString::fromUtf8("Зашифровать"), std::nullopt}},
                                                         {"sListBox1-Items(0).Text", {std::nullopt, QStringLiteral("line\none")}}})}},
        false);
}

TEST(LangPackCli, HeaderMessagesAndForms) {
    QTemporaryDir dir;
    const QString pack = Fixture(dir);
    CliRun r = Cli({pack});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("languages\t1049\t1033\n"));
    r = Cli({pack, "--lcid", "1033", "--message", "64911"});
    // The tab inside the text comes out as a backslash and a t, so it can't be taken for the tab
    // that separates fields.
    EXPECT_EQ(r.out, QStringLiteral("Remove\\tthe protection?\n"));
    r = Cli({pack, "--lcid", "1049", "--message", "64911"});
    EXPECT_EQ(r.out, QString::fromUtf8("Снять?\n"));
    // No translation, or a language the pack lacks: the built-in text.
    r = Cli({pack, "--lcid", "1033", "--message", "64880"});
    EXPECT_EQ(r.out, QString::fromUtf8("Хотите удалить заметку?\n"));
    r = Cli({pack, "--lcid", "1031", "--message", "64911"});
    // A language missing from the header is not an error for a message lookup: exit code 0, with
    // the built-in text.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, QString::fromUtf8("Хотите снять защиту?\n"));
    r = Cli({pack, "--lcid", "1033", "--form", "TForm2"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // N5-Caption has no English text, so its line is left out.
    EXPECT_EQ(r.out, QStringLiteral("Form2-Caption\tKorvel\nsListBox1-Items(0).Text\tline\\none\n"));
    r = Cli({pack, "--lcid", "1033", "--form", "TForm9"});
    EXPECT_EQ(r.exitCode, 2);
    // The error names the class in upper case, the form its table would have as a resource name.
    EXPECT_TRUE(r.err.contains("TFORM9")) << r.err.toStdString();
}

TEST(LangPackCli, UnusableFilesAndWrongUsage) {
    QTemporaryDir dir;
    CliRun r = Cli({dir.filePath("none.lng")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("no such file")) << r.err.toStdString();
    const QString noHeader = test::BuildMingwPack(dir.filePath("x.lng"), {{"64880", test::MessageTable({"x"})}}, true);
    r = Cli({noHeader});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("LCHEADE3")) << r.err.toStdString();
    // Wrong usage exits with 1, an unusable pack with 2. The next two calls name a pack that gives
    // 2 on its own, so getting 1 shows that bad arguments win over the bad pack.
    EXPECT_EQ(Cli({}).exitCode, 1);
    EXPECT_EQ(Cli({noHeader, "--message", "1"}).exitCode, 1);
    EXPECT_EQ(Cli({noHeader, "--lcid", "abc", "--message", "1"}).exitCode, 1);
}

}  // namespace
}  // namespace korvel
