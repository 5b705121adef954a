// The catalogue on a folder a sync tool keeps in step: part of another
// copy's save arriving before the rest, a tree that drops many nodes at once
// or names notes while base/ is empty — nothing of ours is lost, nothing is
// written over files still arriving.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTextDocument>

#include "app/recording_dialogs.h"
#include "catalogue/catalogue_model.h"
#include "catalogue/catalogue_store.h"
#include "platform/app_dir.h"
#include "platform/clock.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"
#include "support/file_state.h"
#include "support/temp_program_dir.h"
#include "workspace/workspace.h"

namespace korvel {
namespace {

class FixedClock : public Clock {
public:
    QDateTime now = QDateTime::currentDateTime();
    QDateTime Now() const override { return now; }
};

QString Id(int i) { return QStringLiteral("%1").arg(i, 32, 10, QLatin1Char('0')); }

class SyncedCatalogueTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetProgramClock(&clock);
        store = std::make_unique<SettingsStore>(dir.file("settings.json"));
        settings::WriteFirstRunDefaults(*store, "/opt/korvel/korvel", dir.file("autostart"));
    }
    void TearDown() override { SetProgramClock(nullptr); }
    // A catalogue of n top-level notes "Note <i>", saved as this program does.
    CatalogueTree Tree(int n) {
        CatalogueTree tree;
        for (int i = 0; i < n; ++i) tree.append(tree.root(), QStringLiteral("Note %1").arg(i), 0, Id(i));
        return tree;
    }
    void Start(int n) { Start(n, dir); }
    void Start(int n, const test::TempProgramDir& folder) {
        SetAppDir(folder.path());
        for (int i = 0; i < n; ++i) folder.write("base/" + Id(i) + "/setup.kvl", "unlock\r\n");
        SaveCatalogue(Tree(n), CatalogueFiles::In(folder.path()));
        workspace = std::make_unique<Workspace>(*store, nullptr);
        document.documentLayout();
        workspace->AttachDocument(document);
        workspace->catalogue().Load();
    }
    // Another copy's save of tree, in a scratch folder, whose files then
    // arrive here one by one with the times they were saved at.
    void SaveElsewhere(const CatalogueTree& tree) { SaveElsewhere(tree, dir); }
    // It had read the files as they are now (its sidecar names them).
    void SaveElsewhere(const CatalogueTree& tree, const test::TempProgramDir& folder) {
        const QByteArray seen = CatalogueSetHash(ReadCatalogueSnapshot(CatalogueFiles::In(folder.path())));
        elsewhere = std::make_unique<test::TempProgramDir>();
        SaveCatalogue(tree, CatalogueFiles::In(elsewhere->path()), seen);
        SetAppDir(folder.path());
    }
    void Arrive(const char* name, int secondsLater = 30) { Arrive(name, dir, secondsLater); }
    void Arrive(const char* name, const test::TempProgramDir& folder, int secondsLater = 30) {
        folder.write(name, elsewhere->read(name));
        ASSERT_TRUE(test::SetOwnMTime(folder.file(name), QDateTime::currentDateTime().addSecs(secondsLater)));
    }
    QStringList Captions() const {
        QStringList out;
        workspace->tree().forEach([&](const CatalogueNode& n) { out << n.caption; });
        return out;
    }

    FixedClock clock;
    test::TempProgramDir dir;
    test::RecordingDialogs dialogs;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<test::TempProgramDir> elsewhere;
    QTextDocument document;
};

