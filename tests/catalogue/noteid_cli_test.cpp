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

// Runs the built program to its end and collects both streams. Without withRuntimeDir the child
// gets the environment minus XDG_RUNTIME_DIR, a state in which Qt may print a warning of its own
// on stderr.
CliRun cli(const QStringList& args, bool withRuntimeDir = true) {
    QProcess process;
    if (!withRuntimeDir) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("XDG_RUNTIME_DIR");
        process.setProcessEnvironment(env);
    }
    process.start(QStringLiteral(KORVEL_CLI), args);
    // Ends the child's standard input, so a read from it could not block the run.
    process.closeWriteChannel();
    process.waitForFinished(30000);
    // A crash becomes -1, since QProcess's exit code means nothing then.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

TEST(NoteIdCli, TextGivesItsNoteId) {
    // An empty argument still counts as a text and gets its fixed id, not a fresh one. After "--"
    // even "--x" is text, not an option.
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
    // The id can't be predicted here, so its form is checked: 32 lowercase hex digits and a
    // newline.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}\n$").match(QString::fromLatin1(r.out)).hasMatch()) << r.out.toStdString();
}

TEST(NoteIdCli, WrongUsage) {
    // Two texts are refused, and so is an unknown option that no "--" precedes.
    for (const QStringList& args : {QStringList{"noteid", "a", "b"}, QStringList{"noteid", "--bogus"}}) {
        const CliRun r = cli(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains("Usage: korvel-cli")) << r.err.toStdString();
    }
}

// What a script sees: the usage error on stderr, no chatter of Qt's own,
// and errors in one language that name the file and the reason.
TEST(Cli, OutputIsCleanAndInOneLanguage) {
    const CliRun bare = cli({}, false);
    EXPECT_EQ(bare.exitCode, 1);
    EXPECT_TRUE(bare.out.isEmpty()) << bare.out.toStdString();
    EXPECT_TRUE(bare.err.contains("Usage: korvel-cli")) << bare.err.toStdString();

    // Help that was asked for goes to stdout with code 0, while the bare call above gets its usage
    // on stderr with code 1.
    const CliRun help = cli({"--help"}, false);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("Usage: korvel-cli"));

    test::TempProgramDir dir;
    const CliRun missing = cli({"--dir", dir.path(), "tree"}, false);
    EXPECT_EQ(missing.exitCode, 2);
    // Comparing the whole of stderr makes any additional line, or a reason in another language,
    // fail the test.
    EXPECT_EQ(missing.err, "korvel-cli: \"" + dir.file("test.tre").toUtf8() + "\" not found\n");
    EXPECT_FALSE(missing.err.contains("QStandardPaths"));
}

}  // namespace
}  // namespace korvel
