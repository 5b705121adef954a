// The picture slots of a note in the main window: the side panel's three
// buttons, the viewer (TForm7) and what its buttons write.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QScreen>
#include <QToolButton>

#include "app/main_window.h"
#include "workspace/workspace.h"
#include "app/recording_dialogs.h"
#include "notes/note_files.h"
#include "notes/note_pictures.h"
#include "notes/ui/photo_viewer.h"
#include "notes/ui/picture_slots.h"
#include "platform/app_dir.h"
#include "platform/line_file.h"
#include "protection/note_cipher.h"
#include "notes/note_protection.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"
#include "support/file_state.h"
#include "support/small_tmpfs.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

// Their order in test.ids makes them notes 0, 1 and 2 for Open(). The password is partly Cyrillic,
// so sealing and opening have to handle text beyond ASCII.
const QString kA = QString(32, 'a'), kB = QString(32, 'b'), kC = QString(32, 'c');
const QString kPassword = QString::fromUtf8("пароль-к");

// setup.kvl of an unprotected note; `slotLines` holds lines 5 to 10.
QByteArray SetupFile(const QString& id, const QByteArray& slotLines = "0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n") {
    return "unlock\r\n" + id.toLatin1() + "\r\n8\r\n255\r\n16777215\r\n" + slotLines;
}

// Encodes a one-colour image in memory. The tests tell pictures apart by their size, so different
// pictures in one test get different sizes.
QByteArray Picture(const char* format, QSize size = {40, 30}, QColor colour = Qt::darkCyan) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A JPEG that carries a comment segment: any re-encoding would lose it.
QByteArray JpegWithComment() {
    QByteArray jpeg = Picture("JPEG", {64, 48}, Qt::darkRed);
    const QByteArray comment = "written by a camera";
    // FF FE marks a JPEG comment. The two length bytes after it count themselves as well: 19
    // characters of text give 21, stored high byte first as 00 15.
    QByteArray segment("\xFF\xFE", 2);
    segment.append(char((comment.size() + 2) >> 8)).append(char((comment.size() + 2) & 0xFF)).append(comment);
    // Offset 2 is right behind the two-byte start marker that has to open every JPEG.
    return jpeg.insert(2, segment);
}

// Runs a whole window over a folder of three notes. A click on a free slot asks for a file through
// choosePicture and puts it into the viewer unsaved; a click on a used slot shows the stored
// picture. Press() then works the viewer's own buttons, and the tests compare the folder,
// setup.kvl and the window's state afterwards.
class PictureSlotsTest : public ::testing::Test {
protected:
    // Note A has three free slots and note B a JPEG in slot 1. Note C gets no setup.kvl here;
    // OpenProtectedC() writes it before sealing.
    void SetUp() override {
        dir.write("test.tre", "A\r\nB\r\nC\r\n");
        dir.write("test.ids", (kA + "\r\n" + kB + "\r\n" + kC + "\r\n").toLatin1());
        dir.write("test.ims", "0\r\n0\r\n0\r\n");
        for (const QString& id : {kA, kB, kC}) dir.write("base/" + id + "/start.kvl", "text\r\n");
        dir.write("base/" + kA + "/setup.kvl", SetupFile(kA));
        dir.write("base/" + kB + "/setup.kvl", SetupFile(kB, "1\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n"));
        dir.write("base/" + kB + "/pic1.jpg", jpeg);
        // The capital extension is deliberate input: file names and setup.kvl lines are later
        // expected to carry ".PNG" unchanged.
        dir.write("chosen/photo.PNG", png);
        store = std::make_unique<SettingsStore>(dir.file("settings.json"));
        settings::WriteFirstRunDefaults(*store, "/opt/korvel/korvel", dir.file("autostart"));
    }
    void Start() {
        AppServices services;
        services.settings = store.get();
        services.cipher = &cipher;
        // Answers for the desktop, so the window behaves the same on a machine without a tray.
        services.trayAvailable = [] { return true; };
        window = std::make_unique<MainWindow>(services);
        window->show();
        QCoreApplication::processEvents();
        pictures = window->findChild<PictureSlots*>();
        ASSERT_NE(pictures, nullptr);
        // The replacement reads `chosen` at each click, so a test can change the file between
        // clicks, and an empty `chosen` stands for a cancelled dialog. `realFileDialog` has to be
        // set before Start() to have an effect.
        if (!realFileDialog)
            pictures->choosePicture = [this] {
                ++choices;
                return chosen;
            };
    }
    void Open(int index) {
        ASSERT_TRUE(window->workspace().SelectByIndex(index));
        QCoreApplication::processEvents();
    }
    // Seals note C with a picture in slot 1 and shows it as an unlocked note is shown.
    void OpenProtectedC() {
        // The plain picture and its settings must be on disk first, since ProtectNoteFolder()
        // works on what the folder holds; the check after it shows pic1.png replaced by
        // pic1.png.prt.
        dir.write("base/" + kC + "/setup.kvl", SetupFile(kC, "1\r\n0\r\n0\r\n.png\r\n.jpg\r\n.jpg\r\n"));
        dir.write("base/" + kC + "/pic1.png", png);
        ProtectNoteFolder(kC, {ReadLineFile(Folder(kC) + "setup.kvl").lines, TextEncoding::Ansi}, kPassword, cipher);
        ASSERT_EQ(test::Names(Folder(kC)), QStringList({"pic1.png.prt", "setup.kvl", "start.kvl"}));
        window->workspace().SelectByIndex(2);
        // Set after the selection and before the editor panel is shown, in place of a password
        // typed by the user.
        window->state().ActivePassword = kPassword;
        window->ShowEditorPanel();
        ASSERT_TRUE(IsProtected(window->state().NoteSettingsLines));
        // Drops whatever opening the note recorded, so that tests can compare `shown` with exactly
        // what their own clicks cause.
        dialogs.shown.clear();
    }
    QString Folder(const QString& id) { return dir.file("base/" + id + "/"); }
    QStringList Lines(const QString& id) { return ReadLineFile(Folder(id) + "setup.kvl").lines; }
    // Slots 1 to 3 are sSpeedButton5 to sSpeedButton7. The result is dereferenced unchecked, so
    // Start() must have run.
    QToolButton& SlotButton(int slot) { return *window->findChild<QToolButton*>(QString("sSpeedButton%1").arg(4 + slot)); }
    // Null as long as the window has no viewer, which ViewerShown() counts as not shown.
    PhotoViewer* Viewer() { return window->findChild<PhotoViewer*>("Form7"); }
    bool ViewerShown() { return Viewer() && Viewer()->isVisible(); }
    // Looks inside the viewer, where sSpeedButton1 deletes and sSpeedButton2 saves. The viewer
    // must exist already, so tests check ViewerShown() or click a slot first.
    void Press(const char* name) { Viewer()->findChild<QToolButton*>(name)->click(); }
    QString Shown() { return dialogs.shown.join('\n'); }

