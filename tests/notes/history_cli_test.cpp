// korvel-cli history and show --version, run as a user would.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "notes/note_history.h"
#include "notes/note_protection.h"
#include "platform/line_file.h"
#include "protection/note_cipher.h"
#include "support/cli_run.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

// Builds small note stores in a temporary program folder, runs the command line program on them
// and checks its exit code, output and the files left behind. Versions are put in place either by
// calling the library in the test process or by writing the files by hand. The program then sees
// them only through the folder given with --dir, so the disk is all the two sides share. Each test
// therefore has to finish its setup before the first run.
const QString kNote = "66666666666666666666666666666666";
// No zone is given, so this is local time. The expected stamps carry the same clock digits:
// 09:30:00 must come out as 20260314-093000.kvl.
const QDateTime kThen(QDate(2026, 3, 14), QTime(9, 30, 0));

// Gives the setup.kvl text of a clear note, one value per line with CRLF ends and the note id
// second. Writing it again over a protected note's settings puts the clear ones back.
QByteArray Settings() {
    return "unlock\r\n" + kNote.toLatin1() + "\r\n8\r\n0\r\n16777215\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n";
}

TEST(HistoryCli, ListsVersionsAndShowsThemSealedOnesWithThePassword) {
    test::TempProgramDir dir;
    dir.write("test.tre", "Note\r\n");
    dir.write("test.ids", kNote.toLatin1() + "\r\n");
    dir.write("test.ims", "0\r\n");
    dir.write("base/" + kNote + "/start.kvl", "the first words");
    dir.write("base/" + kNote + "/setup.kvl", Settings());
    ASSERT_TRUE(KeepNoteVersion(kNote, kThen, KeepWhen::Always));
    // Then protected for a while: that version is kept sealed.
    dir.write("base/" + kNote + "/start.kvl", "secret words");
    const LineList setup = ReadLineFile(dir.file("base/" + kNote + "/setup.kvl"));
    NoteCipher cipher;
    // Has to run after the secret text is written and before the next version is kept, or that
    // version would be kept clear.
    ProtectNoteFolder(kNote, {setup.lines, setup.encoding}, "pw", cipher);
    ASSERT_TRUE(KeepNoteVersion(kNote, kThen.addSecs(3600), KeepWhen::Always));
    // The note itself is clear again from here, so a password asked for later can only be due to
    // the kept version.
    dir.write("base/" + kNote + "/start.kvl", "now");
    dir.write("base/" + kNote + "/setup.kvl", Settings());
    // The file ends in a newline but the note was sealed with plain "pw", so opening it also shows
    // that the line end is not taken as part of the password.
    dir.write("pw", "pw\n");
    dir.write("wrong", "nope\n");

    auto cli = [&](const QStringList& args) { return test::RunCli(KORVEL_CLI, QStringList{"--dir", dir.path()} + args); };
    const test::CliRun list = cli({"history", "0"});
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    const QStringList lines = list.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << list.out.toStdString();
    // Newest first: 09:30 plus 3600 seconds is 10:30, so the sealed version leads. Its size field
    // is left unchecked.
    EXPECT_TRUE(lines[0].startsWith("2026-03-14T10:30:00\t")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith("\tprotected\t20260314-103000.kvl")) << lines[0].toStdString();
    // The third field's neighbour, 15, is the byte count of "the first words".
    EXPECT_EQ(lines[1], "2026-03-14T09:30:00\t15\tclear\t20260314-093000.kvl");

    EXPECT_EQ(cli({"show", kNote, "--version", "2026-03-14T09:30:00"}).out, "the first words\n");
    EXPECT_EQ(cli({"show", kNote}).out, "now\n");
    const test::CliRun sealed = cli({"show", kNote, "--version", "2026-03-14T10:30:00"});
    EXPECT_EQ(sealed.exitCode, 2);
    EXPECT_TRUE(sealed.err.contains("is protected")) << sealed.err.toStdString();
    EXPECT_FALSE(sealed.out.contains("secret"));
    const test::CliRun wrong = cli({"show", kNote, "--version", "2026-03-14T10:30:00", "--password-file", dir.file("wrong")});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_TRUE(wrong.err.contains("wrong password")) << wrong.err.toStdString();
    const test::CliRun opened = cli({"show", kNote, "--version", "2026-03-14T10:30:00", "--password-file", dir.file("pw")});
    EXPECT_EQ(opened.exitCode, 0) << opened.err.toStdString();
    EXPECT_EQ(opened.out.trimmed(), "secret words");
    // 11:00 is later than both versions, so this fails unless a version matches the time asked
    // for; the nearest earlier one is not used instead.
    const test::CliRun none = cli({"show", kNote, "--version", "2026-03-14T11:00:00"});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_TRUE(none.err.contains("has no version")) << none.err.toStdString();
}

