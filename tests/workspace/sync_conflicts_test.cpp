// Conflict copies a sync tool left beside our files become visible: a note
// file's copy a conflict note right after its note, a catalogue copy's
// nodes merged in; the copies then move into deleted/, taken once.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTextDocument>

#include "app/recording_dialogs.h"
#include "catalogue/catalogue_model.h"
#include "catalogue/catalogue_store.h"
#include "notes/note_conflict.h"
#include "notes/note_files.h"
#include "notes/note_protection.h"
#include "platform/code_page.h"
#include "platform/line_file.h"
#include "protection/note_cipher.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"
#include "support/file_state.h"
#include "support/temp_program_dir.h"
#include "workspace/workspace.h"

namespace korvel {
namespace {

QString Id(int i) { return QStringLiteral("%1").arg(i, 32, 10, QLatin1Char('0')); }
QByteArray SettingsOf(const QString& id) {
    return "unlock\r\n" + id.toLatin1() + "\r\n8\r\n0\r\n0\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n";
}

// Дом, Работа, Архив: three notes.
class SyncConflictsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("test.tre", CodePage::ansi().encode(QString::fromUtf8("Дом\r\nРабота\r\nАрхив\r\n")));
        dir.write("test.ids", (Id(0) + "\r\n" + Id(1) + "\r\n" + Id(2) + "\r\n").toLatin1());
        dir.write("test.ims", "1\r\n2\r\n3\r\n");
        for (int i = 0; i < 3; ++i) {
            dir.write("base/" + Id(i) + "/start.kvl", "ours " + QByteArray::number(i));
            dir.write("base/" + Id(i) + "/setup.kvl", SettingsOf(Id(i)));
        }
        store = std::make_unique<SettingsStore>(dir.file("settings.json"));
        settings::WriteFirstRunDefaults(*store, "/opt/korvel/korvel", dir.file("autostart"));
        workspace = std::make_unique<Workspace>(*store, nullptr);
        document.documentLayout();
        workspace->AttachDocument(document);
        workspace->catalogue().Load();
    }
    QStringList Captions() const {
        QStringList out;
        workspace->tree().forEach([&](const CatalogueNode& n) { out << n.caption; });
        return out;
    }
    QStringList Deleted() const {
        QStringList out;
        QDir deleted(dir.file("deleted/sync-conflicts"));
        for (const QString& folder : deleted.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QString& name : QDir(deleted.filePath(folder)).entryList(QDir::Files)) out << folder + "/" + name;
        return out;
    }

    test::TempProgramDir dir;
    test::RecordingDialogs dialogs;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<Workspace> workspace;
    QTextDocument document;
};

