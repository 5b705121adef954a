// Protecting a note folder and removing its protection: a crash after any
// write leaves a note that opens whole, a failed command leaves the note as it
// was, and a full disk loses nothing.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <cstdio>
#include <functional>

#include "base/messages.h"
#include "notes/note_conflict.h"
#include "notes/note_files.h"
#include "platform/app_dir.h"
#include "platform/error.h"
#include "platform/line_file.h"
#include "platform/atomic_file.h"
#include "protection/note_cipher.h"
#include "protection/strong_seal.h"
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
    EXPECT_EQ(OpenNotePicture(lines[1], Read("pic1.png.prt"), kPassword, cipher), kPic1);
    EXPECT_EQ(OpenNotePicture(lines[1], Read("pic3.JPG.prt"), kPassword, cipher), kPic3);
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

// ---------------------------------------------------------------- strong form

SealForm FormOnDisk() { return SealFormOf(ReadLineFile(Folder() + "setup.kvl").lines.value(1)); }

TEST_F(NoteProtectionTest, TheStrongFormProtectsOpensAndComesOffLikeTheCompatibleOne) {
    WriteClearNote();
    NoteCipher cipher;
    const QStringList lines = ProtectNoteFolder(kNote, Settings(), kPassword, cipher, SealForm::Strong);
    EXPECT_EQ(lines, Settings().lines);
    EXPECT_EQ(lines[0], "lock");
    EXPECT_TRUE(lines[1].startsWith("KVS2:"));
    EXPECT_TRUE(ExpectOpensWhole("protected strong"));
    EXPECT_EQ(Entries(), QStringList({"pic1.png.prt", "pic3.JPG.prt", "setup.kvl", "start.kvl"}));
    EXPECT_EQ(Read("start.kvl").count("\r\n"), 1);  // one line of sealed text
    EXPECT_TRUE(Read("pic1.png.prt").startsWith("KVS2"));
    // The compatible verifier check of another copy says "wrong password".
    EXPECT_NE(cipher.DecryptText(lines[1], kPassword), kNote);

    const QByteArray clear = OpenSealedNoteText(kNote, kPassword, cipher);
    RemoveNoteProtection(kNote, Settings(), clear, kPassword, cipher);
    EXPECT_EQ(Read("setup.kvl"), kSettings);
    EXPECT_FALSE(ExpectOpensWhole("unprotected"));
}

TEST_F(NoteProtectionTest, ACrashAfterAnyWriteOfAStrongProtectionOrItsRemovalLeavesANoteThatOpens) {
    auto protect = [](NoteCipher& cipher) { ProtectNoteFolder(kNote, Settings(), kPassword, cipher, SealForm::Strong); };
    ExpectEveryCrashLeavesANoteThatOpens([](NoteCipher&) {}, protect);
    ExpectEveryCrashLeavesANoteThatOpens(protect, [](NoteCipher& cipher) {
        RemoveNoteProtection(kNote, Settings(), OpenSealedNoteText(kNote, kPassword, cipher), kPassword, cipher);
    });
}

TEST_F(NoteProtectionTest, StrengtheningResealsTextAndPicturesAndNeedsThePassword) {
    WriteClearNote();
    NoteCipher cipher;
    ProtectNoteFolder(kNote, Settings(), kPassword, cipher);
    const QByteArray before = Read("setup.kvl");
    EXPECT_THROW(StrengthenNoteProtection(kNote, Settings(), kText, QStringLiteral("wrong"), cipher), Error);
    EXPECT_EQ(Read("setup.kvl"), before);
    EXPECT_EQ(FormOnDisk(), SealForm::Compatible);

    const QStringList lines = StrengthenNoteProtection(kNote, Settings(), kText, kPassword, cipher);
    EXPECT_EQ(SealFormOf(lines[1]), SealForm::Strong);
    EXPECT_EQ(lines.mid(2), Settings().lines.mid(2));
    EXPECT_TRUE(ExpectOpensWhole("strengthened"));
    EXPECT_EQ(FormOnDisk(), SealForm::Strong);
    EXPECT_EQ(Entries(), QStringList({"pic1.png.prt", "pic3.JPG.prt", "setup.kvl", "start.kvl"}));
    // Strengthening a strong note changes nothing.
    const QByteArray strong = Read("setup.kvl");
    EXPECT_EQ(StrengthenNoteProtection(kNote, Settings(), kText, kPassword, cipher), lines);
    EXPECT_EQ(Read("setup.kvl"), strong);
}

TEST_F(NoteProtectionTest, ADamagedSealedPictureStopsStrengtheningBeforeAnyWrite) {
    WriteClearNote();
    NoteCipher cipher;
    ProtectNoteFolder(kNote, Settings(), kPassword, cipher);
    Write("pic3.JPG.prt", "not base64 at all \x01\x02");
    const QStringList entries = Entries();
    const QByteArray setup = Read("setup.kvl"), text = Read("start.kvl");
    EXPECT_THROW(StrengthenNoteProtection(kNote, Settings(), kText, kPassword, cipher), Error);
    EXPECT_EQ(Entries(), entries);
    EXPECT_EQ(Read("setup.kvl"), setup);
    EXPECT_EQ(Read("start.kvl"), text);
}

