// Picture slot files, and korvel-cli pictures and export --to html with them.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "notes/note_files.h"
#include "notes/note_pictures.h"
#include "notes/note_protection.h"
#include "platform/line_file.h"
#include "platform/error.h"
#include "protection/note_cipher.h"
#include "support/file_state.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

// Two made-up ids of 32 characters, the length of a note id. kA is the clear note, kLocked the
// protected one.
const QString kA = QString(32, 'a'), kLocked = QString(32, 'c');
// Cyrillic letters and a digit, so every sealing and opening here also goes through a password
// outside ASCII.
const QString kPassword = QString::fromUtf8("пароль1");

TEST(NotePictures, TheExtensionOfAChosenFileKeepsItsCase) {
    // Only the last dot of the file name counts: a.b.jpeg gives .jpeg. A dot in a folder name
    // gives nothing, nor does the leading dot of a hidden file, while a name ending in a dot has
    // "." as its extension.
    const std::pair<const char*, const char*> cases[] = {
        {"/home/u/photo.PNG", ".PNG"}, {"/home/u/a.b.jpeg", ".jpeg"}, {"/home/u/photo", ""},
        {"/home/u/.hidden", ""},       {"/home/u.dir/photo", ""},     {"photo.", "."},
    };
    for (const auto& [path, extension] : cases) EXPECT_EQ(ChosenPictureExtension(path), extension) << path;
}

// Any extension a file name may end in can name a slot's file; only what
// would turn the name into a path is refused, and a chosen file's extension
// must also come back unchanged from the settings file.
TEST(NotePictures, ExtensionsAreRefusedOnlyWhenTheyWouldMakeAPath) {
    // Two separate questions for each extension: whether it can name a file at all, and whether
    // the settings file can hold it. A refused extension is never storable, but a good file name
    // may still not be, as the Japanese one shows.
    struct Case {
        QString extension;
        const char* plainName;  // nullptr: refused
        bool storable;
    };
    const Case cases[] = {
        {".PNG", "pic2.PNG", true},
        {"", "pic2", true},  // a picture file without extension
        {".jpg_1", "pic2.jpg_1", true},
        {".", "pic2.", true},
        {"jpg", "pic2jpg", true},
        {".tar.gz", "pic2.tar.gz", true},
        {QString::fromUtf8(".пнг"), "pic2.пнг", true},
        {QString::fromUtf8(".写真"), "pic2.写真", false},  // safe, but setup.kvl is Windows-1251
        {"..", nullptr, false},
        {"..jpg", nullptr, false},
        {"/../x.jpg", nullptr, false},
        {".png/..", nullptr, false},
        {".j\\pg", nullptr, false},
        {".p\tng", nullptr, false},
        {".jpg\r", nullptr, false},
        {QString(".jp") + QChar(0) + "g", nullptr, false},
        {QString(".jp") + QChar(0x7F) + "g", nullptr, false},
        {QString(".jp") + QChar(0x85) + "g", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension.toStdString());
        const QString plain = c.plainName ? QString::fromUtf8(c.plainName) : QString();
        EXPECT_EQ(SlotFileName(2, c.extension, false), plain);
        // A sealed picture has .prt after the whole clear name, and a refused extension stays
        // refused: it must not turn into a bare ".prt".
        EXPECT_EQ(SlotFileName(2, c.extension, true), plain.isEmpty() ? QString() : plain + ".prt");
        EXPECT_EQ(StorablePictureExtension(c.extension), c.storable);
        // The last three of the eleven lines are the extensions of slots 1 to 3, so this one
        // belongs to slot 3. The expected name swaps the first four characters: pic2.PNG becomes
        // pic3.PNG, and pic2 becomes pic3.
        QStringList lines = {"unlock", kA, "8", "0", "0", "0", "0", "1", ".jpg", ".jpg", c.extension};
        EXPECT_EQ(SlotPictureName(lines, 3), plain.isEmpty() ? QString() : "pic3" + plain.mid(4));
    }
    // Slots run from 1 to 3; a number on either side of that gives an empty name, not a file.
    EXPECT_EQ(SlotFileName(0, ".jpg", false), QString());
    EXPECT_EQ(SlotFileName(4, ".jpg", false), QString());
}