    const QByteArray png = Picture("PNG");
    const QByteArray jpeg = JpegWithComment();
    // The window is declared after the folder, the cipher and the store, and is therefore
    // destroyed before the things it points to.
    test::TempProgramDir dir;
    test::RecordingDialogs dialogs;
    NoteCipher cipher;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<MainWindow> window;
    PictureSlots* pictures = nullptr;
    // Initialised from `dir`, which has to stay declared above it.
    QString chosen = dir.file("chosen/photo.PNG");
    int choices = 0;
    bool realFileDialog = false;  // the program's own file dialog, answered through `dialogs`
};

TEST_F(PictureSlotsTest, TheButtonsSayWhatTheyDo) {
    Start();
    for (int slot = 1; slot <= 3; ++slot) EXPECT_EQ(SlotButton(slot).toolTip(), QString::fromUtf8("Добавить картинку"));
}

TEST_F(PictureSlotsTest, AClickWhileTheHomePanelIsOnViewOnlyRemembersTheSlot) {
    Start();
    Open(1);
    window->ShowHomePanel();
    const QStringList before = test::Names(Folder(kB));
    // In note B slot 2 is free and slot 1 is used, so both ways a click could go are covered:
    // neither the file dialog nor the viewer may open.
    for (int slot : {2, 1}) {
        SlotButton(slot).click();
        EXPECT_EQ(window->state().PictureSlot, slot);
    }
    EXPECT_EQ(choices, 0);
    EXPECT_FALSE(ViewerShown());
    EXPECT_TRUE(dialogs.shown.isEmpty()) << Shown().toStdString();
    EXPECT_EQ(test::Names(Folder(kB)), before);
}

