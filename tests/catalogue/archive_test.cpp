/*
 * Runs the file copy, folder copy, archive naming, folder removal and backup code on real files in
 * throwaway program folders, then checks what is on disk. Two small helpers read and set
 * modification times, and Listing flattens a tree into one list, so a copied tree can be compared
 * with its source in a single assertion. The plain tests build their own folders, while the backup
 * tests share a fixture that first writes a tiny catalogue with two notes. Links, a FIFO and a
 * full disk supply the failing cases, where what stays on disk matters as much as the returned
 * result.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <unistd.h>

#include "catalogue/archive.h"
#include "support/fifo.h"
#include "support/file_state.h"
#include "support/small_tmpfs.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

// Builds a fresh QFileInfo on each call, so a time cached before a copy is not seen after it.
QDateTime MTime(const QString& path) { return QFileInfo(path).fileTime(QFileDevice::FileModificationTime); }

// Qt sets a file time through an open file. A failed ASSERT leaves this helper alone: the calling
// test runs on, though it is marked as failed.
void SetMTime(const QString& path, const QDateTime& when) {
    QFile f(path);
    // ReadWrite keeps the content; WriteOnly by itself would truncate the file.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

// Every file and folder under dir, relative, sorted; folders end in "/".
QStringList Listing(const QString& dir) {
    QStringList out;
    const QDir root(dir);
    // A std::function rather than auto, because the lambda calls itself by name.
    std::function<void(const QString&)> walk = [&](const QString& path) {
        // Hidden and System are needed to see dot files, and links whose target does not exist;
        // without them a wrong copy could compare as equal.
        for (const QFileInfo& e :
             QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
            const QString rel = root.relativeFilePath(e.filePath());
            // isDir() follows links, so the second check keeps a link to a folder from being
            // walked; it is listed as a plain entry instead.
            if (e.isDir() && !e.isSymLink()) {
                // A folder comes before its content, which gives "n1/", "n1/setup.kvl",
                // "n1/start.kvl". The slash also tells an empty folder from a file of the same
                // name.
                out << rel + "/";
                walk(e.filePath());
            } else {
                out << rel;
            }
        }
    };
    walk(dir);
    return out;
}

// The old target has 38 bytes and the new content 11, so a copy that wrote over the start without
// truncating would leave a tail and fail the comparison.
TEST(CopyFileKeepTime, CopiesBytesAndTimeAndReplaces) {
    test::TempProgramDir dir;
    dir.write("a.txt", "new content");
    // Whole seconds and years back: the time can be compared exactly and cannot be mistaken for
    // the moment of the copy.
    const QDateTime old(QDate(2016, 3, 1), QTime(10, 20, 30));
    SetMTime(dir.file("a.txt"), old);
    dir.write("out/a.txt", "a much longer old content that must go");

    ASSERT_TRUE(CopyFileKeepTime(dir.file("a.txt"), dir.file("out/a.txt")));
    EXPECT_EQ(dir.read("out/a.txt"), "new content");
    EXPECT_EQ(MTime(dir.file("out/a.txt")), old);

    // Failures leave the target as it was.
    EXPECT_FALSE(CopyFileKeepTime(dir.file("missing.txt"), dir.file("out/a.txt")));
    EXPECT_EQ(dir.read("out/a.txt"), "new content");
    // The file copy does not make the target's parent folders; a caller has to create them first.
    EXPECT_FALSE(CopyFileKeepTime(dir.file("a.txt"), dir.file("no/such/folder/a.txt")));
}

TEST(CopyFolder, CopiesTheWholeTreeWithEmptyAndHiddenEntries) {
    test::TempProgramDir dir;
    dir.write("src/start.kvl", "text");
    dir.write("src/.hidden", "h");
    dir.write("src/sub/deeper/pic1.jpg", "jpeg");
    QDir().mkpath(dir.file("src/empty"));
    QDir().mkpath(dir.file("src/.hiddenfolder"));
    const QDateTime when(QDate(2014, 5, 6), QTime(7, 8, 10));
    SetMTime(dir.file("src/sub/deeper/pic1.jpg"), when);

    // The third argument ends the copy at the first failure, the fourth lets existing files be
    // replaced. Neither dst nor dst/nested exists yet, so the copy has to make both.
    const CopyResult r = CopyFolder(dir.file("src"), dir.file("dst/nested"), true, true);
    EXPECT_TRUE(r.ok) << r.failedEntry.toStdString();
    EXPECT_EQ(Listing(dir.file("dst/nested")), Listing(dir.file("src")));
    // The comparison above would also hold if Listing missed empty folders on both sides, so one
    // is looked for by name.
    EXPECT_TRUE(Listing(dir.file("dst/nested")).contains("empty/"));
    EXPECT_EQ(MTime(dir.file("dst/nested/sub/deeper/pic1.jpg")), when);

    // An empty source folder is copied as an empty folder, and succeeds.
    QDir().mkpath(dir.file("void"));
    EXPECT_TRUE(CopyFolder(dir.file("void"), dir.file("void-copy"), true, true).ok);
    EXPECT_TRUE(QFileInfo(dir.file("void-copy")).isDir());

    // A source that does not exist is a failure, unlike an empty one, and must not leave an empty
    // target folder behind.
    EXPECT_FALSE(CopyFolder(dir.file("not-there"), dir.file("x"), true, true).ok);
    EXPECT_FALSE(QFileInfo::exists(dir.file("x")));
}

// With replacing off, a file that already exists is skipped and does not count as a failure: the
// call still returns ok and goes on to copy b.
TEST(CopyFolder, ReplaceOffLeavesExistingFiles) {
    test::TempProgramDir dir;
    dir.write("src/a", "new");
    dir.write("src/b", "new");
    dir.write("dst/a", "old");
    EXPECT_TRUE(CopyFolder(dir.file("src"), dir.file("dst"), true, false).ok);
    EXPECT_EQ(dir.read("dst/a"), "old");
    EXPECT_EQ(dir.read("dst/b"), "new");
    EXPECT_TRUE(CopyFolder(dir.file("src"), dir.file("dst"), true, true).ok);
    EXPECT_EQ(dir.read("dst/a"), "new");
}

// The names are chosen for their order: a-first is copied before the broken link is met and z-last
// would come after it, so the listing shows where the copy ended.
TEST(CopyFolder, AnEntryThatCannotBeReadFailsTheCopyAndStopsIt) {
    test::TempProgramDir dir;
    dir.write("src/a-first", "1");
    // A link to nothing cannot be opened, whoever runs the test.
    ASSERT_TRUE(QFile::link(dir.file("src/nowhere"), dir.file("src/m-broken")));
    dir.write("src/z-last", "3");

    const CopyResult stopped = CopyFolder(dir.file("src"), dir.file("stop"), true, true);
    EXPECT_FALSE(stopped.ok);
    EXPECT_EQ(stopped.failedEntry, dir.file("src/m-broken"));
    EXPECT_EQ(Listing(dir.file("stop")), QStringList{"a-first"});

    // Same source with stopping off: z-last is now copied too, but the result stays failed and
    // still names the broken link.
    const CopyResult onward = CopyFolder(dir.file("src"), dir.file("onward"), false, true);
    EXPECT_FALSE(onward.ok);
    EXPECT_EQ(onward.failedEntry, dir.file("src/m-broken"));
    EXPECT_EQ(Listing(dir.file("onward")), (QStringList{"a-first", "z-last"}));
}

TEST(CopyFolder, LinksToFoldersAreNotFollowed) {
    test::TempProgramDir dir;
    dir.write("src/file", "x");
    // A link back to its own folder would copy forever if followed.
    ASSERT_TRUE(QFile::link(dir.file("src"), dir.file("src/loop")));
    // Stopping is off so that the other file arrives whatever the order. The link is reported as a
    // failed entry rather than dropped silently.
    const CopyResult r = CopyFolder(dir.file("src"), dir.file("dst"), false, true);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failedEntry, dir.file("src/loop"));
    EXPECT_EQ(dir.read("dst/file"), "x");
}

TEST(CopyFolder, UnreadableFileWhenPermissionsApply) {
    // Permission bits do not hold root back, so the copy would succeed there and the test would
    // fail for no reason.
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    test::TempProgramDir dir;
    dir.write("src/locked", "secret");
    QFile::setPermissions(dir.file("src/locked"), QFileDevice::Permissions());
    const CopyResult r = CopyFolder(dir.file("src"), dir.file("dst"), true, true);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failedEntry, dir.file("src/locked"));
}

// The name is the id, an underscore and the cleaned caption. Separators, characters such as : * ?
// and control characters each become one underscore, and dots and spaces at the end are dropped.
// So "a/b\c" gives "a_b_c", and ".." leaves nothing after the underscore.
TEST(ArchiveFolderName, CaptionCannotLeaveTheArchive) {
    const QString id = "0123456789abcdef0123456789abcdef";
    const std::pair<QString, QString> cases[] = {
        {"Новая категория", id + "_Новая категория"},
        {"a/b\\c", id + "_a_b_c"},
        {"../../etc", id + "_.._.._etc"},
        {"..", id + "_"},
        {".", id + "_"},
        {"", id + "_"},
        {"C: *what?* <x> | \"y\"", id + "_C_ _what__ _x_ _ _y_"},
        {QString("nul") + QChar(0) + "tab\t", id + "_nul_tab_"},
        {"trailing. ", id + "_trailing"},
    };
    for (const auto& [caption, name] : cases) {
        SCOPED_TRACE(caption.toStdString());
        EXPECT_EQ(ArchiveFolderName(id, caption), name);
    }
    // No NoteId, no archive: an empty or forged one would name base/ itself.
    EXPECT_EQ(ArchiveFolderName("", "x"), "");
    EXPECT_EQ(ArchiveFolderName("../0123456789abcdef0123456789ab", "x"), "");

    // ArchiveFolder builds a full path under the program folder, so it needs this temporary one;
    // ArchiveFolderName above works on strings alone.
    test::TempProgramDir dir;
    EXPECT_EQ(ArchiveFolder(id, "a/b"), dir.file("deleted/" + id + "_a_b/"));
}

// The target holds 2400 bytes and the source 20000. A copy that truncated the target before
// finding the disk full would lose the old picture.
TEST(CopyFileKeepTime, FullDiskFailsAndLeavesTheOldTargetWhole) {
    test::SmallTmpfs disk;
    if (!disk.mounted()) GTEST_SKIP() << disk.skipReason().toStdString();
    test::TempProgramDir dir;
    dir.write("pic1.jpg", QByteArray(20000, 'j'));
    const QByteArray old = QByteArray("old picture ").repeated(200);
    ASSERT_TRUE(test::WriteRaw(disk.file("pic1.jpg"), old));
    // Fill comes after the old target is written, since nothing more fits afterwards. The macro
    // ends the test if Fill fails, as a fatal failure inside a helper does not end its caller.
    ASSERT_NO_FATAL_FAILURE(disk.Fill());

    EXPECT_FALSE(CopyFileKeepTime(dir.file("pic1.jpg"), disk.file("pic1.jpg")));
    EXPECT_EQ(test::Bytes(disk.file("pic1.jpg")), old);
    // The exact list of names also proves that no half-written temporary file stays beside the
    // target.
    EXPECT_EQ(test::Names(disk.path()), (QStringList{".filler", "pic1.jpg"}));
}

// Opening a FIFO for reading normally blocks until a writer appears, and none ever does here, so
// the copy has to recognise it without waiting.
TEST(CopyFileKeepTime, FifoAsTheSourceFailsAtOnce) {
    test::TempProgramDir dir;
    ASSERT_TRUE(test::MakeFifo(dir.file("pic1.jpg")));
    dir.write("out/pic1.jpg", "old");
    // An empty optional means that the call did not return in time, which is a different failure
    // from a copy that returned true.
    const std::optional<bool> copied =
        test::RunAtOnce<bool>([&] { return CopyFileKeepTime(dir.file("pic1.jpg"), dir.file("out/pic1.jpg")); }, dir.file("pic1.jpg"));
    ASSERT_TRUE(copied.has_value()) << "the copy did not end within 5 s";
    EXPECT_FALSE(*copied);
    EXPECT_EQ(dir.read("out/pic1.jpg"), "old");
    EXPECT_EQ(test::Names(dir.file("out")), QStringList{"pic1.jpg"});
}

TEST(RemoveFolderContent, NeverRemovesAnythingOutsideTheDataFolder) {
    const QString id = "0123456789abcdef0123456789abcdef";
    // Stands for a user's folder elsewhere. It outlives the blocks below, so each of them checks
    // the same two files again.
    QTemporaryDir outside;
    const QString note = outside.path() + "/" + id;
    QDir().mkpath(note);
    ASSERT_TRUE(test::WriteRaw(note + "/start.kvl", "text"));
    ASSERT_TRUE(test::WriteRaw(note + "/pic1.jpg", "jpeg"));
    const QStringList outsideFiles{"pic1.jpg", "start.kvl"};

    {
        SCOPED_TRACE("a note folder that is a link loses only the link");
        test::TempProgramDir dir;
        QDir().mkpath(dir.file("base"));
        ASSERT_TRUE(QFile::link(note, dir.file("base/" + id)));
        // With the trailing slash the system would resolve the link and act on the folder behind
        // it, so the removal has to look at the entry without the slash.
        RemoveFolderContent(dir.file("base/" + id + "/"));
        EXPECT_FALSE(QFileInfo(dir.file("base/" + id)).isSymLink());
        EXPECT_FALSE(QFileInfo::exists(dir.file("base/" + id)));
        EXPECT_EQ(test::Names(note), outsideFiles);
    }
    {
        SCOPED_TRACE("base/ itself a link: the note folder lies outside and stays");
        test::TempProgramDir dir;
        ASSERT_TRUE(QFile::link(outside.path(), dir.file("base")));
        // Here the link is higher up in the path: the last part is a real folder, so checking that
        // part alone would not be enough.
        RemoveFolderContent(dir.file("base/" + id + "/"));
        EXPECT_EQ(test::Names(note), outsideFiles);
        EXPECT_TRUE(QFileInfo(dir.file("base")).isSymLink());
    }
    {
        SCOPED_TRACE("a note folder inside goes with its content");
        test::TempProgramDir dir;
        dir.write("base/" + id + "/start.kvl", "text");
        dir.write("base/" + id + "/sub/pic1.jpg", "jpeg");
        RemoveFolderContent(dir.file("base/" + id + "/"));
        // Despite its name the function removes the folder itself as well, together with its
        // subfolders; base/ stays.
        EXPECT_FALSE(QFileInfo::exists(dir.file("base/" + id)));
        EXPECT_EQ(test::Names(dir.file("base")), QStringList{});
    }
}

// The id and underscore take 33 of the 200 bytes, which leaves 167 for the caption. Emoji take 4
// bytes each, so 41 of them fit: 33 + 164 = 197. With the "a" in front it is 198.
TEST(ArchiveFolderName, LongCaptionFitsTwoHundredBytesOnACharacterBoundary) {
    const QString id = "0123456789abcdef0123456789abcdef";
    const QString emoji = QString::fromUtf8("😀");
    const QString cases[] = {
        QString(300, QChar(0x0416)),  // 300 Cyrillic letters: 600 bytes
        emoji.repeated(150),
        "a" + emoji.repeated(150),  // the pairs start at an odd position
        QString::fromUtf8("Ж") + emoji.repeated(100) + QString(100, QChar(0x0436)),
    };
    test::TempProgramDir dir;
    dir.write("base/" + id + "/start.kvl", "text");
    dir.write("base/" + id + "/pic1.jpg", "jpeg");
    for (const QString& caption : cases) {
        SCOPED_TRACE(caption.toStdString());
        const QString name = ArchiveFolderName(id, caption);
        ASSERT_TRUE(name.startsWith(id + "_")) << name.toStdString();
        const QByteArray bytes = name.toUtf8();
        EXPECT_LE(bytes.size(), 200);
        // A character takes at most 4 bytes in UTF-8, so a name of 196 bytes or less would still
        // have had room for one more.
        EXPECT_GT(bytes.size(), 200 - 4);  // shortened no more than one character needs
        // No half of a surrogate pair: the name survives a trip through UTF-8
        // and is the start of the caption.
        EXPECT_EQ(QString::fromUtf8(bytes), name);
        // Skips the id and the underscore. The captions hold no character that gets replaced, so
        // the rest must be an unchanged beginning of the caption.
        EXPECT_TRUE(caption.startsWith(name.mid(id.size() + 1)));

        const QString folder = ArchiveFolder(id, caption);
        ASSERT_EQ(folder, dir.file("deleted/" + name + "/"));
        // A real copy into the folder shows that the file system accepts a name of this length.
        const CopyResult copied = CopyFolder(dir.file("base/" + id), folder, true, true);
        EXPECT_TRUE(copied.ok) << copied.failedEntry.toStdString();
        EXPECT_EQ(test::Names(folder), (QStringList{"pic1.jpg", "start.kvl"}));
        EXPECT_EQ(dir.read("deleted/" + name + "/start.kvl"), "text");
    }
}

// An empty result means that there is no archive to copy into. The check covers both levels,
// deleted/ and the note's own folder in it, as a link at either would send the copy elsewhere.
TEST(ArchiveFolder, NoneWhenTheArchiveIsALinkToOutside) {
    const QString id = "0123456789abcdef0123456789abcdef";
    QTemporaryDir outside;
    {
        SCOPED_TRACE("deleted/ a link");
        test::TempProgramDir dir;
        ASSERT_TRUE(QFile::link(outside.path(), dir.file("deleted")));
        EXPECT_EQ(ArchiveFolder(id, "Note"), "");
    }
    {
        SCOPED_TRACE("deleted/<name> a link");
        test::TempProgramDir dir;
        QDir().mkpath(dir.file("deleted"));
        ASSERT_TRUE(QFile::link(outside.path(), dir.file("deleted/" + id + "_Note")));
        EXPECT_EQ(ArchiveFolder(id, "Note"), "");
    }
    // Asking for the path must not have created anything through the links either.
    EXPECT_EQ(test::Names(outside.path()), QStringList{});
}

// A catalogue of two notes with its three files test.tre, test.ids and test.ims. The folder names
// n1 and n2 are not NoteIds, so they are backed up like ordinary folders.
class BackupTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("base/n1/start.kvl", "one");
        dir.write("base/n1/setup.kvl", "unlock\r\n");
        dir.write("base/n2/start.kvl", "two");
        dir.write("test.tre", "A\r\nB\r\n");
        dir.write("test.ids", "n1\r\nn2\r\n");
        dir.write("test.ims", "0\r\n0\r\n");
    }
    // The path is fixed to the folder for day: 14 March 2016 written as day, month and two-digit
    // year gives 140316.
    QString backup(const QString& rel = QString()) const { return dir.file("backups/140316/" + rel); }
    test::TempProgramDir dir;
    const QDate day{2016, 3, 14};
};

TEST_F(BackupTest, TwoBackupsOnOneDayShareTheFolder) {
    EXPECT_EQ(BackupFolderName(day), "140316");
    ASSERT_TRUE(MakeBackupCopy(day).ok);
    // The note folders lie directly in the backup folder, beside the catalogue files, with no
    // base/ level between.
    EXPECT_EQ(Listing(backup()), (QStringList{"n1/", "n1/setup.kvl", "n1/start.kvl", "n2/", "n2/start.kvl", "test.ids",
                                              "test.ims", "test.tre"}));
    // Two lines of one letter plus CR LF make 6 bytes, so the line ends were copied unchanged.
    EXPECT_EQ(QFile(backup("test.tre")).size(), 6);

    // The second backup is laid over the first: n1 is replaced by its newer text, while n2, now
    // gone from base/, keeps the copy made earlier that day.
    QDir(dir.file("base/n2")).removeRecursively();
    dir.write("base/n1/start.kvl", "one, changed");
    ASSERT_TRUE(MakeBackupCopy(day).ok);
    EXPECT_EQ(dir.read("backups/140316/n2/start.kvl"), "two");
    EXPECT_EQ(dir.read("backups/140316/n1/start.kvl"), "one, changed");
}

// n0-empty sorts before the notes, so a copy that took an empty folder for an error and stopped
// would not reach n2.
TEST_F(BackupTest, EmptyFolderInBaseIsCopied) {
    QDir().mkpath(dir.file("base/n0-empty"));
    const CopyResult r = MakeBackupCopy(day);
    EXPECT_TRUE(r.ok) << r.failedEntry.toStdString();
    EXPECT_TRUE(QFileInfo(backup("n0-empty")).isDir());
    EXPECT_EQ(dir.read("backups/140316/n2/start.kvl"), "two");
}

TEST_F(BackupTest, UnreadableFileIsNamedAndCatalogueFilesStillCopied) {
    // The link's target does not exist, so opening it fails for root too.
    ASSERT_TRUE(QFile::link(dir.file("gone"), dir.file("base/n1/pic1.jpg")));
    const CopyResult r = MakeBackupCopy(day);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failedEntry, dir.file("base/n1/pic1.jpg"));
    for (const char* f : {"test.tre", "test.ids", "test.ims"}) EXPECT_TRUE(QFileInfo::exists(backup(f))) << f;
}

// The catalogue files are copied in the order test.tre, test.ids, test.ims, after the notes. The
// missing second one therefore leaves the notes and test.tre in place and test.ims uncopied.
TEST_F(BackupTest, MissingCatalogueFileEndsTheBackup) {
    QFile::remove(dir.file("test.ids"));
    const CopyResult r = MakeBackupCopy(day);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failedEntry, dir.file("test.ids"));
    EXPECT_TRUE(QFileInfo::exists(backup("test.tre")));
    EXPECT_FALSE(QFileInfo::exists(backup("test.ims")));
    EXPECT_EQ(dir.read("backups/140316/n1/start.kvl"), "one");
}

// Versions an earlier build kept inside a note folder never go into a
// backup; ours live beside base/, which is all a backup copies.
TEST_F(BackupTest, NoVersionGoesIntoABackup) {
    const QString id = "20000000000000000000000000000001";
    dir.write("base/" + id + "/start.kvl", "text");
    dir.write("base/" + id + "/history/20260301-100000.kvl", "old place");
    dir.write("history/" + id + "/20260302-100000.kvl", "new place");
    // A folder not named by a NoteId is no note's: copied as it is.
    dir.write("base/n1/history/x", "not a note's");
    const CopyResult r = MakeBackupCopy(day);
    EXPECT_TRUE(r.ok) << r.failedEntry.toStdString();
    // The whole history folder is left out, not just its files; an empty one would show up here as
    // "history/".
    EXPECT_EQ(Listing(backup(id)), QStringList{"start.kvl"});
    EXPECT_EQ(dir.read("backups/140316/n1/history/x"), "not a note's");
    EXPECT_EQ(Listing(backup()).filter("history").size(), 2);  // n1's folder and its file
    // The versions themselves stay where they were.
    EXPECT_EQ(dir.read("base/" + id + "/history/20260301-100000.kvl"), "old place");
}

}  // namespace
}  // namespace korvel
