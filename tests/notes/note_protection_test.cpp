// Protecting a note folder and removing its protection: a crash after any
// write leaves a note that opens whole, a failed command leaves the note as it
// was, and a full disk loses nothing.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>

#include "notes/note_files.h"
#include "platform/app_dir.h"
#include "platform/error.h"
#include "platform/line_file.h"
#include "protection/note_cipher.h"
#include "notes/note_protection.h"
#include "support/small_tmpfs.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

const QString kNote = QString(32, 'b');
const QString kPassword = QString::fromUtf8("пароль-7");
const QByteArray kText = "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2 words\\par}\r\n";
const QByteArray kPic1 = QByteArray("\x89PNG first picture", 18).repeated(40);
const QByteArray kPic3 = QByteArray("JPEG third picture").repeated(70);
// Slots 1 and 3 in use, slot 2 free.
const QByteArray kSettings = "unlock\r\n" + kNote.toLatin1() + "\r\n8\r\n0\r\n0\r\n1\r\n0\r\n1\r\n.png\r\n0\r\n.JPG\r\n";

// Thrown by the step hook: not an Error, so nothing in the command sees it,
// as nothing runs after a crash.
struct Crash {};

class StepCrash {
public:
    explicit StepCrash(int step) {
        SetProtectionStepHookForTests([this, step] {
            if (++steps_ == step) throw Crash{};
        });
    }
    ~StepCrash() { SetProtectionStepHookForTests(nullptr); }
    int steps() const { return steps_; }

private:
    int steps_ = 0;
};