// Every byte of a strong note's sealed files changed, one at a time, as the
// readers open them (verifier, then text, then pictures): each change is a
// refusal or the one clear error, never other text or other pictures.
// (Lines 0 and 2 to 10 of setup.kvl are outside the seal in both forms.)
TEST_F(NoteProtectionTest, EveryChangedByteOfAStrongNoteFailsClearly) {
    WriteClearNote();
    NoteCipher cipher;
    const QStringList lines = ProtectNoteFolder(kNote, Settings(), kPassword, cipher, SealForm::Strong);
    const QByteArray setup = Read("setup.kvl");
    const qsizetype lineStart = setup.indexOf("\r\n") + 2, lineEnd = setup.indexOf("\r\n", lineStart);
    struct Target {
        QString file;
        qsizetype from, to;
    };
    const Target targets[] = {{"setup.kvl", lineStart, lineEnd},
                              {"start.kvl", 0, Read("start.kvl").size()},
                              {"pic1.png.prt", 0, Read("pic1.png.prt").size()}};
    int refused = 0;
    for (const Target& t : targets) {
        const QByteArray original = Read(t.file);
        for (qsizetype i = t.from; i < t.to; ++i) {
            QByteArray changed = original;
            changed[i] = static_cast<char>(changed[i] ^ (i % 2 ? 0x01 : 0x20));
            Write(t.file, changed);
            const std::string where = t.file.toStdString() + " byte " + std::to_string(i);
            const QStringList read = ReadLineFile(Folder() + "setup.kvl").lines;
            if (!NoteVerifierOpens(kNote, read, kPassword)) {
                ++refused;
                continue;
            }
            try {
                const QByteArray text = OpenSealedNoteText(kNote, kPassword, cipher);
                const QByteArray pic1 = OpenNotePicture(read[1], Read("pic1.png.prt"), kPassword, cipher);
                ADD_FAILURE() << where << " opened: " << (text == kText && pic1 == kPic1 ? "unchanged" : "CHANGED");
            } catch (const StrongSealError& e) {
                EXPECT_EQ(e.message(), ResString(msg::kStrongSealWontOpen)) << where;
                ++refused;
            } catch (const SealedPictureError& e) {
                EXPECT_EQ(e.message(), ResString(msg::kStrongSealWontOpen)) << where;
                ++refused;
            }
        }
        Write(t.file, original);
    }
    EXPECT_GT(refused, 500);
    EXPECT_EQ(OpenSealedNoteText(kNote, kPassword, cipher), kText);
    EXPECT_EQ(lines, ReadLineFile(Folder() + "setup.kvl").lines);
}

// A re-seal record naming anything but the note's two files and its
// pictures' sealed files is not ours: it is removed and nothing is renamed.
TEST_F(NoteProtectionTest, ARecordOfAReSealNamingOtherFilesChangesNothing) {
    for (const char* stranger : {"test.tre", "pic1.png", "pic4.png.prt", "pic1.png.prt/x", "notes.txt"}) {
        SCOPED_TRACE(stranger);
        WriteClearNote();
        NoteCipher cipher;
        ProtectNoteFolder(kNote, Settings(), kPassword, cipher);
        QMap<QString, QByteArray> before;
        for (const QString& name : Entries()) before[name] = Read(name);
        const QString strongText = PrepareAtomicWrite(Folder() + "start.kvl", "KVS2:AAAA\r\n");
        const QString other = PrepareAtomicWrite(Folder() + "pic1.png.prt", "KVS2");
        const QString odd = QFileInfo(other).fileName().replace("pic1.png.prt", stranger);
        Write("strengthen.commit", "korvel note strengthening\n" + QFileInfo(strongText).fileName().toUtf8() +
                                       "\tstart.kvl\n" + odd.toUtf8() + '\t' + QByteArray(stranger) + '\n');
        FinishPendingProtection(kNote);
        QFile::remove(strongText);
        QFile::remove(other);
        QMap<QString, QByteArray> after;
        for (const QString& name : Entries()) after[name] = Read(name);
        EXPECT_EQ(after, before);
    }
}

// A full disk at any point of the re-seal: it fails with a message and the
// note stays whole and compatible, its files as they were.
TEST_F(NoteProtectionTest, AFullDiskLeavesANoteBeingStrengthenedAsItWas) {
    for (const qint64 leave : {qint64(0), qint64(4096), qint64(8192), qint64(16384), qint64(65536)}) {
        SCOPED_TRACE(std::to_string(leave) + " bytes free");
        test::SmallTmpfs disk(256);
        if (!disk.mounted()) GTEST_SKIP() << disk.skipReason().toStdString();
        SetAppDir(disk.path());
        WriteClearNote();
        NoteCipher cipher;
        ProtectNoteFolder(kNote, Settings(), kPassword, cipher);
        QMap<QString, QByteArray> before;
        for (const QString& name : Entries()) before[name] = Read(name);
        disk.Fill(leave);
        bool failed = false;
        try {
            StrengthenNoteProtection(kNote, Settings(), kText, kPassword, cipher);
        } catch (const Error& e) {
            failed = true;
            EXPECT_FALSE(e.message().isEmpty());
        }
        EXPECT_TRUE(ExpectOpensWhole("after the re-seal"));
        EXPECT_TRUE(failed || leave > 0) << "a full disk must stop the re-seal";
        EXPECT_EQ(FormOnDisk(), failed ? SealForm::Compatible : SealForm::Strong);
        if (failed) {
            QMap<QString, QByteArray> after;
            for (const QString& name : Entries()) after[name] = Read(name);
            EXPECT_EQ(after, before);
        }
        SetAppDir(dir.path());
    }
}

