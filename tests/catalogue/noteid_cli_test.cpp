// korvel-cli noteid, run as a user would.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

#include "support/temp_program_dir.h"

namespace korvel {
namespace {

struct CliRun {
    int exitCode = -1;
    QByteArray out, err;
};

CliRun cli(const QStringList& args) {
    QProcess process;
    process.start(QStringLiteral(KORVEL_CLI), args);
    process.closeWriteChannel();
    process.waitForFinished(30000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

TEST(NoteIdCli, TextGivesItsNoteId) {
    const std::pair<QStringList, QByteArray> cases[] = {
        {{"noteid", "471114.12.201516:29:33"}, "7b6b538caf740356740c04729eb2c87b\n"},
        {{"noteid", QString::fromUtf8("Категория Ёж")}, "235cbb4a055c575fe5ee81b41538df6f\n"},
        {{"noteid", ""}, "659068b9e2a68f7634641a18e4a859fa\n"},
        {{"noteid", "--", "--x"}, "69f7e9b65bb93b6b86ff01ca7917cd7d\n"},
    };
    for (const auto& [args, out] : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const CliRun r = cli(args);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, out);
    }
}

TEST(NoteIdCli, WithoutTextAFreshOne) {
    test::TempProgramDir dir;
    const CliRun r = cli({"--dir", dir.path(), "noteid"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}\n$").match(QString::fromLatin1(r.out)).hasMatch()) << r.out.toStdString();
}

TEST(NoteIdCli, WrongUsage) {
    for (const QStringList& args : {QStringList{"noteid", "a", "b"}, QStringList{"noteid", "--bogus"}}) {
        const CliRun r = cli(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains("Usage: korvel-cli")) << r.err.toStdString();
    }
}

}  // namespace
}  // namespace korvel
