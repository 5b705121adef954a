// The backups window over the main window, offscreen: a note restored as a
// new note and over the current one, the whole catalogue restored, and a
// full disk during the whole restore.
#include <gtest/gtest.h>

#include <QAction>
#include <QDirIterator>
#include <QFileInfo>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "app/main_window.h"
#include "app/recording_dialogs.h"
#include "catalogue/archive.h"
#include "catalogue/backups.h"
#include "notes/note_history.h"
#include "platform/app_dir.h"
#include "platform/clock.h"
#include "platform/code_page.h"
#include "platform/error.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"
#include "support/small_tmpfs.h"
#include "support/temp_program_dir.h"
#include "workspace/workspace.h"

namespace korvel {
namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }
// The number in hexadecimal, padded with zeros to the 32 digits of a NoteId: Id(1) is 31 zeros and
// a 1.
QString Id(int n) { return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0')); }

// A clock that stands still, so names made from the time are known beforehand: 14 March 2026 at
// 9:00:00 becomes the backup folder 140326-090000.
class SettableClock : public Clock {
public:
    QDateTime Now() const override { return now; }
    QDateTime now{QDate(2026, 3, 14), QTime(9, 0, 0)};
};

// Makes the parent folders first, so tests can write a deep path in one call. An existing file is
// replaced whole.
void Write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Returns a marker for a file that cannot be opened, so it is not taken for an empty one.
QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Работа (0) / Дом (1), both with a text; a backup of that on 13.03.2026;
// then Дом's text changed and a node Новая (2) added.
void MakeFolder(const QString& root) {
    // The root is joined to "base/" without a separator, so it must end in a slash. The second
    // line of setup.kvl is the note's own id, which a restore as a new note has to change.
    auto note = [&](int id, const QByteArray& text) {
        Write(root + "base/" + Id(id) + "/start.kvl", text);
        Write(root + "base/" + Id(id) + "/setup.kvl",
              "unlock\r\n" + Id(id).toLatin1() + "\r\n8\r\n0\r\n16777215\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n");
    };
    // The three files run in parallel, line by line: the second line of each gives Дом, Id(1) and
    // icon 5. A leading tab puts a node one level deeper.
    Write(root + "test.tre", CodePage::ansi().encode(U("Работа\r\n\tДом\r\n")));
    Write(root + "test.ids", (Id(0) + "\r\n" + Id(1) + "\r\n").toLatin1());
    Write(root + "test.ims", "4\r\n5\r\n");
    note(0, "work text");
    note(1, "home as it was");
    // MakeBackupCopy works on the current program folder, so that is pointed at root for the call
    // and then put back; root may lie on another disk.
    const QString previous = AppDir();
    SetAppDir(root);
    ASSERT_TRUE(MakeBackupCopy(QDate(2026, 3, 13)).ok);
    SetAppDir(previous);
    // From here on the folder differs from its backup, in one text and one extra node, so each
    // restore has a visible effect.
    note(1, "home now");
    note(2, "new text");
    Write(root + "test.tre", CodePage::ansi().encode(U("Работа\r\n\tДом\r\nНовая\r\n")));
    Write(root + "test.ids", (Id(0) + "\r\n" + Id(1) + "\r\n" + Id(2) + "\r\n").toLatin1());
    Write(root + "test.ims", "4\r\n5\r\n0\r\n");
}

class BackupsTest : public ::testing::Test {
protected:
    void SetUp() override {
        store = std::make_unique<SettingsStore>(dir.file("settings.json"));
        settings::WriteFirstRunDefaults(*store, "/opt/korvel/korvel", dir.file("autostart"));
        SetProgramClock(&clock);
    }
    // The window goes first, while the settings store and the clock it may use still exist. The
    // clock is a member of the fixture, so the program must let go of it before the fixture is
    // destroyed.
    void TearDown() override {
        w.reset();
        SetProgramClock(nullptr);
    }
    // Not part of SetUp, because the window reads the catalogue at start and each test has to
    // write its folder before that.
    void start() {
        AppServices services;
        services.settings = store.get();
        w = std::make_unique<MainWindow>(services);
        w->show();
        // A delayed save of the tree must not write to the files between a test's steps.
        w->timers().saveTree.stop();
    }
    // One dash for each level, in tree order: Дом under Работа appears as "-Дом".
    QStringList captions() {
        QStringList out;
        w->tree().forEach([&](const CatalogueNode& n) { out << QString(n.depth(), '-') + n.caption; });
        return out;
    }
    // Opens the window from the menu and runs steps on it.
    void withWindow(const std::function<void(QDialog&, QTreeWidget&, QTreeWidget&)>& steps) {
        // Counts the windows opened. Without the check at the end, a menu item that opened nothing
        // would skip the steps and the test would pass.
        int opened = 0;
        dialogs.onDialog = [&](QDialog& dialog) {
            ++opened;
            steps(dialog, *dialog.findChild<QTreeWidget*>("BackupsList"), *dialog.findChild<QTreeWidget*>("BackupsTree"));
            return QDialog::Accepted;
        };
        w->menuBar()->findChild<QAction*>("Backups1")->trigger();
        EXPECT_EQ(opened, 1);
    }

    test::TempProgramDir dir;
    test::RecordingDialogs dialogs;
    SettableClock clock;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<MainWindow> w;
};

TEST_F(BackupsTest, ANoteComesBackAsANewNoteOrOverTheCurrentOne) {
    MakeFolder(dir.path());
    start();
    withWindow([&](QDialog& dialog, QTreeWidget& list, QTreeWidget& tree) {
        EXPECT_EQ(dialog.windowTitle(), U("Резервные копии"));
        // The one backup made by MakeFolder, with a count of 2 although the catalogue now has
        // three notes.
        ASSERT_EQ(list.topLevelItemCount(), 1);
        EXPECT_EQ(list.topLevelItem(0)->text(0), "13.03.2026");
        EXPECT_EQ(list.topLevelItem(0)->text(2), "2");
        ASSERT_EQ(tree.topLevelItemCount(), 1);
        QTreeWidgetItem* home = tree.topLevelItem(0)->child(0);
        EXPECT_EQ(home->text(0), U("Дом"));
        // Choosing the node fills the preview, and the two restore buttons below act on this
        // choice.
        tree.setCurrentItem(home);
        EXPECT_EQ(dialog.findChild<QPlainTextEdit*>("BackupsPreview")->toPlainText(), "home as it was");

        dialog.findChild<QPushButton*>("BackupsRestoreAsNew")->click();
        // The copy goes right after the existing Дом at the same level, so in tree order it is
        // node 2 and Новая moves on to 3.
        EXPECT_EQ(captions(), (QStringList{U("Работа"), U("-Дом"), U("-Дом"), U("Новая")}));
        const CatalogueNode* copy = w->tree().nodeAt(2);
        EXPECT_NE(copy->noteId, Id(1));
        // The icon comes from the second line of the backup's test.ims.
        EXPECT_EQ(copy->icon, 5);
        EXPECT_EQ(dir.read("base/" + copy->noteId + "/start.kvl"), "home as it was");
        // The settings were copied along, but must carry the new id instead of Id(1).
        EXPECT_TRUE(dir.read("base/" + copy->noteId + "/setup.kvl").contains(copy->noteId.toLatin1()));
        EXPECT_EQ(dir.read("base/" + Id(1) + "/start.kvl"), "home now");

        // Over the current one, after asking: its text stays in its history.
        dialogs.answers = {false};
        // The question is answered with no, so the current text has to stay.
        dialog.findChild<QPushButton*>("BackupsRestoreOver")->click();
        EXPECT_EQ(dir.read("base/" + Id(1) + "/start.kvl"), "home now");
        dialogs.answers = {true};
        dialog.findChild<QPushButton*>("BackupsRestoreOver")->click();
        EXPECT_EQ(dir.read("base/" + Id(1) + "/start.kvl"), "home as it was");
        // Exactly one version: the refused attempt added none, and the accepted one kept the text
        // it replaced.
        ASSERT_EQ(NoteVersions(Id(1)).size(), 1);
        EXPECT_EQ(ReadVersionBytes(NoteVersions(Id(1)).first()), "home now");
    });
    EXPECT_TRUE(dialogs.shown.filter("error").isEmpty()) << dialogs.shown.join('\n').toStdString();
    // The new note is already in the file on disk, though the test has not asked for a save.
    EXPECT_TRUE(dir.read("test.ids").contains(w->tree().nodeAt(2)->noteId.toLatin1()));
}

TEST_F(BackupsTest, TheWholeCatalogueComesBackAfterTheCurrentOneIsKept) {
    MakeFolder(dir.path());
    // Read before the restore, to be compared later with the backup that the restore makes of the
    // current state.
    const QByteArray treNow = dir.read("test.tre");
    start();
    withWindow([&](QDialog& dialog, QTreeWidget& list, QTreeWidget&) {
        dialogs.answers = {true};
        dialog.findChild<QPushButton*>("BackupsRestoreAll")->click();
        // The window lists the backup the restore made first.
        EXPECT_EQ(list.topLevelItemCount(), 2);
    });
    EXPECT_TRUE(dialogs.shown.filter("error").isEmpty()) << dialogs.shown.join('\n').toStdString();
    // Новая was added after the backup, so it is no longer in the tree.
    EXPECT_EQ(captions(), (QStringList{U("Работа"), U("-Дом")}));
    EXPECT_EQ(dir.read("test.tre"), dir.read("backups/130326/test.tre"));
    EXPECT_EQ(dir.read("test.ims"), "4\r\n5\r\n");
    EXPECT_EQ(dir.read("base/" + Id(1) + "/start.kvl"), "home as it was");
    // The catalogue before, whole, as a backup of its own.
    EXPECT_EQ(dir.read("backups/140326-090000/test.tre"), treNow);
    // The name has the time as well as the date, and the text is the one from before the restore.
    EXPECT_EQ(dir.read("backups/140326-090000/" + Id(1) + "/start.kvl"), "home now");
    EXPECT_EQ(ReadVersionBytes(NoteVersions(Id(1)).first()), "home now");
    // The note only the current catalogue had keeps its folder.
    EXPECT_EQ(dir.read("base/" + Id(2) + "/start.kvl"), "new text");
    // The restore's working folder inside base/ must be gone once it has finished.
    EXPECT_FALSE(QFileInfo::exists(dir.file("base/.korvel-restore")));
}

// Every file under a folder with its bytes, the filler and backups left out.
QMap<QString, QByteArray> Files(const QString& root) {
    QMap<QString, QByteArray> out;
    // Hidden is needed so that leftovers in folders such as base/.korvel-restore would show up in
    // the comparison.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(root).relativeFilePath(path);
        // Kept versions are left out too, so the comparison covers the catalogue, the notes and
        // other files, but not the history.
        if (rel == ".filler" || rel.startsWith("backups/") || rel.contains("history/")) continue;
        out.insert(rel, Read(path));
    }
    return out;
}