// Closing the viewer on a chosen picture that is not saved yet asks first:
// Yes saves it as the save button does, No drops it, Cancel keeps it on view.
TEST_F(PictureSlotsTest, ClosingTheViewerOnAnUnsavedPictureAsksFirst) {
    const QString question = QString::fromUtf8("ask: Сохранить картинку в заметке?");
    struct Case {
        Dialogs::Answer answer;
        bool stillShown;
        bool saved;
    };
    // The order carries the test. Cancel leaves the viewer open for the No case, No closes it, and
    // so the Yes case has to choose the file again, which makes two choices for three cases.
    const Case cases[] = {
        {Dialogs::Answer::Cancel, true, false},
        {Dialogs::Answer::No, false, false},
        {Dialogs::Answer::Yes, false, true},
    };
    Start();
    Open(0);
    // Kept to prove that Cancel and No leave the settings file as it was, byte for byte.
    const QByteArray setup = test::Bytes(Folder(kA) + "setup.kvl");
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.answer));
        if (!ViewerShown()) SlotButton(1).click();
        ASSERT_TRUE(ViewerShown()) << Shown().toStdString();
        EXPECT_EQ(Viewer()->windowTitle(), QString::fromUtf8("Фотография"));
        EXPECT_EQ(window->state().PictureExt, ".PNG");
        dialogs.shown.clear();
        dialogs.choices = {c.answer};
        Viewer()->close();
        EXPECT_EQ(dialogs.shown, QStringList{question});
        EXPECT_EQ(ViewerShown(), c.stillShown);
        // The button's image property follows the slot: 1 when it holds a picture, 0 when it is
        // free.
        EXPECT_EQ(SlotButton(1).property("image").toInt(), c.saved ? 1 : 0);
        if (!c.saved) {
            EXPECT_EQ(test::Names(Folder(kA)), QStringList({"setup.kvl", "start.kvl"}));
            EXPECT_EQ(test::Bytes(Folder(kA) + "setup.kvl"), setup);
        }
    }
    // Equal bytes mean the chosen file was stored as it is and not encoded anew. The name is
    // "pic", the slot number and the extension as chosen.
    EXPECT_EQ(test::Bytes(Folder(kA) + "pic1.PNG"), png);
    EXPECT_EQ(Lines(kA).mid(5), QStringList({"1", "0", "0", ".PNG", ".jpg", ".jpg"}));
    // The settings in memory must match the file, or a later write from memory would undo the
    // save.
    EXPECT_EQ(window->state().NoteSettingsLines, Lines(kA));
    EXPECT_EQ(choices, 2);  // chosen again after the No

    // A picture shown from its slot, or one just saved, closes unasked.
    dialogs.shown.clear();
    SlotButton(1).click();
    ASSERT_TRUE(ViewerShown());
    Viewer()->close();
    // Slot 2 is still free, so this click chooses photo.PNG again, and the save button stores it
    // and closes the viewer.
    SlotButton(2).click();
    Press("sSpeedButton2");
    EXPECT_FALSE(ViewerShown());
    EXPECT_TRUE(dialogs.shown.isEmpty()) << Shown().toStdString();
    // A cancelled file dialog shows nothing.
    chosen.clear();
    SlotButton(3).click();
    EXPECT_FALSE(ViewerShown());
    EXPECT_TRUE(dialogs.shown.isEmpty()) << Shown().toStdString();
}

// Another slot's click would replace the unsaved picture on view: it asks too.
TEST_F(PictureSlotsTest, AnotherSlotsClickAsksBeforeReplacingAnUnsavedPicture) {
    Start();
    Open(0);
    SlotButton(1).click();
    ASSERT_TRUE(ViewerShown());
    dialogs.choices = {Dialogs::Answer::Cancel};
    SlotButton(2).click();
    // Still the one choice from slot 1: the question comes before the file dialog, and Cancel ends
    // the click there.
    EXPECT_EQ(choices, 1);  // no file dialog: the click went no further
    EXPECT_EQ(dialogs.shown, QStringList{QString::fromUtf8("ask: Сохранить картинку в заметке?")});
    dialogs.choices = {Dialogs::Answer::Yes};
    dir.write("chosen/second.png", Picture("PNG", {10, 10}));
    chosen = dir.file("chosen/second.png");
    // Yes saves the first picture into slot 1, and the same click then goes on to choose a file
    // for slot 2.
    SlotButton(2).click();
    EXPECT_EQ(choices, 2);
    EXPECT_EQ(test::Bytes(Folder(kA) + "pic1.PNG"), png);  // the first went into its own slot
    // 10 by 10 is the second picture; the first would be 40 by 30.
    EXPECT_EQ(Viewer()->picture().size(), QSize(10, 10));
    dialogs.choices = {Dialogs::Answer::No};
    Viewer()->close();
    EXPECT_EQ(test::Names(Folder(kA)), QStringList({"pic1.PNG", "setup.kvl", "start.kvl"}));
    // The second picture was dropped with No, so slot 2 keeps its 0 and its old extension.
    EXPECT_EQ(Lines(kA).mid(5), QStringList({"1", "0", "0", ".PNG", ".jpg", ".jpg"}));
}

