// korvel-cli tree, run as a user would.
#include <gtest/gtest.h>

#include <QProcess>

#include "platform/code_page.h"
#include "support/fifo.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

// Runs the built korvel-cli as a child process on a folder the test has filled, then checks its
// exit code, standard output and standard error. Tree returns all three as one TreeRun for the
// first two tests. The FIFO test drives its own QProcess, because it needs a shorter wait and must
// free a stuck child before it reports.
struct TreeRun {
    int exitCode = -1;
    QString out, err;
};

TreeRun Tree(const QString& dir, const QStringList& args) {
    QProcess process;
    process.start(QStringLiteral(KORVEL_CLI), QStringList{"--dir", dir, "tree"} + args);
    process.waitForFinished(30000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

TEST(TreeCli, PrintsTheCatalogueInBothFormats) {
    test::TempProgramDir dir;
    dir.write("test.tre", CodePage::ansi().encode(QString::fromUtf8("Работа\r\n\tПроекты\r\nДом\r\n")));
    // The second line is no NoteId and the third node has no line at all: both get an empty id
    // column in the tsv below. The single line of test.ims gives 3 to the first node, and the
    // others show 0.
    dir.write("test.ids", "7b6b538caf740356740c04729eb2c87b\r\n../../etc\r\n");
    dir.write("test.ims", "3\r\n");
    TreeRun text = Tree(dir.path(), {});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_EQ(text.out, QString::fromUtf8("Работа\n  Проекты\nДом\n"));
    EXPECT_TRUE(text.err.contains(QString::fromUtf8("warning: test.ids has no NoteId for the node Дом"))) << text.err.toStdString();
    TreeRun tsv = Tree(dir.path(), {"--format", "tsv"});
    EXPECT_EQ(tsv.out, QString::fromUtf8("0\t0\t3\t7b6b538caf740356740c04729eb2c87b\tРабота\n"
                                         "1\t1\t0\t\tПроекты\n"
                                         "2\t0\t0\t\tДом\n"));
}

TEST(TreeCli, MissingOrMalformedCatalogueIsExitTwo) {
    test::TempProgramDir dir;
    TreeRun missing = Tree(dir.path(), {});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains("test.tre"));
    // B is at depth 2 straight after A at depth 0, so there is no node at depth 1 to be its
    // parent.
    dir.write("test.tre", "A\r\n\t\tB\r\n");
    dir.write("test.ids", "");
    dir.write("test.ims", "");
    TreeRun bad = Tree(dir.path(), {});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.err.contains("B"));
    // The catalogue is still malformed here, yet the unknown format decides the exit code: 1, not
    // 2.
    EXPECT_EQ(Tree(dir.path(), {"--format", "xml"}).exitCode, 1);
}

TEST(TreeCli, FifoInPlaceOfTheTreeFileIsExitTwoAtOnce) {
    test::TempProgramDir dir;
    // Opening a FIFO for reading normally blocks until a writer opens it, so a plain open would
    // hang here.
    ASSERT_TRUE(test::MakeFifo(dir.file("test.tre")));
    dir.write("test.ids", "7b6b538caf740356740c04729eb2c87b\r\n");
    dir.write("test.ims", "3\r\n");
    QProcess process;
    process.start(QStringLiteral(KORVEL_CLI), QStringList{"--dir", dir.path(), "tree"});
    const bool inTime = process.waitForFinished(5000);
    if (!inTime) {  // let a run stuck on the FIFO end, so the test can report it
        test::ReleaseFifo(dir.file("test.tre"));
        if (!process.waitForFinished(2000)) process.kill();
        process.waitForFinished(2000);
    }
    ASSERT_TRUE(inTime) << "korvel-cli tree did not end within 5 s";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 2);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_TRUE(err.contains(dir.file("test.tre"))) << err.toStdString();
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
}

}  // namespace
}  // namespace korvel