TEST_F(BackupsTest, AFullDiskDuringARestoreChangesNothing) {
    test::SmallTmpfs disk(512);
    if (!disk.mounted()) GTEST_SKIP() << disk.skipReason().toStdString();
    MakeFolder(disk.path());
    // The catalogue lives on the small disk while the settings stay in dir, so filling the disk
    // does not touch them.
    SetAppDir(disk.path());
    start();
    // Taken after the window has started, so files written at start are not counted as changes
    // made by the restore.
    const QMap<QString, QByteArray> before = Files(disk.path());
    const BackupEntry backup = ListBackups().first();
    // With 0 bytes left nothing more can be stored; with 8192 left some writes may succeed before
    // one fails, so a partly done restore has to be undone.
    for (qint64 left : {qint64(0), qint64(8192)}) {
        disk.Fill(left);
        EXPECT_THROW(w->workspace().RestoreCatalogueFromBackup(backup), Error) << left;
        EXPECT_EQ(Files(disk.path()), before) << left;
        // One note, as a new note or over the current one, on a full disk: the same.
        for (bool asNew : {true, false}) {
            // A single note here is just a few bytes and could fit into 8192, so its failure is
            // expected on the full disk alone.
            if (left > 0) break;
            EXPECT_THROW(w->workspace().RestoreNoteFromBackup(backup, Id(1), asNew), Error) << left << asNew;
            EXPECT_EQ(Files(disk.path()), before) << left << asNew;
        }
        // The tree in memory must be unchanged as well, not just the files.
        EXPECT_EQ(captions(), (QStringList{U("Работа"), U("-Дом"), U("Новая")}));
        // Frees the space again, so the next round begins with the same room as the first.
        QFile::remove(disk.file(".filler"));
        // No backup cut short is left to pass for a whole one.
        for (const BackupEntry& b : ListBackups())
            EXPECT_TRUE(b.name == "130326" || Read(b.folder + "test.tre") == Read(disk.file("test.tre"))) << b.name.toStdString();
    }
    // The window is still open and the small disk goes away at the end of this test, so the
    // program folder is moved back first.
    SetAppDir(dir.path());
}

