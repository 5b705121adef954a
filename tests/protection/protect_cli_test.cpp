// korvel-cli protect and unprotect, checked against protected_note.py, which
// opens and writes protected note folders without this code.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSysInfo>
#include <sys/stat.h>

#include "platform/instance_lock.h"
#include "support/file_state.h"
#include "support/held_command.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

// The fixture's note. The id names its folder under base/ and is the first line of test.ids, so
// commands can also reach the note as index 0.
const QString kNote = QString(32, 'd');
const QString kOther = QString(32, 'e');
// The five hex escapes are Windows-1251 bytes that spell слово, so a test that shows the note
// checks the decoding of the text as well as the opening of it.
const QByteArray kText = "{\\rtf1\\ansi\\ansicpg1251 \\'f1\\'eb\\'ee\\'e2\\'ee one\\par two\\par}\r\n";
// The length 21 counts the literal's 20 bytes and its closing NUL, so 33 copies make 693 bytes
// with a zero in each copy. Code that stopped at a NUL would return a visibly short picture.
const QByteArray kPic1 = QByteArray("\x89PNG\r\n\x1a\n picture one", 21).repeated(33);
// Built the same way: 17 bytes and the NUL, 57 times, make 1026 bytes.
const QByteArray kPic3 = QByteArray("\xff\xd8\xff picture three", 18).repeated(57);
// The last three lines stand for pictures 1 to 3: .png goes with pic1.png, 0 marks that there is
// no picture 2, and .JPG goes with pic3.JPG, upper case kept. Change them together with the
// picture files that SetUp writes.
const QByteArray kSettings = "unlock\r\n" + kNote.toLatin1() + "\r\n8\r\n0\r\n0\r\n1\r\n0\r\n1\r\n.png\r\n0\r\n.JPG\r\n";

struct Outcome {
    int exit;
    QByteArray out, err;
};

// Runs a program to its end and collects both output streams. A crash gives exit -1, which no
// normal exit on this platform yields, so it can't pass for a refusal with 2. The wait is checked
// with EXPECT because ASSERT can't be used in a function that returns a value. A child still
// running after 60 seconds is killed when the QProcess goes out of scope.
Outcome Start(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

// Gives each test its own program folder with one clear note and two pictures. Password files and
// the Python writer's inputs lie beside the note folder, not in it, so they don't appear in
// Snapshot or in listings of the note.
class ProtectCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("test.tre", "Note\r\nOther\r\n");
        dir.write("test.ids", (kNote + "\r\n" + kOther + "\r\n").toLatin1());
        dir.write("test.ims", "");
        dir.write(Note("start.kvl"), kText);
        dir.write(Note("setup.kvl"), kSettings);
        dir.write(Note("pic1.png"), kPic1);
        dir.write(Note("pic3.JPG"), kPic3);
        // Cyrillic letters and a space make both programs agree on the encoding of the password,
        // not only on the cipher.
        dir.write("pw", QString::fromUtf8("секрет 9").toUtf8() + "\n");
        dir.write("wrong", "nope\n");
        dir.write("text.in", kText);
        dir.write("one.png", kPic1);
        dir.write("three.JPG", kPic3);
    }
    static QString Note(const QString& name) { return "base/" + kNote + "/" + name; }
    QString Folder() const { return dir.file("base/" + kNote); }
    Outcome Cli(const QStringList& args) { return Start(KORVEL_CLI, QStringList{"--dir", dir.path()} + args); }
    Outcome Python(const QStringList& args) { return Start("python3", QStringList{KORVEL_PROTECTED_NOTE_PY} + args); }
    // Each file of the note folder and its bytes.
    QMap<QString, QByteArray> Snapshot() const {
        QMap<QString, QByteArray> files;
        // Comparing two of these maps reveals a file added, removed or changed, but not a new mode
        // or time.
        for (const QString& name : test::Names(Folder())) files[name] = test::Bytes(Folder() + "/" + name);
        return files;
    }
    test::TempProgramDir dir;
};