// The note the picture was chosen for is no longer on view: Yes cannot save
// it there, so the viewer stays open with it; nothing goes into either note.
TEST_F(PictureSlotsTest, AYesThatCannotSaveKeepsThePictureOnView) {
    Start();
    Open(0);
    SlotButton(1).click();
    ASSERT_TRUE(ViewerShown());
    // The viewer stays open over the change of note, still holding the picture chosen for note A.
    Open(1);
    dialogs.choices = {Dialogs::Answer::Yes};
    Viewer()->close();
    // Two entries are expected: the question, then the error from the save that Yes started. The
    // size is asserted because the next line reads the second entry.
    ASSERT_EQ(dialogs.shown.size(), 2) << Shown().toStdString();
    EXPECT_TRUE(dialogs.shown[1].startsWith("error: ")) << dialogs.shown[1].toStdString();
    EXPECT_TRUE(ViewerShown());
    EXPECT_EQ(Viewer()->picture().size(), QSize(40, 30));
    EXPECT_EQ(test::Names(Folder(kA)), QStringList({"setup.kvl", "start.kvl"}));
    EXPECT_EQ(test::Names(Folder(kB)), QStringList({"pic1.jpg", "setup.kvl", "start.kvl"}));
    // The failed save must not trap the user: No still closes the viewer.
    dialogs.choices = {Dialogs::Answer::No};
    Viewer()->close();
    EXPECT_FALSE(ViewerShown());
}

// The program's file dialog opens in the user's pictures folder, or at home
// when there is none, never in the program's folder.
TEST_F(PictureSlotsTest, TheFileDialogOpensInThePicturesFolderOrAtHome) {
    realFileDialog = true;
    const QString pictures = QDir::homePath() + "/Pictures";
    QDir(pictures).removeRecursively();
    Start();
    Open(0);
    QStringList folders;
    // Stands in for the user at each dialog that is run: a file dialog gets the chosen file and is
    // accepted, any other dialog is rejected.
    dialogs.onDialog = [&](QDialog& dialog) {
        auto* files = qobject_cast<QFileDialog*>(&dialog);
        if (!files) return int(QDialog::Rejected);
        // Noted before selectFile(), which moves the dialog to the folder of an absolute path.
        folders << files->directory().absolutePath();
        files->selectFile(chosen);
        return int(QDialog::Accepted);
    };
    SlotButton(1).click();
    // Created between two clicks of one window, so the second click shows that the folder is
    // looked up each time and not once at the start.
    ASSERT_TRUE(QDir().mkpath(pictures));
    // The picture from slot 1 is still unsaved, so the click on slot 2 asks about it before its
    // file dialog opens.
    dialogs.choices = {Dialogs::Answer::No};
    SlotButton(2).click();
    QDir(pictures).removeRecursively();
    EXPECT_EQ(folders, QStringList({QDir(QDir::homePath()).absolutePath(), QDir(pictures).absolutePath()}));
    EXPECT_NE(folders[0], QDir(QCoreApplication::applicationDirPath()).absolutePath());
    // The file chosen there is the one shown.
    ASSERT_TRUE(ViewerShown()) << Shown().toStdString();
    EXPECT_EQ(Viewer()->picture().size(), QSize(40, 30));
    EXPECT_EQ(window->state().PictureExt, ".PNG");
    EXPECT_EQ(dialogs.shown.filter("error"), QStringList());
}

// Pictures whose names end in no extension or an unusual one go into their
// slots and are found there again after the note was opened anew.
TEST_F(PictureSlotsTest, PicturesWithoutOrWithUnusualExtensionsAreKept) {
    // Real pictures under odd names: "scan" has no extension at all, and ".jpg_1" is not one that
    // tells the format.
    dir.write("chosen/scan", jpeg);
    dir.write("chosen/photo.jpg_1", png);
    Start();
    Open(0);
    chosen = dir.file("chosen/photo.jpg_1");
    SlotButton(2).click();
    Press("sSpeedButton2");
    chosen = dir.file("chosen/scan");
    SlotButton(3).click();  // the last line of setup.kvl becomes empty
    EXPECT_EQ(window->state().PictureExt, "");
    Press("sSpeedButton2");
    EXPECT_TRUE(dialogs.shown.isEmpty()) << Shown().toStdString();
    // An empty extension gives the bare name "pic3".
    EXPECT_EQ(test::Names(Folder(kA)), QStringList({"pic2.jpg_1", "pic3", "setup.kvl", "start.kvl"}));
    EXPECT_EQ(test::Bytes(Folder(kA) + "pic3"), jpeg);
    EXPECT_EQ(Lines(kA).mid(5), QStringList({"0", "1", "1", ".jpg", ".jpg_1", ""}));

    Open(1);
    Open(0);
    // After going to note B and back, these lines come from the file. The last one is empty and
    // must survive the reading, or slot 3 would lose its entry.
    ASSERT_EQ(window->state().NoteSettingsLines.mid(5), QStringList({"0", "1", "1", ".jpg", ".jpg_1", ""}));
    // The sizes tell which file was found: 40 by 30 is the PNG in slot 2, 64 by 48 the JPEG in
    // slot 3.
    for (auto [slot, size] : {std::pair{2, QSize(40, 30)}, std::pair{3, QSize(64, 48)}}) {
        SCOPED_TRACE(slot);
        SlotButton(slot).click();
        ASSERT_TRUE(ViewerShown());
        EXPECT_EQ(Viewer()->picture().size(), size);
        EXPECT_EQ(SlotButton(slot).property("image").toInt(), 1);
        Viewer()->close();
    }
    EXPECT_TRUE(dialogs.shown.isEmpty()) << Shown().toStdString();
}

