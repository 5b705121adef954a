// The strong sealed form through korvel-cli (protect --strong, upgrade, and
// every reading command), checked against strong_note.py, which opens and
// writes it with PyNaCl from the format's description alone, and against
// protected_note.py, the independent reader of the compatible form.
#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QProcess>

#include "support/file_state.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

// The single note of this fixture, at index 0 in test.ids. Its id is also the folder name under
// base/.
const QString kNote = QString(32, 'd');
// RTF with слово written as Windows-1251 escapes. The tests look for that word and for the plain
// word "one" in what commands print.
const QByteArray kText = "{\\rtf1\\ansi\\ansicpg1251 \\'f1\\'eb\\'ee\\'e2\\'ee one\\par two\\par}\r\n";
// Both pictures include the literal's closing NUL in each copy (21 bytes times 33 is 693, 18 times
// 57 is 1026), so zeros inside a picture must survive sealing.
const QByteArray kPic1 = QByteArray("\x89PNG\r\n\x1a\n picture one", 21).repeated(33);
const QByteArray kPic3 = QByteArray("\xff\xd8\xff picture three", 18).repeated(57);
// The three last lines belong to pictures 1 to 3, with 0 where there is no picture 2. They must
// agree with the files SetUp writes.
const QByteArray kSettings = "unlock\r\n" + kNote.toLatin1() + "\r\n8\r\n0\r\n0\r\n1\r\n0\r\n1\r\n.png\r\n0\r\n.JPG\r\n";

struct Outcome {
    int exit;
    QByteArray out, err;
};

// Returns -1 for a crash, so that tests expecting 1 or 2 can't take one for a proper refusal. A
// timeout or a program that fails to start is reported here, and the test then goes on with
// whatever was read.
Outcome Start(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

// Each test starts from a clear note in a folder of its own. Cli acts on that folder, while Strong
// and Compatible run the two Python readers on the same files, so what one side seals the other
// has to open.
class StrongCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("test.tre", "Note\r\n");
        dir.write("test.ids", (kNote + "\r\n").toLatin1());
        dir.write("test.ims", "");
        dir.write(Note("start.kvl"), kText);
        dir.write(Note("setup.kvl"), kSettings);
        dir.write(Note("pic1.png"), kPic1);
        dir.write(Note("pic3.JPG"), kPic3);
        dir.write("pw", QString::fromUtf8("секрет 9").toUtf8() + "\n");
        dir.write("wrong", "nope\n");
        dir.write("text.in", kText);
        dir.write("one.png", kPic1);
        dir.write("three.JPG", kPic3);
    }
    static QString Note(const QString& name) { return "base/" + kNote + "/" + name; }
    QString Folder() const { return dir.file("base/" + kNote); }
    Outcome Cli(const QStringList& args) { return Start(KORVEL_CLI, QStringList{"--dir", dir.path()} + args); }
    // Both scripts run under KORVEL_PYTHON3, and that interpreter needs PyNaCl for this one.
    Outcome Strong(const QStringList& args) { return Start(KORVEL_PYTHON3, QStringList{KORVEL_STRONG_NOTE_PY} + args); }
    Outcome Compatible(const QStringList& args) {
        return Start(KORVEL_PYTHON3, QStringList{KORVEL_PROTECTED_NOTE_PY} + args);
    }
    QMap<QString, QByteArray> Snapshot() const {
        QMap<QString, QByteArray> files;
        for (const QString& name : test::Names(Folder())) files[name] = test::Bytes(Folder() + "/" + name);
        return files;
    }
    // What strong_note.py prints for the fixture's note: tab-separated lines with the contents in
    // hex, pictures in number order. It has no verifier line, unlike the output of
    // protected_note.py.
    QByteArray OpenedByPython() const {
        return "text\t" + kText.toHex() + "\npicture\tpic1.png\t" + kPic1.toHex() + "\npicture\tpic3.JPG\t" +
               kPic3.toHex() + "\n";
    }
    test::TempProgramDir dir;
};