// A conflict copy of a strong note under a new NoteId keeps the check line
// as it is (it names no NoteId) and opens with the note's password, whether
// or not the copy was made with it.
TEST_F(NoteProtectionTest, AConflictCopyOfAStrongNoteOpensWithItsPassword) {
    WriteClearNote();
    NoteCipher cipher;
    const QStringList lines = ProtectNoteFolder(kNote, Settings(), kPassword, cipher, SealForm::Strong);
    for (const QString& known : {kPassword, QString()}) {
        const QString copy = CopyNoteFolderAsConflict(kNote, known, cipher);
        ASSERT_NE(copy, kNote);
        const QString copyFolder = AppDir() + "base/" + copy + "/";
        const QStringList copyLines = ReadLineFile(copyFolder + "setup.kvl").lines;
        EXPECT_EQ(copyLines, lines);
        EXPECT_FALSE(QFileInfo::exists(copyFolder + "conflict-of.kvl"));
        EXPECT_TRUE(NoteVerifierOpens(copy, copyLines, kPassword));
        EXPECT_FALSE(NoteVerifierOpens(copy, copyLines, QStringLiteral("wrong")));
        EXPECT_EQ(OpenSealedNoteText(copy, kPassword, cipher), kText);
        EXPECT_EQ(OpenNotePicture(copyLines[1], ReadWholeFile(copyFolder + "pic1.png.prt"), kPassword, cipher), kPic1);
    }
}

// The re-seal is one set of four files. A crash stops it after any of its
// writes: before the set is decided the note stays compatible; once its
// record is on disk, with any number of the renames done, the next reader
// finishes it and the note opens strong. Either way it opens whole.
TEST_F(NoteProtectionTest, ACrashAtAnyWriteOfStrengtheningLeavesTheNoteWholeInOneForm) {
    WriteClearNote();
    NoteCipher cipher;
    ProtectNoteFolder(kNote, Settings(), kPassword, cipher);
    const QString folder = Folder();
    // The compatible note as it stands, and the set the re-seal writes.
    QMap<QString, QByteArray> compatible;
    for (const QString& name : Entries()) compatible[name] = Read(name);
    {
        StepCrash crash(1);  // the one step: the set switched
        EXPECT_THROW(StrengthenNoteProtection(kNote, Settings(), kText, kPassword, cipher), Crash);
    }
    EXPECT_TRUE(ExpectOpensWhole("after the switch"));
    EXPECT_EQ(FormOnDisk(), SealForm::Strong);
    QMap<QString, QByteArray> strong;
    for (const QString& name : Entries()) strong[name] = Read(name);
    ASSERT_EQ(strong.keys(), compatible.keys());

    auto restore = [&] {
        for (auto it = compatible.begin(); it != compatible.end(); ++it) Write(it.key(), it.value());
    };
    // Crashes inside the set: temporary files written one by one (no record
    // yet: nothing decided), then the record, then the renames one by one.
    const QStringList order = strong.keys();
    for (qsizetype written = 0; written <= order.size(); ++written) {
        for (qsizetype renamed = 0; renamed <= (written == order.size() ? order.size() : 0); ++renamed) {
            const std::string where = std::to_string(written) + " written, " +
                                      (written == order.size() ? "record on disk, " + std::to_string(renamed) + " renamed"
                                                               : std::string("no record"));
            restore();
            QStringList temps;
            QByteArray record = "korvel note strengthening\n";
            for (qsizetype i = 0; i < written; ++i) {
                temps << PrepareAtomicWrite(folder + order[i], strong[order[i]]);
                record += QFileInfo(temps.last()).fileName().toUtf8() + '\t' + order[i].toUtf8() + '\n';
            }
            if (written == order.size()) Write("strengthen.commit", record);
            for (qsizetype i = 0; i < renamed; ++i) ASSERT_EQ(std::rename(QFile::encodeName(temps[i]).constData(), QFile::encodeName(folder + order[i]).constData()), 0);
            const bool decided = written == order.size();
            // A crash before the record leaves its temporary files, which no
            // reader takes for the note's own.
            if (!decided)
                for (const QString& temp : temps) QFile::remove(temp);
            EXPECT_TRUE(ExpectOpensWhole(where));
            EXPECT_EQ(FormOnDisk(), decided ? SealForm::Strong : SealForm::Compatible) << where;
            for (const QString& name : order)
                EXPECT_EQ(Read(name), decided ? strong[name] : compatible[name]) << where << " " << name.toStdString();
        }
    }
}

}  // namespace
}  // namespace korvel
