// korvel-cli seal, open, seal-picture and open-picture, run as a user would.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>

#include "protection/note_cipher.h"
#include "support/file_state.h"
#include "support/small_tmpfs.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

// The result of one run. cli fills it by position, so the order of the fields matters.
struct CliRun {
    int exitCode = -1;
    QByteArray out, err;
};

// Runs the program with the given standard input and collects its exit code and both output
// streams. A crash is reported as -1, which keeps it apart from the codes 1 and 2 that the tests
// expect for errors.
CliRun cli(const QStringList& args, const QByteArray& input = QByteArray()) {
    QProcess process;
    process.start(QStringLiteral(KORVEL_CLI), args);
    process.write(input);
    // Gives the program its end of input. Without it a command that reads standard input to the
    // end would wait until the 30 seconds are over.
    process.closeWriteChannel();
    // No event loop runs here, so this call also does the pending writing and reading of the
    // pipes.
    process.waitForFinished(30000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

class CipherCli : public ::testing::Test {
protected:
    test::TempProgramDir dir;
    // Cyrillic letters and a space, so a password file read in another encoding or cut at the
    // space would give a different password.
    const QString secret = QString::fromUtf8("тайна 42");
    // Writes the password as the first line of a file and returns the path. The CR LF is not part
    // of the password, as the round trip shows by opening with the bare secret.
    QString pwFile() {
        dir.write("pw.txt", secret.toUtf8() + "\r\n");
        return dir.file("pw.txt");
    }
};

TEST_F(CipherCli, SealAndOpenRoundTrip) {
    // Ends in two line feeds, so that a line end lost or added on the way shows in the last
    // comparison.
    const QByteArray text = QString::fromUtf8("Первая строка\nвторая\n\n").toUtf8();
    const CliRun sealed = cli({"seal", "--password-file", pwFile()}, text);
    ASSERT_EQ(sealed.exitCode, 0) << sealed.err.toStdString();
    ASSERT_TRUE(sealed.out.endsWith('\n'));
    EXPECT_EQ(sealed.out.count('\n'), 1);
    // The core opens it with the password as read from the file's first line.
    EXPECT_EQ(NoteCipher().DecryptText(QString::fromLatin1(sealed.out), secret), QString::fromUtf8(text));

    // The sealed line goes in together with its line feed, so open has to accept just what seal
    // writes.
    const CliRun opened = cli({"open", "--password-file", pwFile()}, sealed.out);
    ASSERT_EQ(opened.exitCode, 0) << opened.err.toStdString();
    EXPECT_EQ(opened.out, text);  // nothing stripped, nothing added
}

TEST_F(CipherCli, PictureRoundTripAndWrongPassword) {
    QByteArray picture;
    // 7 is odd, so the bytes run through all 256 values, NUL and line ends among them.
    for (int i = 0; i < 5000; ++i) picture.append(static_cast<char>(i * 7));
    dir.write("pic1.jpg", picture);
    const CliRun sealed = cli({"seal-picture", "--password-file", pwFile(), dir.file("pic1.jpg")});
    ASSERT_EQ(sealed.exitCode, 0) << sealed.err.toStdString();
    EXPECT_EQ(dir.read("pic1.jpg"), picture);
    ASSERT_TRUE(QFileInfo::exists(dir.file("pic1.jpg.prt")));

    const CliRun opened = cli({"open-picture", "--password-file", pwFile(), dir.file("pic1.jpg.prt"), dir.file("out.jpg")});
    ASSERT_EQ(opened.exitCode, 0) << opened.err.toStdString();
    EXPECT_EQ(dir.read("out.jpg"), picture);

    dir.write("wrong.txt", "not the password\n");
    const CliRun wrong =
        cli({"open-picture", "--password-file", dir.file("wrong.txt"), dir.file("pic1.jpg.prt"), dir.file("bad.jpg")});
    // The failure must name the sealed file, keep the password out of the message and leave no
    // output file behind.
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_TRUE(wrong.err.contains("pic1.jpg.prt"));
    EXPECT_FALSE(wrong.err.contains("not the password"));
    EXPECT_FALSE(QFileInfo::exists(dir.file("bad.jpg")));
}

TEST_F(CipherCli, UsageAndDataErrors) {
    dir.write("empty.txt", "\n");
    dir.write("pic.png", "x");
    struct Case {
        const char* name;
        QStringList args;
        int exitCode;
    };
    // Code 1 goes with a wrong command line, code 2 with a correct one whose password or files
    // cannot be used. The file pic.png.prt in the "missing OUT" row does not exist, yet the result
    // is 1, so the arguments are judged first.
    const Case cases[] = {
        {"no password file", {"seal"}, 1},
        {"password on stdin while stdin is the data", {"open", "--password-file", "-"}, 1},
        {"extra argument", {"seal", "--password-file", pwFile(), "extra"}, 1},
        {"unknown option", {"seal-picture", "--password-file", pwFile(), "--fast", dir.file("pic.png")}, 1},
        {"missing OUT", {"open-picture", "--password-file", pwFile(), dir.file("pic.png.prt")}, 1},
        {"empty password", {"seal", "--password-file", dir.file("empty.txt")}, 2},
        {"missing password file", {"seal", "--password-file", dir.file("none.txt")}, 2},
        {"missing picture", {"seal-picture", "--password-file", pwFile(), dir.file("none.png")}, 2},
        {"missing prt", {"open-picture", "--password-file", pwFile(), dir.file("none.prt"), dir.file("o")}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun run = cli(c.args, "text");
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        EXPECT_FALSE(run.err.isEmpty());
        // A caller who redirects standard output into a file gets nothing from a failed run that
        // could pass for data.
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_FALSE(run.err.contains(secret.toUtf8()));
    }
    // These are the names that the rows with a missing .prt file and a missing picture would have
    // written.
    EXPECT_FALSE(QFileInfo::exists(dir.file("o")));
    EXPECT_FALSE(QFileInfo::exists(dir.file("none.png.prt")));
}

TEST_F(CipherCli, PasswordFromStdinForPictures) {
    dir.write("pic.png", "tiny");
    // The picture comes from a named file, so standard input is free for the password. Opening
    // with the password file then shows that an LF and a CR LF ending give the same password.
    ASSERT_EQ(cli({"seal-picture", "--password-file", "-", dir.file("pic.png")}, secret.toUtf8() + "\n").exitCode, 0);
    const CliRun opened = cli({"open-picture", "--password-file", pwFile(), dir.file("pic.png.prt"), dir.file("o.png")});
    ASSERT_EQ(opened.exitCode, 0) << opened.err.toStdString();
    EXPECT_EQ(dir.read("o.png"), "tiny");
}

TEST_F(CipherCli, SealPictureOntoAFullDiskKeepsTheOldSealedFile) {
    test::SmallTmpfs disk;
    if (!disk.mounted()) GTEST_SKIP() << disk.skipReason().toStdString();
    QByteArray picture;
    for (int i = 0; i < 5000; ++i) picture.append(static_cast<char>(i * 13));
    ASSERT_TRUE(test::WriteRaw(disk.file("pic1.jpg"), picture));
    // Not a real sealed picture; it only has to be recognised byte for byte afterwards.
    const QByteArray oldSealed = QByteArray("0123456789ABCDEF").repeated(64) + "\r\n";
    ASSERT_TRUE(test::WriteRaw(disk.file("pic1.jpg.prt"), oldSealed));
    // Comes last because the two files above need room themselves. The macro ends the test when an
    // ASSERT inside Fill fails, which by itself would only leave Fill.
    ASSERT_NO_FATAL_FAILURE(disk.Fill());

    const CliRun sealed = cli({"seal-picture", "--password-file", pwFile(), disk.file("pic1.jpg")});
    EXPECT_EQ(sealed.exitCode, 2);
    const QString err = QString::fromUtf8(sealed.err);
    EXPECT_TRUE(err.contains(disk.file("pic1.jpg.prt"))) << err.toStdString();
    EXPECT_TRUE(err.contains("the disk is full")) << err.toStdString();
    EXPECT_FALSE(err.contains(secret)) << err.toStdString();
    // Cutting the old file short before the new one is completely written would fail here.
    EXPECT_EQ(test::Bytes(disk.file("pic1.jpg.prt")), oldSealed);
    EXPECT_EQ(test::Bytes(disk.file("pic1.jpg")), picture);
    // The full listing also catches a temporary file left behind by the failed write.
    EXPECT_EQ(test::Names(disk.path()), (QStringList{".filler", "pic1.jpg", "pic1.jpg.prt"}));
}

}  // namespace
}  // namespace korvel