TEST_F(StrongCliTest, ProtectStrongWritesWhatPyNaClOpensAndTheCompatibleReaderRefuses) {
    const Outcome r = Cli({"protect", kNote, "--password-file", dir.file("pw"), "--strong"});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    // The strong form uses the same file names as the compatible one, so the names alone don't
    // tell which form a note has.
    EXPECT_EQ(test::Names(Folder()), QStringList({"pic1.png.prt", "pic3.JPG.prt", "setup.kvl", "start.kvl"}));
    const Outcome opened = Strong({"open", Folder(), dir.file("pw")});
    ASSERT_EQ(opened.exit, 0) << opened.err.toStdString();
    EXPECT_EQ(opened.out, OpenedByPython());

    // Shows that the successful open above depended on the password. The script exits with 1 here,
    // where korvel-cli uses 2.
    const Outcome wrong = Strong({"open", Folder(), dir.file("wrong")});
    EXPECT_EQ(wrong.exit, 1);
    EXPECT_TRUE(wrong.err.contains("wrong password or damaged file")) << wrong.err.toStdString();
    // A reader that knows only the compatible form refuses it before any
    // text (this one at the verifier's base64; the program's own compatible
    // reader sees a verifier that does not open, strong_seal_test).
    const Outcome old = Compatible({"open", Folder(), kNote, dir.file("pw")});
    EXPECT_EQ(old.exit, 1);
    EXPECT_TRUE(old.err.contains("protected_note.py: ")) << old.err.toStdString();
    // Standard output must be empty, so not even a verifier line came out before the refusal.
    EXPECT_TRUE(old.out.isEmpty()) << old.out.toStdString();
}

TEST_F(StrongCliTest, ANoteSealedByPyNaClOpensInEveryReadingCommandAndUnprotects) {
    // The strong writer takes no note id, because the strong check line doesn't name one. The
    // numbers before = are picture numbers.
    const Outcome written = Strong({"write", Folder(), dir.file("pw"), dir.file("text.in"), "1=" + dir.file("one.png"),
                                    "3=" + dir.file("three.JPG")});
    ASSERT_EQ(written.exit, 0) << written.err.toStdString();
    // With the plain pictures gone, the pictures command below can get them only from the sealed
    // files.
    QFile::remove(dir.file(Note("pic1.png")));
    QFile::remove(dir.file(Note("pic3.JPG")));

    const Outcome shown = Cli({"show", kNote, "--password-file", dir.file("pw")});
    ASSERT_EQ(shown.exit, 0) << shown.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(shown.out), QString::fromUtf8("слово one\ntwo\n"));
    // The word exists in the folder only in sealed form, so a hit proves that search opened the
    // note. Each hit begins with the note's id and title, separated by tabs.
    const Outcome found = Cli({"search", QString::fromUtf8("слово"), "--password-file", dir.file("pw")});
    EXPECT_EQ(found.exit, 0) << found.err.toStdString();
    EXPECT_TRUE(found.out.startsWith((kNote + "\tNote\t").toLatin1())) << found.out.toStdString();
    const Outcome pictures = Cli({"pictures", kNote, dir.file("out"), "--password-file", dir.file("pw")});
    ASSERT_EQ(pictures.exit, 0) << pictures.err.toStdString();
    EXPECT_EQ(dir.read("out/pic1.png"), kPic1);
    EXPECT_EQ(dir.read("out/pic3.JPG"), kPic3);
    // Only the exit code is checked here, not the exported text.
    const Outcome exported = Cli({"export", "--to", "txt", dir.file("exported"), "--password-file", dir.file("pw")});
    EXPECT_EQ(exported.exit, 0) << exported.err.toStdString();

    const auto before = Snapshot();
    // One reading and one writing command. The word "one" stands in the note's text, so finding it
    // in the output would mean that text leaked despite the wrong password.
    for (const QStringList& command : {QStringList{"show", kNote}, QStringList{"unprotect", kNote}}) {
        const Outcome wrong = Cli(command + QStringList{"--password-file", dir.file("wrong")});
        EXPECT_NE(wrong.exit, 0) << command.join(' ').toStdString();
        EXPECT_FALSE(wrong.out.contains("one")) << command.join(' ').toStdString();
    }
    EXPECT_EQ(Snapshot(), before);

    const Outcome r = Cli({"unprotect", kNote, "--password-file", dir.file("pw")});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_EQ(dir.read(Note("start.kvl")), kText);
    EXPECT_EQ(dir.read(Note("pic1.png")), kPic1);
    EXPECT_EQ(dir.read(Note("pic3.JPG")), kPic3);
    // Only the first two lines are compared, since the rest of the settings come from the Python
    // writer and not from kSettings.
    EXPECT_TRUE(dir.read(Note("setup.kvl")).startsWith("unlock\r\n" + kNote.toLatin1() + "\r\n"));
}