// Each tool's copy of each kind of note file: a conflict note after the
// note holds it under the file's own name, the note keeps ours, the copy
// moves into deleted/ and is not taken twice.
TEST_F(SyncConflictsTest, ANoteFilesCopyBecomesAConflictNoteAfterItsNote) {
    struct Case {
        const char* copy;
        const char* original;
    };
    const Case cases[] = {
        {"start.sync-conflict-20261216-093012-ABCDEF7.kvl", "start.kvl"},
        {"remind (conflicted copy 2026-12-16 093012).kvl", "remind.kvl"},
        {"pic1 (Anna's conflicted copy 2026-12-16).jpg", "pic1.jpg"},
        {"start_conflict-20261216-093012.kvl", "start.kvl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.copy);
        SetUp();
        dialogs.shown.clear();
        QSignalSpy notices(workspace.get(), &Workspace::catalogueNotice);
        dir.write("base/" + Id(1) + "/" + c.copy, "their version");

        workspace->KeepSyncConflicts();

        ASSERT_EQ(workspace->tree().count(), 4);
        const CatalogueNode* copy = workspace->tree().nodeAt(2);
        EXPECT_TRUE(copy->caption.startsWith(QString::fromUtf8("Работа (конфликт "))) << copy->caption.toStdString();
        EXPECT_EQ(dir.read("base/" + copy->noteId + "/" + c.original), "their version");
        EXPECT_EQ(ReadLineFile(dir.file("base/" + copy->noteId + "/setup.kvl")).lines.value(1), copy->noteId);
        EXPECT_EQ(dir.read("base/" + Id(1) + "/start.kvl"), "ours 1");
        EXPECT_FALSE(QFile::exists(dir.file("base/" + Id(1) + "/" + c.copy)));
        EXPECT_EQ(Deleted(), QStringList{Id(1) + "/" + c.copy});
        ASSERT_EQ(notices.size(), 1);
        EXPECT_TRUE(notices[0][0].toString().contains(copy->caption));
        QCoreApplication::processEvents();
        EXPECT_EQ(dialogs.shown.size(), 1);
        // The tree naming it is on disk before the copy left.
        CatalogueTree back;
        BuildCatalogue(back, ReadCatalogueSnapshot(CatalogueFiles::In(dir.path())));
        EXPECT_EQ(back.nodeAt(2)->noteId, copy->noteId);

        workspace->KeepSyncConflicts();
        EXPECT_EQ(workspace->tree().count(), 4);
        EXPECT_EQ(notices.size(), 1);
        QDir(dir.file("deleted")).removeRecursively();
    }
}

// The copies one sync made of one note's files are one conflict note; a
// name that only looks like a copy is left alone.
TEST_F(SyncConflictsTest, CopiesOfOneSyncMakeOneConflictNote) {
    dir.write("base/" + Id(0) + "/start.sync-conflict-20261216-093012-ABCDEF7.kvl", "their text");
    dir.write("base/" + Id(0) + "/setup.sync-conflict-20261216-093012-ABCDEF7.kvl", SettingsOf(Id(0)).replace("\r\n8\r\n", "\r\n14\r\n"));
    dir.write("base/" + Id(0) + "/start (conflicted copy).kvl", "a file of the user's");
    workspace->KeepSyncConflicts();
    ASSERT_EQ(workspace->tree().count(), 4);
    const QString copyId = workspace->tree().nodeAt(1)->noteId;
    EXPECT_EQ(dir.read("base/" + copyId + "/start.kvl"), "their text");
    EXPECT_EQ(ReadLineFile(dir.file("base/" + copyId + "/setup.kvl")).lines.value(2), "14");
    EXPECT_TRUE(QFile::exists(dir.file("base/" + Id(0) + "/start (conflicted copy).kvl")));
    EXPECT_EQ(Deleted().size(), 2);
}

// A sealed note's copy, found with no password at hand, stays sealed and
// opens with the note's password under its own NoteId.
TEST_F(SyncConflictsTest, ASealedNotesCopyStaysSealedAndOpensWithItsPassword) {
    NoteCipher& cipher = workspace->cipher();
    const LineList setup = ReadLineFile(dir.file("base/" + Id(2) + "/setup.kvl"));
    ProtectNoteFolder(Id(2), {setup.lines, setup.encoding}, "pw", cipher);
    dir.write("base/" + Id(2) + "/start.sync-conflict-20261216-093012-ABCDEF7.kvl",
              EncodeLines({cipher.EncryptText("their secret", "pw")}));
    workspace->KeepSyncConflicts();
    ASSERT_EQ(workspace->tree().count(), 4);
    const QString copyId = workspace->tree().nodeAt(3)->noteId;
    const QStringList copySetup = ReadLineFile(dir.file("base/" + copyId + "/setup.kvl")).lines;
    EXPECT_EQ(copySetup.value(0), "lock");
    EXPECT_TRUE(NoteVerifierOpens(copyId, copySetup, "pw"));
    EXPECT_FALSE(NoteVerifierOpens(copyId, copySetup, "wrong"));
    EXPECT_EQ(OpenSealedNoteText(copyId, "pw", cipher), "their secret");
    EXPECT_FALSE(dir.read("base/" + copyId + "/start.kvl").contains("secret"));
}

// A conflict copy of the catalogue with its test.ids is a union: its nodes
// whose notes are here are added where they stood, nothing of ours moves
// or goes; a lone test.tre copy cannot pair captions with notes and is set
// aside.
TEST_F(SyncConflictsTest, ACatalogueCopyAddsItsNodesAndRemovesNothing) {
    dir.write("base/" + Id(5) + "/setup.kvl", SettingsOf(Id(5)));
    const QString marker = ".sync-conflict-20261216-093012-ABCDEF7";
    // Theirs: Дом renamed, Работа with a child (a note that is here), Архив
    // gone, and a node whose note never arrived.
    dir.write("test" + marker + ".tre", CodePage::ansi().encode(QString::fromUtf8("Дом там\r\nРабота\r\n\tНовая\r\nПотерянная\r\n")));
    dir.write("test" + marker + ".ids", (Id(0) + "\r\n" + Id(1) + "\r\n" + Id(5) + "\r\n" + Id(9) + "\r\n").toLatin1());
    dir.write("test" + marker + ".ims", "1\r\n2\r\n4\r\n5\r\n");
    dir.write("test (conflicted copy 2026-12-16 101010).tre", "Alone\r\n");

    workspace->KeepSyncConflicts();

    EXPECT_EQ(Captions(), (QStringList{QString::fromUtf8("Дом"), QString::fromUtf8("Работа"), QString::fromUtf8("Новая"),
                                       QString::fromUtf8("Архив")}));
    EXPECT_EQ(workspace->tree().nodeAt(2)->parent, workspace->tree().nodeAt(1));
    EXPECT_EQ(workspace->tree().nodeAt(2)->noteId, Id(5));
    CatalogueTree back;
    BuildCatalogue(back, ReadCatalogueSnapshot(CatalogueFiles::In(dir.path())));
    EXPECT_EQ(back.count(), 4);
    EXPECT_EQ(Deleted().size(), 4);
    EXPECT_TRUE(QDir(dir.path()).entryList({"test*conflict*"}).isEmpty());
}

// Only test.tre and its sidecar conflicted (both machines renamed, neither
// added): the copy pairs with the companions on disk when its sidecar says
// they are the ones it was saved with, and is set aside otherwise.
TEST_F(SyncConflictsTest, ALoneTreeCopyPairsWithTheCompanionsItsSidecarNames) {
    for (const bool matching : {true, false}) {
        SCOPED_TRACE(matching ? "sidecar names these companions" : "sidecar names others");
        SetUp();
        const QByteArray tre = CodePage::ansi().encode(QString::fromUtf8("Дом\r\nРабота там\r\nАрхив\r\n"));
        const QByteArray ids = matching ? dir.read("test.ids") : QByteArray("x\r\ny\r\nz\r\n");
        const QString marker = " (conflicted copy 2026-12-16 101010)";
        dir.write("test" + marker + ".tre", tre);
        dir.write("test" + marker + ".sum", CatalogueSumText(tre, ids, dir.read("test.ims"), 3));
        workspace->KeepSyncConflicts();
        const QString notice = dialogs.shown.isEmpty() ? QString() : dialogs.shown.last();
        // Their rename of a node we have is reported, ours kept.
        EXPECT_EQ(workspace->tree().nodeAt(1)->caption, QString::fromUtf8("Работа"));
        QCoreApplication::processEvents();
        ASSERT_FALSE(dialogs.shown.isEmpty());
        EXPECT_EQ(dialogs.shown.last().contains(QString::fromUtf8("расхождений в названиях: 1, в значках: 0")), matching)
            << dialogs.shown.last().toStdString();
        EXPECT_EQ(Deleted().size(), 2);
        dialogs.shown.clear();
        QDir(dir.file("deleted")).removeRecursively();
    }
}

// A copy whose captions are ours and only its icons differ: no caption is
// counted as differing, the icons are counted as icons; ours stay.
TEST_F(SyncConflictsTest, ACopyWithOtherIconsOnlyCountsNoCaptionsAsDiffering) {
    const QString marker = ".sync-conflict-20261216-093012-ABCDEF7";
    dir.write("test" + marker + ".tre", dir.read("test.tre"));
    dir.write("test" + marker + ".ids", dir.read("test.ids"));
    dir.write("test" + marker + ".ims", "4\r\n2\r\n9\r\n");
    workspace->KeepSyncConflicts();
    QCoreApplication::processEvents();
    ASSERT_FALSE(dialogs.shown.isEmpty());
    EXPECT_TRUE(dialogs.shown.last().contains(QString::fromUtf8("добавлено узлов: 0, расхождений в названиях: 0, в значках: 2")))
        << dialogs.shown.last().toStdString();
    EXPECT_EQ(workspace->tree().nodeAt(0)->icon, 1);
    EXPECT_EQ(workspace->tree().nodeAt(2)->icon, 3);
}

// Two machines saved the catalogue at the same moment and the sync tool
// settled the race file by file: on disk test.tre, .ids, .ims of one save
// with test.sum of the other (or test.tre of one with the rest of the
// other), the other versions as its conflict copies. Nothing more will
// arrive: the two whole sets are rebuilt from both and united, and the
// result is written as one set.
TEST_F(SyncConflictsTest, ARaceTheSyncToolSettledFileByFileIsUnitedFromItsCopies) {
    for (const bool treOnly : {false, true}) {
        SCOPED_TRACE(treOnly ? "test.tre of one save, the rest of the other" : "the sidecar of the other save");
        dialogs.shown.clear();
        test::TempProgramDir a, b, folder;
        for (int i = 0; i < 5; ++i) folder.write("base/" + Id(i) + "/setup.kvl", SettingsOf(Id(i)));
        CatalogueTree first, second;
        for (int i : {0, 1, 2}) first.append(first.root(), QStringLiteral("A%1").arg(i), 0, Id(i));
        for (int i : {0, 1, 3, 4}) second.append(second.root(), QStringLiteral("B%1").arg(i), 0, Id(i));
        SaveCatalogue(first, CatalogueFiles::In(a.path()));
        SaveCatalogue(second, CatalogueFiles::In(b.path()));
        const QDateTime older = QDateTime::currentDateTime().addSecs(-60), newer = older.addSecs(30);
        const QString marker = ".sync-conflict-20261216-093012-ABCDEF7";
        for (const char* name : {"tre", "ids", "ims", "sum"}) {
            // Disk: every file of the first save but the sidecar (or test.tre).
            const bool firstOnDisk = treOnly ? QByteArray(name) == "tre" : QByteArray(name) != "sum";
            const test::TempProgramDir& onDisk = firstOnDisk ? a : b;
            const test::TempProgramDir& copy = firstOnDisk ? b : a;
            folder.write(QString("test.") + name, onDisk.read(QString("test.") + name));
            folder.write("test" + marker + "." + name, copy.read(QString("test.") + name));
            ASSERT_TRUE(test::SetOwnMTime(folder.file(QString("test.") + name), QByteArray(name) == "sum" ? newer : older));
        }
        workspace = std::make_unique<Workspace>(*store, nullptr);
        QTextDocument doc;
        workspace->AttachDocument(doc);
        workspace->catalogue().Load();
        workspace->KeepSyncConflicts();

        QStringList ids;
        workspace->tree().forEach([&](const CatalogueNode& n) { ids << n.noteId.right(1); });
        ids.sort();
        EXPECT_EQ(ids, (QStringList{"0", "1", "2", "3", "4"}));
        EXPECT_FALSE(workspace->catalogue().awaitingWholeSet());
        const CatalogueSnapshot disk = ReadCatalogueSnapshot(CatalogueFiles::In(folder.path()));
        EXPECT_TRUE(CheckCatalogueSet(disk).outOfStep.isEmpty());
        CatalogueTree back;
        EXPECT_TRUE(BuildCatalogue(back, disk).complete());
        EXPECT_EQ(back.count(), 5);
        EXPECT_TRUE(QDir(folder.path()).entryList({"test*conflict*"}).isEmpty());
        // The race was settled by the copies: no error at start, no copies
        // of the mixed files left to sync.
        for (const QString& shown : dialogs.shown) EXPECT_FALSE(shown.startsWith("error: ")) << shown.toStdString();
        EXPECT_TRUE(QDir(folder.path()).entryList({"*.damaged-*"}).isEmpty());
        workspace.reset();
    }
}

}  // namespace
}  // namespace korvel