// The sidecar and test.ids of another copy's save arrive before its
// test.tre: nothing is merged (a caption would go with another's NoteId),
// our deferred save waits and writes nothing, nobody is asked; once
// test.tre arrives the next tick merges.
TEST_F(SyncedCatalogueTest, PartOfAnotherCopysSaveIsWaitedForAndNothingWrittenOverIt) {
    Start(3);
    CatalogueTree theirs = Tree(3);
    theirs.nodeAt(1)->noteId = Id(7);  // replaced by a new note
    theirs.nodeAt(1)->caption = "Theirs";
    SaveElsewhere(theirs);
    Arrive("test.sum");
    Arrive("test.ids");
    workspace->model().appendNode(workspace->tree().root(), "Ours", 0, Id(8));
    workspace->timers().saveTree.start();

    workspace->CatalogueWatch();
    EXPECT_TRUE(workspace->catalogue().awaitingWholeSet());
    EXPECT_EQ(Captions(), (QStringList{"Note 0", "Note 1", "Note 2", "Ours"}));
    const QByteArray idsBefore = dir.read("test.ids");
    workspace->SaveCatalogueNow();
    EXPECT_EQ(dir.read("test.ids"), idsBefore);
    EXPECT_TRUE(workspace->timers().saveTree.isActive());
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();

    Arrive("test.tre");
    Arrive("test.ims");
    workspace->CatalogueWatch();
    EXPECT_FALSE(workspace->catalogue().awaitingWholeSet());
    EXPECT_EQ(Captions(), (QStringList{"Note 0", "Theirs", "Note 2", "Ours"}));
    workspace->SaveCatalogueNow();
    CatalogueTree back;
    BuildCatalogue(back, ReadCatalogueSnapshot(CatalogueFiles::In(dir.path())));
    EXPECT_EQ(back.nodeAt(1)->noteId, Id(7));
    EXPECT_EQ(back.nodeAt(3)->noteId, Id(8));
}

// Files all newer than the sidecar may have been saved by a program that
// writes none: after a minute of waiting they are taken as they are.
TEST_F(SyncedCatalogueTest, FilesSavedWithoutASidecarAreTakenAfterAMinute) {
    Start(3);
    CatalogueTree theirs = Tree(3);
    theirs.nodeAt(2)->caption = "Renamed there";
    SaveElsewhere(theirs);
    Arrive("test.tre");
    workspace->CatalogueWatch();
    EXPECT_TRUE(workspace->catalogue().awaitingWholeSet());
    clock.now = clock.now.addSecs(30);
    workspace->CatalogueWatch();
    EXPECT_EQ(workspace->tree().nodeAt(2)->caption, "Note 2");
    clock.now = clock.now.addSecs(40);
    workspace->CatalogueWatch();
    EXPECT_FALSE(workspace->catalogue().awaitingWholeSet());
    EXPECT_EQ(workspace->tree().nodeAt(2)->caption, "Renamed there");
}

// Two copies save at the same moment: each checked the files before the
// other's rename landed, so the second rename wins and its copy never saw
// the first. The first copy's nodes are still kept: the merge starts from
// the set both had seen, which the winner's sidecar names.
TEST_F(SyncedCatalogueTest, SavesAtTheSameMomentLoseNeitherCopysNodes) {
    Start(3);
    Workspace other(*store, nullptr);
    QTextDocument otherDocument;
    other.AttachDocument(otherDocument);
    other.catalogue().Load();

    workspace->model().appendNode(workspace->tree().root(), "From A", 0, Id(10));
    workspace->SaveCatalogueNow();
    other.model().appendNode(other.tree().root(), "From B", 0, Id(11));
    other.catalogue().Save(CatalogueKeeper::SaveMode::Deferred);  // its look at the files came first

    workspace->CatalogueWatch();
    EXPECT_EQ(Captions(), (QStringList{"Note 0", "Note 1", "Note 2", "From A", "From B"}));
    workspace->SaveCatalogueNow();
    other.CatalogueWatch();
    QStringList theirs;
    other.tree().forEach([&](const CatalogueNode& n) { theirs << n.caption; });
    EXPECT_EQ(theirs, Captions());
    CatalogueTree back;
    BuildCatalogue(back, ReadCatalogueSnapshot(CatalogueFiles::In(dir.path())));
    EXPECT_EQ(back.count(), 5);
}