TEST_F(PictureSlotsTest, ACapitalPngSavedIntoSlotTwoKeepsItsName) {
    Start();
    Open(0);
    SlotButton(2).click();
    ASSERT_TRUE(ViewerShown());
    Press("sSpeedButton2");
    EXPECT_TRUE(dialogs.shown.isEmpty()) << Shown().toStdString();
    EXPECT_FALSE(ViewerShown());
    EXPECT_EQ(test::Bytes(Folder(kA) + "pic2.PNG"), png);
    const QStringList lines = Lines(kA);
    // Slot 2 changes its own two lines, flag 6 and extension 9; the lines of the other slots stay.
    EXPECT_EQ(lines.mid(5), QStringList({"0", "1", "0", ".jpg", ".PNG", ".jpg"}));
    EXPECT_EQ(window->state().NoteSettingsLines, lines);
    EXPECT_EQ(SlotButton(2).property("image").toInt(), 1);
    // Now in use: the click shows the saved picture without asking for a file.
    SlotButton(2).click();
    EXPECT_EQ(choices, 1);
    EXPECT_EQ(Viewer()->picture().size(), QSize(40, 30));
}

TEST_F(PictureSlotsTest, DeletingMarksTheSlotEmptyAndKeepsTheFile) {
    Start();
    Open(1);
    SlotButton(1).click();
    ASSERT_TRUE(ViewerShown());
    EXPECT_EQ(Viewer()->picture().size(), QSize(64, 48));
    // `answers` serves the yes-or-no confirmations in order, while `choices` serves the questions
    // with three answers. Here the first press is refused and the second confirmed.
    dialogs.answers = {false, true};
    Press("sSpeedButton1");  // Cancel
    EXPECT_TRUE(ViewerShown());
    EXPECT_EQ(Lines(kB)[5], "1");
    Press("sSpeedButton1");
    EXPECT_EQ(dialogs.shown, QStringList(2, QString::fromUtf8("confirm: Хотите удалить фотографию?")));
    EXPECT_FALSE(ViewerShown());
    // The flag alone goes to 0. The extension line and pic1.jpg both stay, so a deleted slot can
    // have a file lying beside it.
    EXPECT_EQ(Lines(kB).mid(5), QStringList({"0", "0", "0", ".jpg", ".jpg", ".jpg"}));
    EXPECT_EQ(test::Bytes(Folder(kB) + "pic1.jpg"), jpeg);
    EXPECT_EQ(SlotButton(1).property("image").toInt(), 0);
}

TEST_F(PictureSlotsTest, AJpegSavedAgainFromItsSlotKeepsItsBytes) {
    Start();
    Open(1);
    SlotButton(1).click();
    // Source and target are the same pic1.jpg here. The comment segment in it would be gone if the
    // picture were decoded and written again.
    Press("sSpeedButton2");
    EXPECT_TRUE(dialogs.shown.isEmpty()) << Shown().toStdString();
    EXPECT_EQ(test::Bytes(Folder(kB) + "pic1.jpg"), jpeg);
    EXPECT_EQ(Lines(kB).mid(5), QStringList({"1", "0", "0", ".jpg", ".jpg", ".jpg"}));
}

TEST_F(PictureSlotsTest, ANewPictureReplacesTheSameNameAndLeavesAnotherBeside) {
    Start();
    Open(1);
    dir.write("chosen/new.jpg", Picture("JPEG", {20, 10}));
    chosen = dir.file("chosen/new.jpg");
    // Free slot 1, then fill it with a new JPEG: pic1.jpg is replaced.
    dialogs.answers = {true};
    // The first click shows the stored JPEG and the delete frees the slot; the next click then
    // finds it free and asks for a file.
    SlotButton(1).click();
    Press("sSpeedButton1");
    SlotButton(1).click();
    Press("sSpeedButton2");
    EXPECT_EQ(test::Bytes(Folder(kB) + "pic1.jpg"), test::Bytes(chosen));
    // And again with a PNG: the JPEG stays beside it.
    dialogs.answers = {true};
    SlotButton(1).click();
    Press("sSpeedButton1");
    chosen = dir.file("chosen/photo.PNG");
    SlotButton(1).click();
    Press("sSpeedButton2");
    // A different extension makes a different name, so the old JPEG is not overwritten. The
    // settings line below decides that the slot now means the PNG.
    EXPECT_EQ(test::Names(Folder(kB)), QStringList({"pic1.PNG", "pic1.jpg", "setup.kvl", "start.kvl"}));
    EXPECT_EQ(Lines(kB).mid(5), QStringList({"1", "0", "0", ".PNG", ".jpg", ".jpg"}));
    EXPECT_EQ(dialogs.shown.filter("error"), QStringList());
}