// A picture without extension and one with an unusual extension, saved into
// their slots, are found again after the settings file went to disk and
// back, and follow the note into and out of its protection.
TEST(NotePictures, UnusualExtensionsSurviveTheSettingsFileAndProtection) {
    test::TempProgramDir dir;
    const QString folder = dir.file("base/" + kA + "/");
    dir.write("base/" + kA + "/start.kvl", "words\r\n");
    QStringList lines = {"unlock", kA, "8", "255", "0", "0", "0", "0", ".jpg", ".jpg", ".jpg"};
    NoteCipher cipher;
    // Slot 3 has an empty extension. Its file is plain pic3, and its settings line is an empty
    // last line, which must survive being written and read.
    const std::pair<int, QString> saved[] = {{2, ".jpg_1"}, {3, ""}};
    for (const auto& [slot, extension] : saved) {
        SlotPicture where;
        where.noteFolder = folder;
        where.slot = slot;
        where.extension = extension;
        // The extension is part of the picture's bytes, so the reads below also show that neither
        // slot got the other's file.
        WriteSlotPicture(where, "picture " + extension.toUtf8());
        MarkSlotSaved(lines, slot, extension);
    }
    WriteLineFile(folder + "setup.kvl", lines);
    const QStringList read = ReadLineFile(folder + "setup.kvl").lines;
    // Nothing may be lost or trimmed on the way through the file, as the file names are built
    // again from these lines.
    ASSERT_EQ(read, lines);
    EXPECT_EQ(test::Names(folder), QStringList({"pic2.jpg_1", "pic3", "setup.kvl", "start.kvl"}));
    for (const auto& [slot, extension] : saved) {
        SlotPicture where;
        where.noteFolder = folder;
        where.slot = slot;
        where.extension = SlotExtension(read, slot);
        // The extension now comes from the lines read back, not from the table, as it would when
        // the note is opened later.
        EXPECT_EQ(ReadSlotPicture(where), "picture " + extension.toUtf8());
    }

    const QStringList sealed = ProtectNoteFolder(kA, {read, TextEncoding::Ansi}, kPassword, cipher);
    // Protecting replaces each clear picture with its sealed file; no readable copy may stay in
    // the folder.
    EXPECT_EQ(test::Names(folder), QStringList({"pic2.jpg_1.prt", "pic3.prt", "setup.kvl", "start.kvl"}));
    EXPECT_EQ(cipher.OpenPicture(test::Bytes(folder + "pic3.prt"), kPassword), "picture ");
    RemoveNoteProtection(kA, {sealed, TextEncoding::Ansi}, "words\r\n", kPassword, cipher);
    // The sealed files stay beside the opened ones.
    EXPECT_EQ(test::Names(folder), QStringList({"pic2.jpg_1", "pic2.jpg_1.prt", "pic3", "pic3.prt", "setup.kvl", "start.kvl"}));
    EXPECT_EQ(test::Bytes(folder + "pic2.jpg_1"), "picture .jpg_1");
}

// A picture put into a slot of a strongly protected note is sealed in the
// strong form, straight from memory, and opens only with the note's password.
TEST(NotePictures, APictureSavedIntoAStrongNoteIsSealedStrong) {
    test::TempProgramDir dir;
    const QString folder = dir.file("base/" + kA + "/");
    dir.write("base/" + kA + "/start.kvl", "words\r\n");
    const QStringList clear = {"unlock", kA, "8", "255", "0", "0", "0", "0", ".jpg", ".jpg", ".jpg"};
    dir.write("base/" + kA + "/setup.kvl", EncodeLines(clear));
    NoteCipher cipher;
    // Protecting returns the new settings lines. The check line needed below is in these, not in
    // the clear ones the note started with.
    QStringList lines = ProtectNoteFolder(kA, {clear, TextEncoding::Ansi}, kPassword, cipher, SealForm::Strong);
    SlotPicture where;
    where.noteFolder = folder;
    where.slot = 2;
    where.extension = ".png";
    where.sealed = true;
    where.password = kPassword;
    where.cipher = &cipher;
    where.checkLine = lines[setup::kCheck];
    // The picture goes from memory into its sealed file. The folder listing that follows shows
    // that no clear pic2.png was written beside it.
    WriteSlotPicture(where, "\x89PNG strong picture");
    MarkSlotSaved(lines, 2, ".png");
    EXPECT_EQ(test::Names(folder), QStringList({"pic2.png.prt", "setup.kvl", "start.kvl"}));
    // The strong form is told by its first four bytes. The next check makes sure the picture
    // itself is not readable behind them.
    EXPECT_TRUE(test::Bytes(folder + "pic2.png.prt").startsWith("KVS2"));
    EXPECT_FALSE(test::Bytes(folder + "pic2.png.prt").contains("strong picture"));
    EXPECT_EQ(ReadSlotPicture(where), "\x89PNG strong picture");
    where.password = "wrong";
    EXPECT_THROW(ReadSlotPicture(where), Error);
    // Written with the compatible cipher's verifier instead, it would not open.
    where.password = kPassword;
    where.checkLine = cipher.EncryptText(kA, kPassword);
    // The password is right again here; only the check line is of the other form, and that alone
    // must make the reading fail.
    EXPECT_THROW(ReadSlotPicture(where), Error);
}