TEST(HistoryCli, ProtectLeavesNoClearVersionBehind) {
    test::TempProgramDir dir;
    dir.write("test.tre", "Note\r\n");
    dir.write("test.ids", kNote.toLatin1() + "\r\n");
    dir.write("test.ims", "0\r\n");
    dir.write("base/" + kNote + "/start.kvl", "the word zebrafish");
    dir.write("base/" + kNote + "/setup.kvl", Settings());
    ASSERT_TRUE(KeepNoteVersion(kNote, kThen, KeepWhen::Always));
    // And one an earlier build kept inside the note folder.
    dir.write("base/" + kNote + "/history/20260301-100000.kvl", "zebrafish of old");
    dir.write("pw", "pw\n");
    const test::CliRun r = test::RunCli(KORVEL_CLI, {"--dir", dir.path(), "protect", kNote, "--password-file", dir.file("pw")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Asked in the test process after the program has ended, so the answer comes from what protect
    // left on disk. Not even a sealed version may remain.
    EXPECT_TRUE(NoteVersions(kNote).isEmpty());
    EXPECT_FALSE(dir.read("base/" + kNote + "/start.kvl").contains("zebrafish"));
    // Both places a version can lie in must be gone as folders, not merely emptied.
    EXPECT_FALSE(QFileInfo::exists(dir.file("base/" + kNote + "/history")));
    EXPECT_FALSE(QFileInfo::exists(dir.file("history/" + kNote)));
}

// Versions an earlier build left in the note folder are listed and shown
// where they are: a command that only reads moves nothing.
TEST(HistoryCli, ReadsTheVersionsLeftInTheNoteFolderWithoutMovingThem) {
    test::TempProgramDir dir;
    dir.write("test.tre", "Note\r\n");
    dir.write("test.ids", kNote.toLatin1() + "\r\n");
    dir.write("test.ims", "0\r\n");
    dir.write("base/" + kNote + "/start.kvl", "now");
    dir.write("base/" + kNote + "/setup.kvl", Settings());
    dir.write("base/" + kNote + "/history/20260301-100000.kvl", "from an earlier build");
    dir.write("history/" + kNote + "/20260302-100000.kvl", "kept here");
    auto cli = [&](const QStringList& args) { return test::RunCli(KORVEL_CLI, QStringList{"--dir", dir.path()} + args); };
    const test::CliRun list = cli({"history", kNote});
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    // The two folders are merged into one list, newest first. The sizes 9 and 21 are the lengths
    // of "kept here" and "from an earlier build".
    EXPECT_EQ(list.out, "2026-03-02T10:00:00\t9\tclear\t20260302-100000.kvl\n"
                        "2026-03-01T10:00:00\t21\tclear\t20260301-100000.kvl\n");
    EXPECT_EQ(cli({"show", kNote, "--version", "2026-03-01T10:00:00"}).out, "from an earlier build\n");
    // A version can also be named by the stamp in its file name, without the .kvl ending.
    EXPECT_EQ(cli({"show", kNote, "--version", "20260302-100000"}).out, "kept here\n");
    // Checked after the list and both shows have run: the old file is still in place, and no copy
    // of it has appeared in the other folder.
    EXPECT_EQ(dir.read("base/" + kNote + "/history/20260301-100000.kvl"), "from an earlier build");
    EXPECT_FALSE(QFileInfo::exists(dir.file("history/" + kNote + "/20260301-100000.kvl")));
}

}  // namespace
}  // namespace korvel