TEST_F(ProtectCliTest, ProtectWritesWhatTheIndependentReaderOpens) {
    const Outcome r = Cli({"protect", kNote, "--password-file", dir.file("pw")});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    // The exact list also shows that the plain pictures are gone and that no temporary file stayed
    // behind.
    EXPECT_EQ(test::Names(Folder()), QStringList({"pic1.png.prt", "pic3.JPG.prt", "setup.kvl", "start.kvl"}));
    const Outcome opened = Python({"open", Folder(), kNote, dir.file("pw")});
    ASSERT_EQ(opened.exit, 0) << opened.err.toStdString();
    EXPECT_EQ(opened.out, "verifier\tok\ntext\t" + kText.toHex() + "\npicture\tpic1.png\t" + kPic1.toHex() +
                              "\npicture\tpic3.JPG\t" + kPic3.toHex() + "\n");
    // The index works as a NOTE too, and a protected note is not sealed twice.
    const auto before = Snapshot();
    const Outcome again = Cli({"protect", "0", "--password-file", dir.file("pw")});
    EXPECT_EQ(again.exit, 2);
    EXPECT_TRUE(again.err.contains("already protected")) << again.err.toStdString();
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(ProtectCliTest, ANoteSealedByTheIndependentWriterOpensAndUnprotects) {
    // The number before each = is the picture's number, so 1 and 3 match pic1.png and pic3.JPG and
    // leave 2 unused.
    const Outcome written = Python({"write", Folder(), kNote, dir.file("pw"), dir.file("text.in"), "1=" + dir.file("one.png"),
                                "3=" + dir.file("three.JPG")});
    ASSERT_EQ(written.exit, 0) << written.err.toStdString();
    // A protected note holds no plain picture.
    QFile::remove(dir.file(Note("pic1.png")));
    QFile::remove(dir.file(Note("pic3.JPG")));

    const Outcome shown = Cli({"show", kNote, "--password-file", dir.file("pw")});
    ASSERT_EQ(shown.exit, 0) << shown.err.toStdString();
    // Each \par comes out as a newline and the escaped bytes as UTF-8.
    EXPECT_EQ(QString::fromUtf8(shown.out), QString::fromUtf8("слово one\ntwo\n"));

    const auto before = Snapshot();
    const Outcome wrong = Cli({"unprotect", kNote, "--password-file", dir.file("wrong")});
    EXPECT_EQ(wrong.exit, 2);
    EXPECT_TRUE(wrong.err.contains("wrong password")) << wrong.err.toStdString();
    EXPECT_EQ(Snapshot(), before);

    const Outcome r = Cli({"unprotect", kNote, "--password-file", dir.file("pw")});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_EQ(dir.read(Note("start.kvl")), kText);
    // Not kSettings: these settings follow what the Python writer left in the folder. A note
    // sealed by korvel-cli itself gets kSettings back unchanged, as AWriteWaitsForTheWriteBeforeIt
    // checks.
    EXPECT_EQ(dir.read(Note("setup.kvl")), "unlock\r\n" + kNote.toLatin1() +
                                               "\r\n8\r\n2280959\r\n2762786\r\n1\r\n0\r\n1\r\n.png\r\n.jpg\r\n.JPG\r\n");
    EXPECT_EQ(dir.read(Note("pic1.png")), kPic1);
    EXPECT_EQ(dir.read(Note("pic3.JPG")), kPic3);
    // Unprotecting leaves the sealed picture in place beside the plain one, so a .prt file does
    // not mean that a note is protected.
    EXPECT_EQ(dir.read(Note("pic1.png.prt")), before["pic1.png.prt"]);
    const Outcome notAgain = Cli({"unprotect", kNote, "--password-file", dir.file("pw")});
    EXPECT_EQ(notAgain.exit, 2);
    EXPECT_TRUE(notAgain.err.contains("not protected")) << notAgain.err.toStdString();
}

TEST_F(ProtectCliTest, WritesRefuseWhileTheWindowProgramRunsOnTheFolder) {
    // Without a role argument the lock counts as the window program's, which makes a write refuse
    // at once. A lock with Role::Command makes it wait instead.
    InstanceLock running(dir.path());  // this process stands for the window program
    ASSERT_TRUE(running.TryClaim());
    const auto before = Snapshot();
    QElapsedTimer took;
    took.start();
    // At once, and before a password is asked for (standard input stays open).
    for (const char* command : {"protect", "unprotect"}) {
        // The dash reads the password from standard input, which Start neither fills nor closes. A
        // command that asked for it first would hang until Start's 60 second limit.
        const Outcome r = Cli({command, kNote, "--password-file", "-"});
        EXPECT_EQ(r.exit, 2) << command;
        EXPECT_TRUE(r.err.contains("Korvel is running on this folder; close it first")) << r.err.toStdString();
    }
    // Covers both commands together and stays below the 9 seconds that a single wait for a busy
    // folder takes at the least, so neither can have waited.
    EXPECT_LT(took.elapsed(), 8000);
    EXPECT_EQ(Snapshot(), before);
    // Reading commands go on.
    EXPECT_EQ(Cli({"tree"}).exit, 0);

    // Another data folder is not affected.
    test::TempProgramDir elsewhere;
    EXPECT_FALSE(IsProgramRunningOn(elsewhere.path()));
    EXPECT_TRUE(IsProgramRunningOn(dir.path()));
}

// Permission bits of the path itself, since lstat doesn't follow a symbolic link. A missing file
// gives -1, which equals no mode.
int Mode(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Whatever a lock file says, only a living holder of the kernel's lock
// keeps a write out: a file left by a dead holder, naming another host or a
// living process that does not hold it, or holding rubbish, is taken over.
TEST_F(ProtectCliTest, LockFilesNoLivingProcessHoldsNeverStopAWrite) {
    const QString lockFile = InstanceNamesFor(dir.path()).lockFile;
    // This process is alive but holds no lock here, so a check that merely looked for a running
    // pid would wrongly refuse.
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    QByteArray rubbish;
    // 37 is odd, so each run of 256 steps hits every byte value once; 2048 bytes hold each value 8
    // times, NUL and newline included.
    for (int i = 0; i < 2048; ++i) rubbish += char(i * 37);
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"a living process of this host named as the window program", self + "\nKorvel\n" + host + "\n"},
        {"another host", "4242\nKorvel\nrenamed-machine\n"},
        {"an older copy's lock with a machine id", "1\nKorvel\n" + host + "\n0d5b5a6e8c3f4f0e9a1b2c3d4e5f6a7b\n"},
        {"rubbish", rubbish},
        {"nothing", ""},
    };
    // Tracks the note's state so that each case runs a write that is valid at that point: protect
    // first, then unprotect, and so on in turn. A failed command ends the test, as later cases
    // build on its result.
    bool sealed = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(test::WriteRaw(lockFile, c.bytes));
        // Widened on purpose; otherwise the 0600 expected below could be a mode the file already
        // had.
        ASSERT_EQ(::chmod(QFile::encodeName(lockFile).constData(), 0644), 0);
        const Outcome r = Cli({sealed ? "unprotect" : "protect", kNote, "--password-file", dir.file("pw")});
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        sealed = !sealed;
        EXPECT_TRUE(dir.read(Note("setup.kvl")).startsWith(sealed ? "lock\r\n" : "unlock\r\n"));
        // Let go at the end, narrowed to the user while held.
        EXPECT_FALSE(InstanceHolderOf(dir.path()).held);
        EXPECT_EQ(Mode(lockFile), 0600);
    }
}