TEST_F(PictureSlotsTest, AProtectedNoteKeepsItsPicturesSealedOnly) {
    Start();
    OpenProtectedC();
    // The sealed picture is shown from memory.
    SlotButton(1).click();
    // Before the save, the folder must look as it did when sealed: viewing may not leave a
    // decrypted pic1.png behind.
    ASSERT_TRUE(ViewerShown());
    EXPECT_TRUE(dialogs.shown.isEmpty()) << Shown().toStdString();
    EXPECT_EQ(Viewer()->picture().size(), QSize(40, 30));
    EXPECT_EQ(test::Names(Folder(kC)), QStringList({"pic1.png.prt", "setup.kvl", "start.kvl"}));
    // Saved again from its slot, and a chosen picture into slot 3.
    Press("sSpeedButton2");
    dir.write("chosen/photo.jpg", jpeg);
    chosen = dir.file("chosen/photo.jpg");
    SlotButton(3).click();
    Press("sSpeedButton2");
    EXPECT_TRUE(dialogs.shown.isEmpty()) << Shown().toStdString();
    // Sealed files keep the full picture name and add ".prt". A plain pic3.jpg in this list would
    // mean that the chosen picture was stored open.
    EXPECT_EQ(test::Names(Folder(kC)), QStringList({"pic1.png.prt", "pic3.jpg.prt", "setup.kvl", "start.kvl"}));
    // Opening the sealed files with the note's password has to give back the exact original bytes,
    // for the picture saved again as well as for the new one.
    EXPECT_EQ(cipher.OpenPicture(test::Bytes(Folder(kC) + "pic1.png.prt"), kPassword), png);
    EXPECT_EQ(cipher.OpenPicture(test::Bytes(Folder(kC) + "pic3.jpg.prt"), kPassword), jpeg);
    const QStringList lines = Lines(kC);
    EXPECT_EQ(lines[0], "lock");
    // Slot 3 is flag 7 and extension 10. The settings keep ".jpg", without the ".prt" of the file
    // name.
    EXPECT_EQ(lines.mid(5), QStringList({"1", "0", "1", ".png", ".jpg", ".jpg"}));
    // Viewing it leaves no plain copy either.
    SlotButton(3).click();
    EXPECT_EQ(Viewer()->picture().size(), QSize(64, 48));
    EXPECT_EQ(test::Names(Folder(kC)), QStringList({"pic1.png.prt", "pic3.jpg.prt", "setup.kvl", "start.kvl"}));
}

TEST_F(PictureSlotsTest, ASealedPictureThatDoesNotOpenSaysSoAndShowsAnEmptyViewer) {
    Start();
    OpenProtectedC();
    // Changed after the note was opened, so the note itself is on view and it is the picture that
    // fails to open.
    window->state().ActivePassword = "not the password";
    SlotButton(1).click();
    EXPECT_EQ(dialogs.shown, QStringList{QString::fromUtf8("plain: Ошибка загрузки. Удалите фотографию.")});
    ASSERT_TRUE(ViewerShown());
    // The viewer opens without a picture, which leaves its delete button within reach, as the
    // message advises.
    EXPECT_TRUE(Viewer()->picture().isNull());
    Press("sSpeedButton2");  // nothing to save: nothing written
    EXPECT_EQ(test::Names(Folder(kC)), QStringList({"pic1.png.prt", "setup.kvl", "start.kvl"}));
}