// The exit's write and another copy's save at the same moment, the other
// copy's rename landing last without our node: the exit looks again, merges
// and writes once more, so nothing of either is lost.
TEST_F(SyncedCatalogueTest, TheExitMergesASaveThatLandedRightAfterIt) {
    Start(3);
    const QByteArray seenByBoth = CatalogueSetHash(ReadCatalogueSnapshot(CatalogueFiles::In(dir.path())));
    workspace->model().appendNode(workspace->tree().root(), "Ours at exit", 0, Id(12));
    CatalogueTree theirs = Tree(3);
    theirs.append(theirs.root(), "Theirs at exit", 0, Id(13));
    bool landed = false;
    workspace->SetAfterExitSaveForTests([&] {
        if (std::exchange(landed, true)) return;
        // Saved from the set both had seen, not knowing ours.
        elsewhere = std::make_unique<test::TempProgramDir>();
        SaveCatalogue(theirs, CatalogueFiles::In(elsewhere->path()), seenByBoth);
        SetAppDir(dir.path());
        for (const char* name : {"test.tre", "test.ids", "test.ims", "test.sum"}) Arrive(name, 0);
    });
    ASSERT_TRUE(workspace->WriteAllForExit());
    CatalogueTree back;
    BuildCatalogue(back, ReadCatalogueSnapshot(CatalogueFiles::In(dir.path())));
    QStringList ids;
    back.forEach([&](const CatalogueNode& n) { ids << n.noteId; });
    EXPECT_TRUE(ids.contains(Id(12)) && ids.contains(Id(13))) << ids.join(',').toStdString();
}

// Another copy's save lands over ours, made from the set before ours, and
// the other copy goes on saving while we are paused. Its line of saves
// passes through the set both had: our new node and our rename stay, its
// nodes come in. When we were paused through more saves of it than its
// sidecar names, nothing of its line is known here: nothing it lacks counts
// as removed, ours wins where they differ, and the user is told.
TEST_F(SyncedCatalogueTest, ASaveFromASetWeNeverSawRemovesNothingOfOurs) {
    for (const int saves : {2, int(catalogue::kLineageLength) + 1}) {
        SCOPED_TRACE(saves);
        test::TempProgramDir folder;
        Start(3, folder);
        Workspace other(*store, nullptr);
        QTextDocument otherDocument;
        other.AttachDocument(otherDocument);
        other.catalogue().Load();
        QSignalSpy notices(workspace.get(), &Workspace::catalogueNotice);

        workspace->model().appendNode(workspace->tree().root(), "AN0002Q", 0, Id(20));
        workspace->tree().nodeAt(1)->caption = "SNC01Q";
        workspace->SaveCatalogueNow();
        // B's first save was held past ours and lands over it; B saves again.
        for (int i = 0; i < saves; ++i) {
            other.model().appendNode(other.tree().root(), QStringLiteral("From B %1").arg(i), 0, Id(21 + i));
            other.catalogue().Save(CatalogueKeeper::SaveMode::Deferred);
        }

        workspace->CatalogueWatch();
        QStringList expected{"Note 0", "SNC01Q", "Note 2", "AN0002Q"};
        for (int i = 0; i < saves; ++i) expected << QStringLiteral("From B %1").arg(i);
        EXPECT_EQ(Captions(), expected);
        const bool unknown = saves > catalogue::kLineageLength;
        ASSERT_FALSE(notices.isEmpty());
        EXPECT_EQ(notices.last()[0].toString().contains(QString::fromUtf8("ни один узел не убран")), unknown)
            << notices.last()[0].toString().toStdString();
        workspace->SaveCatalogueNow();
        CatalogueTree back;
        BuildCatalogue(back, ReadCatalogueSnapshot(CatalogueFiles::In(folder.path())));
        EXPECT_EQ(back.count(), 4 + saves);
        EXPECT_EQ(back.nodeAt(1)->caption, "SNC01Q");
        workspace.reset();
    }
}