// A second write waits for the first (a real korvel-cli held before it
// reads its password) and then works on what the first wrote.
TEST_F(ProtectCliTest, AWriteWaitsForTheWriteBeforeIt) {
    const auto clear = Snapshot();
    auto first = test::StartHeldCommand(KORVEL_CLI, dir.path(), {"protect", kNote});
    ASSERT_TRUE(first) << "the held protect never took the lock";
    EXPECT_EQ(Mode(InstanceNamesFor(dir.path()).lockFile), 0600);
    EXPECT_EQ(InstanceHolderOf(dir.path()).program, "korvel-cli");

    QProcess second;
    // Started directly because Cli would block until the command ended, and the first one must be
    // finished while this one waits.
    second.start(KORVEL_CLI, {"--dir", dir.path(), "unprotect", kNote, "--password-file", dir.file("pw")});
    // Still running after 1.5 seconds means it is waiting. The pause must stay well under the
    // roughly 10 seconds after which a waiting write gives up.
    EXPECT_FALSE(second.waitForFinished(1500)) << second.readAllStandardError().toStdString();
    EXPECT_EQ(Snapshot(), clear);

    EXPECT_EQ(test::FinishHeldCommand(*first, QString::fromUtf8("секрет 9").toUtf8()), 0)
        << first->readAllStandardError().toStdString();
    ASSERT_TRUE(second.waitForFinished(30000));
    // Had it not waited, it would have found the note not protected.
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    auto unprotected = Snapshot();
    // The sealed pictures outlive unprotect, so they are checked and taken out before the rest is
    // compared with the clear note.
    EXPECT_TRUE(unprotected.contains("pic1.png.prt") && unprotected.contains("pic3.JPG.prt"));
    unprotected.remove("pic1.png.prt");
    unprotected.remove("pic3.JPG.prt");
    EXPECT_EQ(unprotected, clear);
}

TEST_F(ProtectCliTest, AWriteKilledMidwayLeavesTheFolderFree) {
    const auto clear = Snapshot();
    auto first = test::StartHeldCommand(KORVEL_CLI, dir.path(), {"protect", kNote});
    ASSERT_TRUE(first);
    first->kill();  // SIGKILL while it holds the lock
    ASSERT_TRUE(first->waitForFinished(5000));
    // The kill came before the command had a password, so nothing can have been sealed yet.
    EXPECT_EQ(Snapshot(), clear);

    QElapsedTimer took;
    took.start();
    const Outcome r = Cli({"protect", kNote, "--password-file", dir.file("pw")});
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    // A write that waited for a stuck holder would need at least 9 seconds, so 5 tells the two
    // apart.
    EXPECT_LT(took.elapsed(), 5000) << "it waited for a dead holder";
}

TEST_F(ProtectCliTest, AWriteGivesUpOnAHolderThatDoesNotFinish) {
    InstanceLock stuck(dir.path(), InstanceLock::Role::Command);  // this process stands for a command that hangs
    ASSERT_TRUE(stuck.TryClaim());
    const auto before = Snapshot();
    QElapsedTimer took;
    took.start();
    const Outcome r = Cli({"protect", kNote, "--password-file", dir.file("pw")});
    EXPECT_EQ(r.exit, 2);
    // A lower bound only. If the wait ever grows past 60 seconds, Start's own limit fails this
    // test first.
    EXPECT_GE(took.elapsed(), 9000);
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid());
    // The program name and pid must come from the holder's lock, as this test process is not
    // korvel-cli but claimed the Command role.
    EXPECT_TRUE(r.err.contains("the folder is busy (korvel-cli, pid " + pid + " holds ")) << r.err.toStdString();
    EXPECT_EQ(Snapshot(), before);
}

}  // namespace
}  // namespace korvel