TEST(NotePictures, TooFewSettingsLinesAreNeverMarked) {
    // Seven lines end before the extensions, which begin with the ninth. Marking must refuse and
    // leave the list as it was, not fill it up to the needed length.
    QStringList lines = {"unlock", kA, "8", "0", "0", "0", "0"};
    EXPECT_THROW(MarkSlotSaved(lines, 1, ".jpg"), Error);
    EXPECT_THROW(MarkSlotFree(lines, 1), Error);
    EXPECT_EQ(lines.size(), 7);
}

// The result of one run of the program: its exit code and what it wrote to each stream, read as
// UTF-8.
struct CliRun {
    int exit;
    QString out, err;
};

class PicturesCliTest : public ::testing::Test {
protected:
    // Builds a data folder with one clear and one protected note. Titles and ids are matched by
    // line, so "Open" is kA and "Locked" is kLocked; a note added to one file needs its line in
    // the other.
    void SetUp() override {
        dir.write("test.tre", "Open\r\nLocked\r\n");
        dir.write("test.ids", (kA + "\r\n" + kLocked + "\r\n").toLatin1());
        dir.write("test.ims", "");
        // After the first three values come the marks of the three slots, 1, 0 and 1, then their
        // extensions. Slots 1 and 3 are in use and slot 2 is free, although kA still has a
        // pic2.jpg on disk.
        const QByteArray slotLines = "8\r\n0\r\n0\r\n1\r\n0\r\n1\r\n.png\r\n.jpg\r\n.JPG\r\n";
        dir.write("base/" + kA + "/start.kvl", "plain words\r\n");
        dir.write("base/" + kA + "/setup.kvl", "unlock\r\n" + kA.toLatin1() + "\r\n" + slotLines);
        dir.write("base/" + kA + "/pic1.png", "PNG BYTES");
        dir.write("base/" + kA + "/pic2.jpg", "a freed slot's file");
        dir.write("base/" + kA + "/pic3.JPG", "JPEG BYTES");
        NoteCipher cipher;
        dir.write("base/" + kLocked + "/start.kvl", (cipher.EncryptText("{\\rtf1\\ansi sealed words\\par}", kPassword) + "\r\n").toLatin1());
        // In a protected note the second line holds the id encrypted with the password, where a
        // clear note has the plain id. That gives the program something to check a password
        // against.
        dir.write("base/" + kLocked + "/setup.kvl", "lock\r\n" + cipher.EncryptText(kLocked, kPassword).toLatin1() + "\r\n" + slotLines);
        dir.write("base/" + kLocked + "/pic1.png.prt", cipher.SealPicture("SEALED PNG", kPassword));
        dir.write("base/" + kLocked + "/pic3.JPG.prt", cipher.SealPicture("SEALED JPEG", kPassword));
        // The file ends in a newline that is not part of the password, so the program has to take
        // it off before using it.
        dir.write("good.pw", kPassword.toUtf8() + "\n");
        dir.write("bad.pw", "nope\n");
    }
    CliRun Cli(const QStringList& args) {
        // Runs the real program as a process of its own, pointed at this test's folder, so exit
        // codes and messages are tested as a user meets them.
        QProcess p;
        p.start(KORVEL_CLI, QStringList{"--dir", dir.path()} + args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
    test::TempProgramDir dir;
};

TEST_F(PicturesCliTest, PicturesWritesTheSlotsInUse) {
    const CliRun r = Cli({"pictures", kA, dir.file("out")});
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    // pic2.jpg stays out: the slot's mark decides, not the presence of a file.
    EXPECT_EQ(test::Names(dir.file("out")), QStringList({"pic1.png", "pic3.JPG"}));
    EXPECT_EQ(test::Bytes(dir.file("out/pic1.png")), "PNG BYTES");
    EXPECT_EQ(test::Bytes(dir.file("out/pic3.JPG")), "JPEG BYTES");
    // One line of output for each picture written.
    EXPECT_EQ(r.out.count('\n'), 2);
}

TEST_F(PicturesCliTest, AProtectedNotesPicturesNeedItsPassword) {
    struct Case {
        QStringList password;
        int exit;
        const char* says;
    };
    const Case cases[] = {
        {{}, 2, "--password-file"},
        {{"--password-file", dir.file("bad.pw")}, 2, "wrong password"},
    };
    for (const Case& c : cases) {
        // The note is given by its place in the tree, counted from 0, so "1" is the protected one.
        // The run further down names it by id; both ways must work.
        const CliRun r = Cli(QStringList{"pictures", "1", dir.file("refused")} + c.password);
        EXPECT_EQ(r.exit, c.exit);
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        // The password is checked before the target folder is made, so a refused run leaves
        // nothing behind.
        EXPECT_FALSE(QFileInfo::exists(dir.file("refused")));
    }
    const CliRun r = Cli({"pictures", kLocked, dir.file("opened"), "--password-file", dir.file("good.pw")});
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_EQ(test::Names(dir.file("opened")), QStringList({"pic1.png", "pic3.JPG"}));
    EXPECT_EQ(test::Bytes(dir.file("opened/pic1.png")), "SEALED PNG");
    EXPECT_EQ(test::Bytes(dir.file("opened/pic3.JPG")), "SEALED JPEG");
    // The note is only read: its pictures stay sealed and no opened copy appears beside them.
    EXPECT_EQ(test::Names(dir.file("base/" + kLocked)), QStringList({"pic1.png.prt", "pic3.JPG.prt", "setup.kvl", "start.kvl"}));
}

TEST_F(PicturesCliTest, AMissingOrUnsafeSlotIsNamedAndTheRestWritten) {
    // The slot is still marked as in use, so the missing file is an error: the exit code is 2 and
    // the file is named, but slot 1 is written all the same.
    QFile::remove(dir.file("base/" + kA + "/pic3.JPG"));
    const CliRun missing = Cli({"pictures", kA, dir.file("out")});
    EXPECT_EQ(missing.exit, 2);
    EXPECT_TRUE(missing.err.contains("pic3.JPG")) << missing.err.toStdString();
    EXPECT_EQ(test::Names(dir.file("out")), QStringList({"pic1.png"}));

    dir.write("outside.png", "not in the note");
    // Joined to the slot name this gives pic1/../../../outside.png. From the note folder the three
    // steps up lead out of pic1, the note folder and base/, exactly to the file written just
    // before, so a program that followed the path would find something to copy.
    dir.write("base/" + kA + "/setup.kvl", "unlock\r\n" + kA.toLatin1() + "\r\n8\r\n0\r\n0\r\n1\r\n0\r\n0\r\n/../../../outside.png\r\n.jpg\r\n.jpg\r\n");
    const CliRun unsafe = Cli({"pictures", kA, dir.file("out2")});
    EXPECT_EQ(unsafe.exit, 2);
    EXPECT_TRUE(unsafe.err.contains("not a plain one")) << unsafe.err.toStdString();
    // Not even a file under another name may appear: the slot is refused, and the other two are
    // free.
    EXPECT_EQ(test::Names(dir.file("out2")), QStringList());
}

TEST_F(PicturesCliTest, ExportedHtmlShowsThePicturesBesideIt) {
    // One password file serves the whole export; the clear note is exported in the same run and
    // does not need it.
    const CliRun r = Cli({"export", "--to", "html", dir.file("out"), "--password-file", dir.file("good.pw")});
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    for (const QString& node : {QString("Open"), QString("Locked")}) {
        SCOPED_TRACE(node.toStdString());
        const QString folder = dir.file("out/" + node + "/");
        // Each note gets a folder named by its title, with the pictures next to the page, so the
        // bare file names in the img tags resolve. Slot 2 is free and is left out here too.
        EXPECT_EQ(test::Names(folder), QStringList({"note.html", "pic1.png", "pic3.JPG"}));
        const QByteArray page = test::Bytes(folder + "note.html");
        EXPECT_TRUE(page.contains("<img src=\"pic1.png\"")) << page.constData();
        EXPECT_TRUE(page.contains("<img src=\"pic3.JPG\""));
        // The pictures must be inside the body; added after its closing tag they would make the
        // page malformed.
        EXPECT_LT(page.indexOf("<img src=\"pic3.JPG\""), page.indexOf("</body>"));
    }
    // The exported picture is the opened one, under its name without .prt.
    EXPECT_EQ(test::Bytes(dir.file("out/Locked/pic1.png")), "SEALED PNG");

    // Without the password the protected note is skipped, pictures and all.
    const CliRun without = Cli({"export", "--to", "html", dir.file("out2")});
    // A note skipped for want of a password does not make the export fail, unlike the pictures
    // command, which was asked for that one note and ends with 2.
    EXPECT_EQ(without.exit, 0) << without.err.toStdString();
    EXPECT_EQ(test::Names(dir.file("out2/Locked")), QStringList());
    EXPECT_FALSE(test::Bytes(dir.file("out2/Open/note.html")).contains("SEALED"));
}

}  // namespace
}  // namespace korvel