TEST_F(StrongCliTest, ADamagedStrongNoteSaysSoAndShowsNothing) {
    ASSERT_EQ(Cli({"protect", kNote, "--password-file", dir.file("pw"), "--strong"}).exit, 0);
    QByteArray text = dir.read(Note("start.kvl"));
    // Index 20 lies past the 5 characters of the KVS2: prefix. Swapping in A, or B where an A
    // stood, changes the text for certain yet keeps it valid base64, so the failure comes from the
    // seal's own check and not from decoding. The check line in setup.kvl is untouched, and the
    // password used below is the right one.
    text[20] = text[20] == 'A' ? 'B' : 'A';
    dir.write(Note("start.kvl"), text);
    const Outcome shown = Cli({"show", kNote, "--password-file", dir.file("pw")});
    EXPECT_EQ(shown.exit, 2);
    EXPECT_TRUE(shown.err.contains("wrong password or damaged file")) << shown.err.toStdString();
    EXPECT_TRUE(shown.out.isEmpty()) << shown.out.toStdString();
    const auto before = Snapshot();
    // Unprotect must open the text before it replaces anything; otherwise a damaged note would
    // lose its sealed files.
    EXPECT_EQ(Cli({"unprotect", kNote, "--password-file", dir.file("pw")}).exit, 2);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(StrongCliTest, UpgradeResealsACompatibleNoteOnceAndOnlyWithItsPassword) {
    // Without --strong the note gets the compatible form, which is what upgrade starts from.
    ASSERT_EQ(Cli({"protect", kNote, "--password-file", dir.file("pw")}).exit, 0);
    const auto compatible = Snapshot();

    const Outcome wrong = Cli({"upgrade", kNote, "--password-file", dir.file("wrong")});
    EXPECT_EQ(wrong.exit, 2);
    EXPECT_TRUE(wrong.err.contains("wrong password")) << wrong.err.toStdString();
    EXPECT_EQ(Snapshot(), compatible);

    const Outcome r = Cli({"upgrade", "0", "--password-file", dir.file("pw")});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    // The pictures must not reappear in plain form after the reseal, nor may a temporary file
    // remain.
    EXPECT_EQ(test::Names(Folder()), QStringList({"pic1.png.prt", "pic3.JPG.prt", "setup.kvl", "start.kvl"}));
    const Outcome opened = Strong({"open", Folder(), dir.file("pw")});
    ASSERT_EQ(opened.exit, 0) << opened.err.toStdString();
    EXPECT_EQ(opened.out, OpenedByPython());

    // A second upgrade would have to be refused before resealing: sealing the same text again
    // gives different bytes, so even a harmless-looking repeat would show in this comparison.
    const auto strong = Snapshot();
    const Outcome again = Cli({"upgrade", kNote, "--password-file", dir.file("pw")});
    EXPECT_EQ(again.exit, 2);
    EXPECT_TRUE(again.err.contains("already has strong protection")) << again.err.toStdString();
    EXPECT_EQ(Snapshot(), strong);

    // The sealed pictures may still lie in the folder after this, so upgrade has to judge by the
    // note's settings that there is nothing to reseal.
    ASSERT_EQ(Cli({"unprotect", kNote, "--password-file", dir.file("pw")}).exit, 0);
    const Outcome clear = Cli({"upgrade", kNote, "--password-file", dir.file("pw")});
    EXPECT_EQ(clear.exit, 2);
    EXPECT_TRUE(clear.err.contains("not protected")) << clear.err.toStdString();
}

}  // namespace
}  // namespace korvel