// Extension lines that would lead out of the note folder or are no names.
TEST_F(PictureSlotsTest, AnUnsafeExtensionOnDiskIsNeverFollowed) {
    dir.write("base/outside.png", png);  // what "../outside.png" would reach
    Start();
    // The extension is joined to "pic1", so the first one would read
    // base/<id>/pic1/../../outside.png, which is base/outside.png. That file holds a real picture,
    // so following the path would show it instead of the empty viewer expected below. The others
    // end in a parent step or hold a tab or a backslash.
    for (const char* extension : {"/../../outside.png", "/../../../base/outside.png", ".png/..", "..", ".p\tng", ".j\\pg"}) {
        SCOPED_TRACE(extension);
        dir.write("base/" + kA + "/setup.kvl", SetupFile(kA, QByteArray("1\r\n0\r\n0\r\n") + extension + "\r\n.jpg\r\n.jpg\r\n"));
        // Leaving for note B and coming back makes the window read the setup.kvl just rewritten.
        Open(1);
        Open(0);
        dialogs.shown.clear();
        const QByteArray setup = test::Bytes(Folder(kA) + "setup.kvl");
        SlotButton(1).click();
        EXPECT_EQ(dialogs.shown, QStringList{QString::fromUtf8("plain: Ошибка загрузки. Удалите фотографию.")});
        ASSERT_TRUE(ViewerShown());
        EXPECT_TRUE(Viewer()->picture().isNull());
        Press("sSpeedButton2");
        // Saving with no picture on view must not touch the settings, not even to replace the odd
        // extension.
        EXPECT_EQ(test::Bytes(Folder(kA) + "setup.kvl"), setup);
        EXPECT_EQ(test::Names(Folder(kA)), QStringList({"setup.kvl", "start.kvl"}));
        Viewer()->close();
    }
}

TEST_F(PictureSlotsTest, AChosenFileThatIsNoStorablePictureIsRefused) {
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* says;
    };
    // The first three hold real PNG bytes, so the name must be what gets them refused; the last
    // three have ordinary names and fail on their content. `says` is the part of the message that
    // tells the two reasons apart.
    const Case cases[] = {
        {"dots.p\tng", png, "расширени"},
        {"back.j\\pg", png, "расширени"},
        {"han.写真", png, "расширени"},  // a letter setup.kvl cannot hold
        {"text.png", "just some words", "не читается как картинка"},
        {"drawing.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>", "не читается как картинка"},
        {"empty.jpg", "", "не читается как картинка"},
    };
    Start();
    Open(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write(QString::fromUtf8("chosen/") + QString::fromUtf8(c.name), c.bytes);
        chosen = dir.file(QString::fromUtf8("chosen/") + QString::fromUtf8(c.name));
        dialogs.shown.clear();
        SlotButton(1).click();
        // Asserted before the entry is read: one refusal gives one message, and no viewer opens.
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_TRUE(dialogs.shown[0].startsWith("error: ") && dialogs.shown[0].contains(QString::fromUtf8(c.says)))
            << dialogs.shown[0].toStdString();
        EXPECT_FALSE(ViewerShown());
        EXPECT_EQ(test::Names(Folder(kA)), QStringList({"setup.kvl", "start.kvl"}));
    }
}

TEST_F(PictureSlotsTest, TheViewerActsOnlyOnTheNoteItWasOpenedFor) {
    Start();
    Open(0);
    SlotButton(1).click();
    ASSERT_TRUE(ViewerShown());
    Open(1);  // another note while the viewer is open
    dialogs.answers = {true};
    for (const char* button : {"sSpeedButton2", "sSpeedButton1"}) {
        dialogs.shown.clear();
        Press(button);
        // One entry, and that an error: the delete button is refused before it asks for
        // confirmation, although `answers` has a yes ready.
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_TRUE(dialogs.shown[0].startsWith("error: ")) << dialogs.shown[0].toStdString();
    }
    EXPECT_EQ(test::Names(Folder(kA)), QStringList({"setup.kvl", "start.kvl"}));
    EXPECT_EQ(test::Names(Folder(kB)), QStringList({"pic1.jpg", "setup.kvl", "start.kvl"}));
    EXPECT_EQ(Lines(kA).mid(5, 3), QStringList({"0", "0", "0"}));
    // Note B has a picture in slot 1 too, so a delete that acted on the note now on view would
    // show here as a 0.
    EXPECT_EQ(Lines(kB).mid(5, 3), QStringList({"1", "0", "0"}));
}

TEST_F(PictureSlotsTest, TheViewerTakesThePicturesSizeWithinTheScreen) {
    const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size();
    dir.write("chosen/small.png", Picture("PNG", {200, 150}));
    // Three times the free screen area in both directions, so it has the screen's proportions and
    // must be scaled down to fit.
    dir.write("chosen/huge.png", Picture("PNG", room * 3));
    Start();
    Open(0);
    chosen = dir.file("chosen/small.png");
    SlotButton(1).click();
    ASSERT_TRUE(ViewerShown());
    EXPECT_EQ(Viewer()->size(), QSize(200, 150));
    // Within the screen the window takes the picture's own size, and the picture fills it from the
    // corner without a border.
    EXPECT_EQ(Viewer()->area().pictureRect(), QRect(0, 0, 200, 150));

    chosen = dir.file("chosen/huge.png");
    dialogs.choices = {Dialogs::Answer::No};  // the small one is not kept
    SlotButton(1).click();
    const QSize size = Viewer()->size();
    EXPECT_LE(size.width(), room.width());
    EXPECT_LE(size.height(), room.height());
    // The tolerance allows for widths and heights rounded to whole pixels.
    EXPECT_NEAR(double(size.width()) / size.height(), double(room.width()) / room.height(), 0.02);
    EXPECT_EQ(Viewer()->picture().size(), room * 3);  // shown scaled, kept whole
    EXPECT_EQ(Viewer()->area().pictureRect().size(), size);
}