QString Folder() { return AppDir() + QStringLiteral("base/") + kNote + QLatin1Char('/'); }
QByteArray Read(const QString& name) {
    QFile f(Folder() + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
void Write(const QString& name, const QByteArray& bytes) {
    QDir().mkpath(Folder());
    QFile f(Folder() + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}
void WriteClearNote() {
    QDir(Folder()).removeRecursively();
    Write("start.kvl", kText);
    Write("setup.kvl", kSettings);
    Write("pic1.png", kPic1);
    Write("pic3.JPG", kPic3);
}
NoteSettingsFile Settings() { return {ReadLineFile(Folder() + "setup.kvl").lines, TextEncoding::Ansi}; }
QStringList Entries() { return QDir(Folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

// Opens the note as a reader does after a crash, and checks that it holds the
// same text and pictures in one form or the other. Returns whether it was
// protected.
bool ExpectOpensWhole(const std::string& where) {
    SCOPED_TRACE(where);
    FinishPendingProtection(kNote);
    const QStringList lines = ReadLineFile(Folder() + "setup.kvl").lines;
    EXPECT_EQ(lines.size(), 11);
    EXPECT_EQ(lines.mid(2), Settings().lines.mid(2));
    for (const QString& name : Entries()) EXPECT_FALSE(name.contains("korvel-tmp") || name.endsWith(".commit")) << name.toStdString();
    if (!IsProtected(lines)) {
        EXPECT_EQ(lines[1], kNote);
        EXPECT_EQ(Read("start.kvl"), kText);
        EXPECT_EQ(Read("pic1.png"), kPic1);
        EXPECT_EQ(Read("pic3.JPG"), kPic3);
        return false;
    }
    NoteCipher cipher;
    EXPECT_TRUE(CheckVerifier(lines[1], kNote, kPassword));
    EXPECT_EQ(OpenSealedNoteText(kNote, kPassword, cipher), kText);
    EXPECT_EQ(cipher.OpenPicture(Read("pic1.png.prt"), kPassword), kPic1);
    EXPECT_EQ(cipher.OpenPicture(Read("pic3.JPG.prt"), kPassword), kPic3);
    // No plain copy of a protected picture stays on disk.
    EXPECT_FALSE(QFileInfo::exists(Folder() + "pic1.png"));
    EXPECT_FALSE(QFileInfo::exists(Folder() + "pic3.JPG"));
    return true;
}

class NoteProtectionTest : public ::testing::Test {
protected:
    test::TempProgramDir dir;
};

TEST_F(NoteProtectionTest, ProtectingSealsTextVerifierAndTheSlotsInUse) {
    WriteClearNote();
    NoteCipher cipher;
    const QStringList lines = ProtectNoteFolder(kNote, Settings(), kPassword, cipher);
    EXPECT_EQ(lines, Settings().lines);
    EXPECT_EQ(lines[0], "lock");
    EXPECT_TRUE(ExpectOpensWhole("protected"));
    EXPECT_EQ(Entries(), QStringList({"pic1.png.prt", "pic3.JPG.prt", "setup.kvl", "start.kvl"}));
    // Protecting again seals nothing twice.
    const QByteArray sealedText = Read("start.kvl");
    EXPECT_EQ(ProtectNoteFolder(kNote, Settings(), kPassword, cipher), lines);
    EXPECT_EQ(Read("start.kvl"), sealedText);
}

TEST_F(NoteProtectionTest, RemovingRestoresTextLinesAndPicturesAndKeepsTheSealedFiles) {
    WriteClearNote();
    NoteCipher cipher;
    ProtectNoteFolder(kNote, Settings(), kPassword, cipher);
    const QByteArray clear = OpenSealedNoteText(kNote, kPassword, cipher);
    const QStringList lines = RemoveNoteProtection(kNote, Settings(), clear, kPassword, cipher);
    EXPECT_EQ(lines[0], "unlock");
    EXPECT_EQ(Read("setup.kvl"), kSettings);
    EXPECT_FALSE(ExpectOpensWhole("unprotected"));
    EXPECT_EQ(Entries(), QStringList({"pic1.png", "pic1.png.prt", "pic3.JPG", "pic3.JPG.prt", "setup.kvl", "start.kvl"}));
}

// Runs a command once for every write it makes, stopped after that write
// as a crash would stop it, and opens the note each time. Both forms must
// have been seen: before the switch and after it.
void ExpectEveryCrashLeavesANoteThatOpens(const std::function<void(NoteCipher&)>& prepare,
                                          const std::function<void(NoteCipher&)>& command) {
    bool sawClear = false, sawProtected = false;
    for (int step = 1;; ++step) {
        WriteClearNote();
        NoteCipher cipher;
        prepare(cipher);
        bool finished = false;
        {
            StepCrash crash(step);
            try {
                command(cipher);
                finished = true;
            } catch (const Crash&) {
            }
        }
        (ExpectOpensWhole("crash at step " + std::to_string(step)) ? sawProtected : sawClear) = true;
        if (finished) break;
        ASSERT_LT(step, 20);
    }
    EXPECT_TRUE(sawClear);
    EXPECT_TRUE(sawProtected);
}

TEST_F(NoteProtectionTest, ACrashAfterAnyWriteOfProtectingLeavesANoteThatOpens) {
    ExpectEveryCrashLeavesANoteThatOpens([](NoteCipher&) {},
                                         [](NoteCipher& cipher) { ProtectNoteFolder(kNote, Settings(), kPassword, cipher); });
}

TEST_F(NoteProtectionTest, ACrashAfterAnyWriteOfRemovingLeavesANoteThatOpens) {
    ExpectEveryCrashLeavesANoteThatOpens(
        [](NoteCipher& cipher) { ProtectNoteFolder(kNote, Settings(), kPassword, cipher); },
        [](NoteCipher& cipher) {
            RemoveNoteProtection(kNote, Settings(), OpenSealedNoteText(kNote, kPassword, cipher), kPassword, cipher);
        });
}

TEST_F(NoteProtectionTest, APictureThatCannotBeReadStopsProtectingBeforeAnyWrite) {
    WriteClearNote();
    QFile::remove(Folder() + "pic3.JPG");
    ASSERT_TRUE(QDir().mkdir(Folder() + "pic3.JPG"));  // a folder where the picture should be
    NoteCipher cipher;
    EXPECT_THROW(ProtectNoteFolder(kNote, Settings(), kPassword, cipher), Error);
    EXPECT_EQ(Read("setup.kvl"), kSettings);
    EXPECT_EQ(Read("start.kvl"), kText);
    EXPECT_EQ(Entries(), QStringList({"pic1.png", "setup.kvl", "start.kvl"}));
}

// A full disk at any point of either command: the command fails with a
// message, and the note stays whole in the form it had.
TEST_F(NoteProtectionTest, AFullDiskLeavesTheNoteAsItWas) {
    for (const bool removing : {false, true}) {
        for (const qint64 leave : {qint64(0), qint64(4096), qint64(8192), qint64(16384)}) {
            SCOPED_TRACE((removing ? "removing, " : "protecting, ") + std::to_string(leave) + " bytes free");
            test::SmallTmpfs disk(256);
            if (!disk.mounted()) GTEST_SKIP() << disk.skipReason().toStdString();
            SetAppDir(disk.path());
            WriteClearNote();
            NoteCipher cipher;
            if (removing) ProtectNoteFolder(kNote, Settings(), kPassword, cipher);
            const QStringList before = Entries();
            disk.Fill(leave);
            bool failed = false;
            try {
                if (removing)
                    RemoveNoteProtection(kNote, Settings(), OpenSealedNoteText(kNote, kPassword, cipher), kPassword, cipher);
                else
                    ProtectNoteFolder(kNote, Settings(), kPassword, cipher);
            } catch (const Error& e) {
                failed = true;
                EXPECT_FALSE(e.message().isEmpty());
            }
            const bool isProtected = ExpectOpensWhole("after the command");
            EXPECT_TRUE(failed || leave > 0) << "a full disk must stop the command";
            if (failed) {
                EXPECT_EQ(isProtected, removing);
                EXPECT_EQ(Entries(), before);
            } else {
                EXPECT_EQ(isProtected, !removing);
            }
            SetAppDir(dir.path());
        }
    }
}

}  // namespace
}  // namespace korvel