// The other copy saves twice between two looks of ours (a removal's write,
// then its deferred save): its last save starts from one we never saw, but
// its sidecar names the line of saves before it, which passes through a set
// we had. That set is the base: its removal is applied, nothing of ours goes.
TEST_F(SyncedCatalogueTest, TwoSavesOfTheOtherCopyBetweenOurLooksAreMergedFromTheSetBothHad) {
    Start(4);
    Workspace other(*store, nullptr);
    QTextDocument otherDocument;
    other.AttachDocument(otherDocument);
    other.catalogue().Load();

    workspace->model().appendNode(workspace->tree().root(), "Ours, unsaved", 0, Id(20));
    other.model().removeNode(other.tree().nodeAt(1));
    other.catalogue().Save(CatalogueKeeper::SaveMode::Deferred);
    other.model().appendNode(other.tree().root(), "From B", 0, Id(21));
    other.catalogue().Save(CatalogueKeeper::SaveMode::Deferred);

    workspace->CatalogueWatch();
    EXPECT_EQ(Captions(), (QStringList{"Note 0", "Note 2", "Note 3", "Ours, unsaved", "From B"}));
    // Its sidecar named its start and the set before it.
    const QList<QByteArray> lineage = SavedLineage(ReadCatalogueSnapshot(CatalogueFiles::In(dir.path())));
    EXPECT_EQ(lineage.size(), 2);
}

// A program that writes no sidecar (an older copy) saves the three files
// after our save, its clock behind, level with or ahead of ours: the set
// agrees with itself, so it is merged at the next tick. Its new node comes
// in, our node it never saw stays (its folder is there), a node it deleted
// with its folder goes; our deferred save and the exit write without asking.
TEST_F(SyncedCatalogueTest, AnOlderCopysWholeSaveIsMergedAtOnceWhateverItsClock) {
    for (const int offset : {-5, 0, 5}) {
        SCOPED_TRACE(offset);
        test::TempProgramDir folder;
        dialogs.shown.clear();
        Start(3, folder);
        workspace->model().appendNode(workspace->tree().root(), "Ours, new", 0, Id(30));
        folder.write("base/" + Id(30) + "/setup.kvl", "unlock\r\n");
        workspace->SaveCatalogueNow();
        const QDateTime sumTime = QFileInfo(folder.file("test.sum")).lastModified();

        // It had read the files before our save: it deletes Note 1 (and its
        // folder, as it does) and adds a node of its own.
        CatalogueTree theirs = Tree(3);
        theirs.remove(theirs.nodeAt(1));
        theirs.append(theirs.root(), "Older copy's", 0, Id(31));
        folder.write("base/" + Id(31) + "/setup.kvl", "unlock\r\n");
        ASSERT_TRUE(QDir(folder.file("base/" + Id(1))).removeRecursively());
        const CatalogueSnapshot bytes = SnapshotOf(theirs);
        folder.write("test.ids", bytes.ids.bytes);
        folder.write("test.ims", bytes.ims.bytes);
        folder.write("test.tre", bytes.tre.bytes);
        const QDateTime when = QDateTime::fromSecsSinceEpoch(sumTime.toSecsSinceEpoch() + offset);
        for (const char* name : {"test.ids", "test.ims", "test.tre"}) ASSERT_TRUE(test::SetOwnMTime(folder.file(name), when));

        workspace->CatalogueWatch();
        EXPECT_FALSE(workspace->catalogue().awaitingWholeSet());
        EXPECT_EQ(Captions(), (QStringList{"Note 0", "Note 2", "Ours, new", "Older copy's"}));
        workspace->model().appendNode(workspace->tree().root(), "Ours, later", 0, Id(32));
        workspace->SaveCatalogueNow();
        ASSERT_TRUE(workspace->WriteAllForExit());
        EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();
        CatalogueTree back;
        const CatalogueLoad load = BuildCatalogue(back, ReadCatalogueSnapshot(CatalogueFiles::In(folder.path())));
        EXPECT_TRUE(load.complete() && !load.mixedSet);
        QStringList captions;
        back.forEach([&](const CatalogueNode& n) { captions << n.caption; });
        EXPECT_EQ(captions, (QStringList{"Note 0", "Note 2", "Ours, new", "Older copy's", "Ours, later"}));
        EXPECT_TRUE(QDir(folder.path()).entryList({"*.unsaved-*", "*.damaged-*"}).isEmpty());
        workspace.reset();
    }
}