// The data folder on a small disk that fills up. Slot 1 was freed and its
// JPEG left in place; a new picture for it cannot be written in full: the
// old file and the settings stay as they were, on disk and in memory.
TEST_F(PictureSlotsTest, AFullDiskKeepsTheOldPictureAndTheSettings) {
    struct Case {
        const char* chosen;
        qint64 leaveFree;  // nothing, or room for the picture but not the settings
    };
    // The first case reuses the name pic1.jpg and has no space at all; the second brings a new
    // extension and gets past the picture before the space runs out. Each round has its own disk
    // and window.
    for (const Case& c : {Case{"same.jpg", 0}, Case{"other.png", 4096}}) {
        SCOPED_TRACE(c.chosen);
        test::SmallTmpfs disk;
        // Where such a disk cannot be mounted the test is skipped with the reason and does not
        // fail.
        if (!disk.mounted()) GTEST_SKIP() << disk.skipReason().toStdString();
        for (const char* f : {"test.tre", "test.ids", "test.ims"}) ASSERT_TRUE(QFile::copy(dir.file(f), disk.file(f)));
        const QString folder = disk.file("base/" + kB + "/");
        QDir().mkpath(folder);
        ASSERT_TRUE(test::WriteRaw(folder + "start.kvl", "text\r\n"));
        // The default slot lines mark slot 1 as free although pic1.jpg is put beside them, the
        // state a delete leaves.
        ASSERT_TRUE(test::WriteRaw(folder + "setup.kvl", SetupFile(kB)));
        ASSERT_TRUE(test::WriteRaw(folder + "pic1.jpg", jpeg));
        chosen = dir.file(QString("chosen/") + c.chosen);
        dir.write(QString("chosen/") + c.chosen, chosen.endsWith("jpg") ? Picture("JPEG", {30, 30}) : png);
        // Has to come before Start(), so that the window finds its notes on the small disk.
        SetAppDir(disk.path());
        Start();
        Open(1);
        const QStringList lines = window->state().NoteSettingsLines;
        SlotButton(1).click();
        ASSERT_TRUE(ViewerShown());
        // Filled after the picture is in the viewer and right before the save, so the save is what
        // runs out of space.
        disk.Fill(c.leaveFree);
        dialogs.shown.clear();
        Press("sSpeedButton2");
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_TRUE(dialogs.shown[0].contains(QString::fromUtf8("диск заполнен"))) << dialogs.shown[0].toStdString();
        EXPECT_EQ(test::Bytes(folder + "pic1.jpg"), jpeg);
        EXPECT_EQ(test::Bytes(folder + "setup.kvl"), SetupFile(kB));
        // The lines in memory must not run ahead of the disk, or the note would list a picture
        // that was not stored.
        EXPECT_EQ(window->state().NoteSettingsLines, lines);
        EXPECT_EQ(SlotButton(1).property("image").toInt(), 0);
        // A write that fails may not leave its temporary file taking up the full disk.
        EXPECT_EQ(test::Temporaries(folder), QStringList());
        EXPECT_TRUE(ViewerShown());  // the picture is still there to save again
        // Closing and answering Yes fails the same way and keeps it on view.
        dialogs.shown.clear();
        dialogs.choices = {Dialogs::Answer::Yes};
        Viewer()->close();
        // The question is recorded as well, so the entries are filtered for the disk message,
        // which must come exactly once.
        EXPECT_EQ(dialogs.shown.filter(QString::fromUtf8("диск заполнен")).size(), 1) << Shown().toStdString();
        EXPECT_TRUE(ViewerShown());
        EXPECT_EQ(test::Bytes(folder + "pic1.jpg"), jpeg);
        EXPECT_EQ(test::Bytes(folder + "setup.kvl"), SetupFile(kB));
        EXPECT_EQ(test::Temporaries(folder), QStringList());
        dialogs.choices = {Dialogs::Answer::No};
        // The window goes while its disk still exists, and the program folder is set back before
        // `disk` leaves scope, so that the next round starts from the fixture's own folder.
        window.reset();
        SetAppDir(dir.path());
    }
}

}  // namespace
}  // namespace korvel