// A backup made when versions were kept inside the note folders holds them
// there: whichever way a note comes back from it, they are left out.
TEST_F(BackupsTest, VersionsInsideABackupsNoteFolderAreLeftOut) {
    MakeFolder(dir.path());
    // Plants a version in the backup of Дом, with bytes that occur nowhere else and can be
    // searched for at the end.
    Write(dir.file("backups/130326/" + Id(1) + "/history/20260301-100000.kvl"), "the backup's version");
    start();
    const BackupEntry backup = ListBackups().first();
    auto subfolders = [&](const QString& id) {
        return QDir(dir.file("base/" + id)).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    // First way of three: as a new note, which must start without a history of its own.
    CatalogueNode* copy = w->workspace().RestoreNoteFromBackup(backup, Id(1), true);
    ASSERT_TRUE(copy);
    EXPECT_EQ(subfolders(copy->noteId), QStringList{});
    EXPECT_TRUE(NoteVersions(copy->noteId).isEmpty());
    w->workspace().RestoreNoteFromBackup(backup, Id(1), false);
    EXPECT_EQ(subfolders(Id(1)), QStringList{});
    // The one version is the text just replaced; the planted one would have made it two.
    ASSERT_EQ(NoteVersions(Id(1)).size(), 1);
    EXPECT_EQ(ReadVersionBytes(NoteVersions(Id(1)).first()), "home now");
    // Last way, the whole catalogue: afterwards the folders in base/ are checked one by one.
    w->workspace().RestoreCatalogueFromBackup(backup);
    for (const QString& id : QDir(dir.file("base")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        EXPECT_EQ(subfolders(id), QStringList{}) << id.toStdString();
    // Looks through the kept versions of all notes, in case the planted one was moved there
    // instead of being left out.
    QDirIterator it(dir.file("history"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) EXPECT_NE(Read(it.next()), "the backup's version");
    EXPECT_TRUE(dialogs.shown.filter("error").isEmpty()) << dialogs.shown.join('\n').toStdString();
}

}  // namespace
}  // namespace korvel