// A save of ours arriving file by file whose sidecar is left from the save
// before is never taken for a whole one, even when the line counts agree.
TEST_F(SyncedCatalogueTest, APartOfOurOwnKindOfSaveWithEqualCountsIsStillWaitedFor) {
    Start(3);
    CatalogueTree theirs = Tree(3);
    // A move: the same count of lines, other pairs of caption and NoteId.
    theirs.moveTo(theirs.nodeAt(0), theirs.root());
    SaveElsewhere(theirs);
    Arrive("test.tre");
    const CatalogueSetCheck check = CheckCatalogueSet(ReadCatalogueSnapshot(CatalogueFiles::In(dir.path())));
    EXPECT_FALSE(check.whole());
    workspace->CatalogueWatch();
    EXPECT_TRUE(workspace->catalogue().awaitingWholeSet());
    EXPECT_EQ(Captions(), (QStringList{"Note 0", "Note 1", "Note 2"}));
}

// A tree that drops more than a fifth of the nodes (and at least 20) at
// once, or names notes while base/ is gone: the user is asked once; "no"
// keeps ours and writes it back, "yes" applies it.
class MassDeletionTest : public SyncedCatalogueTest {};

TEST_F(MassDeletionTest, DroppingAFifthIsAppliedOnlyWhenAgreed) {
    struct Case {
        const char* name;
        int nodes, dropped;
        bool asked, agree;
    };
    const Case cases[] = {
        {"25 of 100 dropped, declined", 100, 25, true, false},
        {"25 of 100 dropped, agreed", 100, 25, true, true},
        {"19 of 30 dropped: fewer than 20, applied unasked", 30, 19, false, true},
        {"20 of 120 dropped: not a fifth, applied unasked", 120, 20, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempProgramDir folder;  // AppDir for this case
        dialogs.shown.clear();
        Start(c.nodes, folder);
        CatalogueTree theirs = Tree(c.nodes - c.dropped);
        SaveElsewhere(theirs, folder);
        for (const char* name : {"test.tre", "test.ids", "test.ims", "test.sum"}) Arrive(name, folder);
        dialogs.answers = {c.agree};

        workspace->CatalogueWatch();
        EXPECT_EQ(dialogs.shown.size(), c.asked ? 1 : 0) << dialogs.shown.join('\n').toStdString();
        EXPECT_EQ(workspace->tree().count(), c.agree ? c.nodes - c.dropped : c.nodes);
        // Declined: ours goes back onto the files with the deferred save,
        // and the same files are not asked about again.
        EXPECT_EQ(workspace->timers().saveTree.isActive(), !c.agree);
        workspace->CatalogueWatch();
        EXPECT_EQ(dialogs.shown.size(), c.asked ? 1 : 0);
        workspace->SaveCatalogueNow();
        CatalogueTree back;
        BuildCatalogue(back, ReadCatalogueSnapshot(CatalogueFiles::In(folder.path())));
        EXPECT_EQ(back.count(), c.agree ? c.nodes - c.dropped : c.nodes);
        workspace.reset();
    }
}

TEST_F(MassDeletionTest, ATreeNamingNotesWhileBaseIsGoneIsAppliedOnlyWhenAgreed) {
    Start(3);
    CatalogueTree theirs = Tree(3);
    theirs.nodeAt(0)->caption = "Renamed there";
    SaveElsewhere(theirs);
    ASSERT_TRUE(QDir(dir.file("base")).removeRecursively());  // the share is not mounted
    for (const char* name : {"test.tre", "test.ids", "test.ims", "test.sum"}) Arrive(name);
    dialogs.answers = {false};
    workspace->CatalogueWatch();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].startsWith("confirm: ")) << dialogs.shown[0].toStdString();
    EXPECT_EQ(workspace->tree().nodeAt(0)->caption, "Note 0");
    // The folder is back: the next change of the files is applied unasked.
    for (int i = 0; i < 3; ++i) dir.write("base/" + Id(i) + "/setup.kvl", "unlock\r\n");
    theirs.nodeAt(1)->caption = "Also renamed";
    SaveElsewhere(theirs);
    for (const char* name : {"test.tre", "test.ids", "test.ims", "test.sum"}) Arrive(name, 60);
    workspace->CatalogueWatch();
    EXPECT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(Captions(), (QStringList{"Renamed there", "Also renamed", "Note 2"}));
}

}  // namespace
}  // namespace korvel
