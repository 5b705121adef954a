// korvel-cli show and export against a small data folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/code_page.h"
#include "protection/note_cipher.h"
#include "support/cli_run.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

// Runs the command-line program as a child process on a freshly written data folder and judges it
// by exit code, output and error text. The fixture builds four tree lines with matching NoteIds:
// RTF, plain text, an unusable id and a sealed note. The tests show notes by id or index, open the
// sealed one with password files, and export the tree.
const QString kA = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
const QString kB = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
const QString kLocked = "cccccccccccccccccccccccccccccccc";

class NotesCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto ansi = [](const char* s) { return CodePage::ansi().encode(QString::fromUtf8(s)); };
        dir.write("test.tre", ansi("Работа\r\n\tРабота\r\n\tРабота\r\nСекрет\r\n"));
        // Line n here belongs to line n of test.tre, so indexes 0 to 3 are kA, kB, the path-like
        // id and kLocked. Reordering either list breaks the numeric indexes used in the tests.
        dir.write("test.ids", (kA + "\r\n" + kB + "\r\n" + "../../etc\r\n" + kLocked + "\r\n").toLatin1());
        dir.write("test.ims", "");
        // These are the lines of setup.kvl after the first two. The 1 in the fourth line puts
        // picture slot 1 in use, and .png in the seventh gives its extension, which makes pic1.png
        // part of kA.
        const QByteArray settings = "8\r\n0\r\n0\r\n1\r\n0\r\n0\r\n.png\r\n.jpg\r\n.jpg\r\n";
        dir.write("base/" + kA + "/start.kvl", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2\\par world\\par}");
        dir.write("base/" + kA + "/setup.kvl", "unlock\r\n" + kA.toLatin1() + "\r\n" + settings);
        dir.write("base/" + kA + "/pic1.png", "PNGDATA");
        dir.write("base/" + kB + "/start.kvl", "plain\r\ntext");
        dir.write("base/" + kB + "/setup.kvl", "unlock\r\n" + kB.toLatin1() + "\r\n");
        NoteCipher cipher;
        const QString password = QString::fromUtf8("пароль1");
        const QString rtf = CodePage::ansi().decode(QByteArray("{\\rtf1\\ansi sealed words\\par}"));
        dir.write("base/" + kLocked + "/start.kvl", (cipher.EncryptText(rtf, password) + "\r\n").toLatin1());
        // The second line is the note's own id sealed with the password, so a password can be
        // checked before the text is opened.
        dir.write("base/" + kLocked + "/setup.kvl",
                  "lock\r\n" + cipher.EncryptText(kLocked, password).toLatin1() + "\r\n" + settings);
        // The file ends in a newline that the sealing password lacks, so the sealed note opens
        // only if the command drops it.
        dir.write("good.pw", QString::fromUtf8("пароль1\n").toUtf8());
        dir.write("bad.pw", "nope\n");
    }
    test::CliRun Cli(const QStringList& args) {
        return test::RunCli(KORVEL_CLI, QStringList{"--dir", dir.path()} + args);
    }
    test::TempProgramDir dir;
};

TEST_F(NotesCliTest, ShowByIdOrIndexInEveryFormat) {
    test::CliRun r = Cli({"show", kA});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The six \'xx escapes are code page 1251 bytes for the Russian word, and each \par ends a
    // line.
    EXPECT_EQ(r.out, QString::fromUtf8("Привет\nworld\n"));
    EXPECT_EQ(Cli({"show", "1"}).out, "plain\ntext\n");
    EXPECT_TRUE(Cli({"show", "0", "--format", "rtf"}).out.startsWith("{\\rtf1\\ansi\\ansicpg1251"));
    EXPECT_TRUE(Cli({"show", "0", "--format", "html"}).out.contains("world"));
    EXPECT_EQ(Cli({"show", "2"}).exitCode, 2);   // a NoteId that is no NoteId never becomes a path
    // The tree has indexes 0 to 3, so 17 names no note and gives 2; leaving the note out
    // altogether gives 1.
    EXPECT_EQ(Cli({"show", "17"}).exitCode, 2);
    EXPECT_EQ(Cli({"show"}).exitCode, 1);
}

TEST_F(NotesCliTest, ProtectedNoteNeedsItsPassword) {
    EXPECT_EQ(Cli({"show", kLocked}).exitCode, 2);
    test::CliRun wrong = Cli({"show", kLocked, "--password-file", dir.file("bad.pw")});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_TRUE(wrong.err.contains("wrong password"));
    EXPECT_TRUE(wrong.out.isEmpty());
    test::CliRun right = Cli({"show", "3", "--password-file", dir.file("good.pw")});
    EXPECT_EQ(right.exitCode, 0) << right.err.toStdString();
    EXPECT_EQ(right.out, "sealed words\n");
}

TEST_F(NotesCliTest, ExportWritesOneFolderPerNode) {
    const QString out = dir.file("out");
    test::CliRun r = Cli({"export", "--to", "txt", out});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString work = out + QString::fromUtf8("/Работа");
    EXPECT_TRUE(QFile::exists(work + "/note.txt"));
    EXPECT_TRUE(QFile::exists(work + "/pic1.png"));
    EXPECT_TRUE(QFile::exists(work + QString::fromUtf8("/Работа/note.txt")));
    // Two siblings share a title, so the second gets " (2)". Its id is the unusable one, yet the
    // node still gets a folder.
    EXPECT_TRUE(QDir(work + QString::fromUtf8("/Работа (2)")).exists());
    // Without a password the sealed note is left out and reported, but the run still exits with 0.
    // Only kA and kB count as exported.
    EXPECT_FALSE(QFile::exists(out + QString::fromUtf8("/Секрет/note.txt")));
    EXPECT_TRUE(r.err.contains("protected"));
    EXPECT_TRUE(r.err.contains("exported 2 notes"));

    // A separate target folder keeps files of the first export from satisfying these checks.
    test::CliRun opened = Cli({"export", "--to", "html", out + "2", "--password-file", dir.file("good.pw")});
    EXPECT_EQ(opened.exitCode, 0);
    QFile note(out + QString::fromUtf8("2/Секрет/note.html"));
    ASSERT_TRUE(note.open(QIODevice::ReadOnly));
    const QByteArray page = note.readAll();
    EXPECT_TRUE(page.contains("sealed words"));
    // A page for white paper, with a title.
    EXPECT_EQ(page.count("<title>"), 1);
    EXPECT_TRUE(page.contains("<body style=\" color:#000000; background-color:#ffffff;")) << page.constData();
}

}  // namespace
}  // namespace korvel
