// Each note folder carries its node's place (node.kvl): written after every
// catalogue save for the nodes that changed, filled in the background for
// folders that have none, and used by the adoption of note folders no node
// names, so a catalogue save a sync tool dropped, or a kill between moving
// note folders in and writing the tree, brings the nodes back where they
// were, with their captions and icons.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTextDocument>
#include <functional>

#include "app/recording_dialogs.h"
#include "catalogue/archive.h"
#include "catalogue/backups.h"
#include "catalogue/catalogue_model.h"
#include "catalogue/catalogue_store.h"
#include "catalogue/note_archiving.h"
#include "catalogue/place_record.h"
#include "catalogue/trash.h"
#include "exchange/import_writer.h"
#include "platform/app_dir.h"
#include "platform/clock.h"
#include "platform/code_page.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"
#include "support/temp_program_dir.h"
#include "workspace/note_adoption.h"
#include "workspace/place_records.h"
#include "workspace/workspace.h"

namespace korvel {
namespace {

QString Id(int i) { return QStringLiteral("%1").arg(i, 32, 10, QLatin1Char('0')); }
QString U(const char* utf8) { return QString::fromUtf8(utf8); }
QByteArray Ansi(const char* text) { return CodePage::ansi().encode(QString::fromUtf8(text)); }
QByteArray SetupLines(const QString& id) {
    return "unlock\r\n" + id.toLatin1() + "\r\n8\r\n0\r\n0\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n";
}
const QString kFound = U("Найденные заметки");

class FixedClock : public Clock {
public:
    QDateTime Now() const override { return now; }
    QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
};

// The tree, one line a node: a tab per level, the caption, the icon.
QStringList Outline(const CatalogueTree& tree) {
    QStringList lines;
    tree.forEach([&](const CatalogueNode& n) {
        lines << QString(n.depth(), QLatin1Char('\t')) + n.caption + QLatin1Char(' ') + QString::number(n.icon);
    });
    return lines;
}

// The NoteIds with their parents' ("parent>note"; the top level has none).
QStringList Links(const CatalogueTree& tree) {
    QStringList links;
    tree.forEach([&](const CatalogueNode& n) { links << (n.parent->parent ? n.parent->noteId : QString()) + '>' + n.noteId; });
    return links;
}

CatalogueNode* Find(CatalogueTree& tree, const QString& id) {
    CatalogueNode* found = nullptr;
    tree.forEach([&](CatalogueNode& n) {
        if (!found && n.noteId == id) found = &n;
    });
    return found;
}

ino_t Inode(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

//   Дом      (0, icon 1)
//     Покупки  (2, icon 5)
//   Работа   (1, icon 2)
class PlaceRecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetProgramClock(&clock);
        WriteCatalogue();
    }
    void TearDown() override {
        workspace.reset();
        SetProgramClock(nullptr);
        SetAppDir(dir.path());
    }
    QString file(const QString& relative) const { return AppDir() + relative; }
    void write(const QString& relative, const QByteArray& bytes) const {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file(relative)).path()));
        QFile f(file(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    QByteArray read(const QString& relative) const {
        QFile f(file(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    void WriteCatalogue() {
        write("test.tre", Ansi("Дом\r\n\tПокупки\r\nРабота\r\n"));
        write("test.ids", (Id(0) + "\r\n" + Id(2) + "\r\n" + Id(1) + "\r\n").toLatin1());
        write("test.ims", "1\r\n5\r\n2\r\n");
        for (int i : {0, 1, 2}) MakeNote(Id(i), "note " + QByteArray::number(i));
    }
    void MakeNote(const QString& id, const QByteArray& text) {
        write("base/" + id + "/start.kvl", text);
        write("base/" + id + "/setup.kvl", SetupLines(id));
    }
    void WriteRecord(const QString& folderId, const QByteArray& bytes) { write("base/" + folderId + "/node.kvl", bytes); }
    std::optional<PlaceRecord> Record(const QString& id) const { return ReadPlaceRecord(file("base/"), id); }
    void Start() {
        workspace.reset();
        store = std::make_unique<SettingsStore>(dir.file("settings.json"));
        settings::WriteFirstRunDefaults(*store, "/opt/korvel/korvel", dir.file("autostart"));
        workspace = std::make_unique<Workspace>(*store, nullptr);
        workspace->AttachDocument(document);
        notices = std::make_unique<QSignalSpy>(workspace.get(), &Workspace::catalogueNotice);
        workspace->catalogue().Load();
    }
    // Two ticks a minute and more after every folder was written: whatever
    // no node names is adopted.
    void AdoptionTicks() {
        clock.now = QDateTime::currentDateTime().addSecs(120);
        workspace->CatalogueWatch();
        workspace->CatalogueWatch();
    }
    CatalogueNode* AddNote(const QString& parentId, int row, const QString& caption, int icon, const QString& id) {
        MakeNote(id, caption.toUtf8());
        CatalogueNode* parent = parentId.isEmpty() ? &tree().root() : Find(tree(), parentId);
        return workspace->model().insertNode(*parent, row, caption, icon, id);
    }
    // A save, and its records written (they are written on a thread of
    // their own).
    void Save() {
        workspace->SaveCatalogueNow();
        workspace->places().WaitForBackground();
    }
    QStringList OnDisk() {
        CatalogueTree disk;
        const CatalogueLoad load = BuildCatalogue(disk, ReadCatalogueSnapshot(CatalogueFiles::In(AppDir())));
        EXPECT_TRUE(load.complete()) << load.damage.toStdString();
        return Outline(disk);
    }
    QStringList Notices() const {
        QStringList texts;
        for (const QList<QVariant>& n : *notices) texts << n.at(0).toString();
        return texts;
    }
    CatalogueTree& tree() { return workspace->tree(); }

    test::TempProgramDir dir;
    test::RecordingDialogs dialogs;
    FixedClock clock;
    std::unique_ptr<SettingsStore> store;
    QTextDocument document;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<QSignalSpy> notices;
};

TEST_F(PlaceRecordsTest, ASaveWritesTheRecordsOfWhatItChangedAndNothingElse) {
    Start();
    workspace->model().setData(workspace->model().indexFor(Find(tree(), Id(2))), U("Покупки и еда"));
    AddNote("", 2, U("Отпуск"), 3, Id(7));
    Save();
    EXPECT_EQ(Record(Id(2)), (PlaceRecord{Id(2), U("Покупки и еда"), Id(0), "", 0, 5}));
    EXPECT_EQ(Record(Id(7)), (PlaceRecord{Id(7), U("Отпуск"), "", Id(1), 2, 3}));
    // Unchanged since the load: no record yet (the fill is for those).
    EXPECT_FALSE(QFileInfo::exists(file("base/" + Id(0) + "/node.kvl")));
    EXPECT_FALSE(QFileInfo::exists(file("base/" + Id(1) + "/node.kvl")));
    EXPECT_EQ(workspace->places().written(), 2);

    // Nothing changed: nothing written, the files stay the same files.
    const ino_t renamed = Inode(file("base/" + Id(2) + "/node.kvl"));
    Save();
    EXPECT_EQ(workspace->places().written(), 2);
    EXPECT_EQ(Inode(file("base/" + Id(2) + "/node.kvl")), renamed);

    // A move and an icon: the moved node, the icon's node, and the sibling
    // that followed the moved one.
    AddNote(Id(0), 1, U("Молоко"), 4, Id(8));
    Save();
    EXPECT_EQ(workspace->places().written(), 3);
    workspace->model().moveNode(Find(tree(), Id(2)), *Find(tree(), Id(1)));
    workspace->model().setIcon(Find(tree(), Id(1)), 9);
    Save();
    EXPECT_EQ(Record(Id(2)), (PlaceRecord{Id(2), U("Покупки и еда"), Id(1), "", 0, 5}));
    EXPECT_EQ(Record(Id(1)), (PlaceRecord{Id(1), U("Работа"), "", Id(0), 1, 9}));
    EXPECT_EQ(Record(Id(8)), (PlaceRecord{Id(8), U("Молоко"), Id(0), "", 0, 4}));
    EXPECT_EQ(workspace->places().written(), 6);
    EXPECT_FALSE(QFileInfo::exists(file("base/" + Id(0) + "/node.kvl")));
    // A node whose folder is gone gets none, and no folder is made for it.
    workspace->model().insertNode(tree().root(), 0, "Ghost", 0, Id(9));
    Save();
    EXPECT_FALSE(QFileInfo::exists(file("base/" + Id(9))));
    EXPECT_EQ(workspace->places().written(), 7);  // Дом: the sibling before it is Ghost now
}

TEST_F(PlaceRecordsTest, TheFillWritesWhatIsMissingOrNotItsOwnAndLeavesValidRecords) {
    Start();
    workspace->model().setIcon(Find(tree(), Id(2)), 6);
    Save();
    const ino_t saved = Inode(file("base/" + Id(2) + "/node.kvl"));
    // Copied in from another folder (a backup restored as new does that),
    // and damaged: neither is the note's own.
    WriteRecord(Id(1), read("base/" + Id(2) + "/node.kvl"));
    WriteRecord(Id(0), "\x01\x02 not a record");
    ASSERT_FALSE(Record(Id(0)));
    ASSERT_FALSE(Record(Id(1)));
    const int before = workspace->places().written();
    workspace->places().FillMissing(tree());
    workspace->places().WaitForBackground();
    EXPECT_EQ(workspace->places().written(), before + 2);
    EXPECT_EQ(Record(Id(0)), (PlaceRecord{Id(0), U("Дом"), "", "", 0, 1}));
    EXPECT_EQ(Record(Id(1)), (PlaceRecord{Id(1), U("Работа"), "", Id(0), 1, 2}));
    EXPECT_EQ(Inode(file("base/" + Id(2) + "/node.kvl")), saved);
    // Run again: every record is there, nothing is written.
    workspace->places().FillMissing(tree());
    workspace->places().WaitForBackground();
    EXPECT_EQ(workspace->places().written(), before + 2);
}

// The watch's tick once the start is over fills them in, once per run; not
// while the tree is only part of its files (its places could be wrong).
TEST_F(PlaceRecordsTest, TheWatchFillsThemInOnceTheStartIsOverUnlessTheTreeIsPartial) {
    for (const bool partial : {true, false}) {
        SCOPED_TRACE(partial ? "partial" : "whole");
        workspace.reset();
        ASSERT_TRUE(QDir(dir.path()).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(dir.path()));
        WriteCatalogue();
        if (partial) write("test.ids", (Id(0) + "\r\n" + Id(2) + "\r\n").toLatin1());
        Start();
        ASSERT_EQ(workspace->catalogue().mayReplaceFiles(), !partial);
        workspace->CatalogueWatch();
        workspace->places().WaitForBackground();
        EXPECT_FALSE(Record(Id(0))) << "before the start is over";
        workspace->SetPlaceFillDelayForTests(0);
        workspace->CatalogueWatch();
        workspace->places().WaitForBackground();
        if (partial) {
            for (int i : {0, 1, 2}) EXPECT_FALSE(QFileInfo::exists(file("base/" + Id(i) + "/node.kvl"))) << i;
            continue;
        }
        EXPECT_EQ(Record(Id(0)), (PlaceRecord{Id(0), U("Дом"), "", "", 0, 1}));
        EXPECT_EQ(Record(Id(2)), (PlaceRecord{Id(2), U("Покупки"), Id(0), "", 0, 5}));
        EXPECT_EQ(Record(Id(1)), (PlaceRecord{Id(1), U("Работа"), "", Id(0), 1, 2}));
        EXPECT_EQ(workspace->places().written(), 3);
        // Once per run: a record gone meanwhile comes back with the next
        // change of its node, or at the next run.
        ASSERT_TRUE(QFile::remove(file("base/" + Id(1) + "/node.kvl")));
        workspace->CatalogueWatch();
        workspace->places().WaitForBackground();
        EXPECT_EQ(workspace->places().written(), 3);
    }
}

TEST_F(PlaceRecordsTest, ARecordThatCannotBeWrittenIsTriedAgainAtTheNextSave) {
    Start();
    // Something that is no file stands where the record goes.
    ASSERT_TRUE(QDir().mkpath(file("base/" + Id(2) + "/node.kvl")));
    workspace->model().setIcon(Find(tree(), Id(2)), 6);
    EXPECT_NO_THROW(workspace->SaveCatalogueNow());
    workspace->places().WaitForBackground();
    EXPECT_EQ(OnDisk(), (QStringList{U("Дом 1"), U("\tПокупки 6"), U("Работа 2")}));
    EXPECT_FALSE(Record(Id(2)));
    ASSERT_TRUE(QDir(file("base/" + Id(2) + "/node.kvl")).removeRecursively());
    Save();  // the tree did not change since
    EXPECT_EQ(Record(Id(2)), (PlaceRecord{Id(2), U("Покупки"), Id(0), "", 0, 6}));
}

TEST_F(PlaceRecordsTest, AdoptedFoldersComeBackWhereTheirRecordsSay) {
    struct Note {
        QString id;
        QByteArray record;  // empty: none
    };
    struct Case {
        const char* name;
        QList<Note> notes;
        QStringList outline;
    };
    const auto record = [](int id, const char* caption, const QString& parent, const QString& after, int row, int icon) {
        return EncodePlaceRecord({Id(id), U(caption), parent, after, row, icon});
    };
    const QList<Case> cases{
        {"under its parent, after the sibling before it",
         {{Id(5), record(5, "Молоко", Id(0), Id(2), 1, 7)}},
         {"Дом 1", "\tПокупки 5", "\tМолоко 7", "Работа 2"}},
        {"first under its parent, and at its row when the sibling before it is gone",
         {{Id(5), record(5, "Молоко", Id(0), "", 3, 7)}, {Id(6), record(6, "Хлеб", "", Id(9), 1, 8)}},
         {"Дом 1", "\tМолоко 7", "\tПокупки 5", "Хлеб 8", "Работа 2"}},
        {"its parent adopted in the same tick, in either order",
         {{Id(5), record(5, "Кефир", Id(6), "", 0, 7)}, {Id(6), record(6, "Молочное", Id(1), "", 0, 8)}},
         {"Дом 1", "\tПокупки 5", "Работа 2", "\tМолочное 8", "\t\tКефир 7"}},
        {"its parent gone for good: under the found notes, with its caption and icon",
         {{Id(5), record(5, "Сирота", Id(9), "", 0, 7)}},
         {"Дом 1", "\tПокупки 5", "Работа 2", kFound + " 0", "\tСирота 7"}},
        {"a record copied from another note is not its own",
         {{Id(5), record(6, "Чужая", Id(0), "", 0, 7)}},
         {"Дом 1", "\tПокупки 5", "Работа 2", kFound + " 0", "\tтекст 5 0"}},
        {"a damaged record", {{Id(5), "\x00\xff\x10junk"}}, {"Дом 1", "\tПокупки 5", "Работа 2", kFound + " 0", "\tтекст 5 0"}},
        {"an oversized record",
         {{Id(5), record(5, "Большая", Id(0), "", 0, 7) + QByteArray(kPlaceRecordLimit, ' ')}},
         {"Дом 1", "\tПокупки 5", "Работа 2", kFound + " 0", "\tтекст 5 0"}},
        {"records that make a loop",
         {{Id(5), record(5, "Первая", Id(6), "", 0, 7)}, {Id(6), record(6, "Вторая", Id(5), "", 0, 8)}},
         {"Дом 1", "\tПокупки 5", "Работа 2", kFound + " 0", "\tВторая 8", "\t\tПервая 7"}},
        {"a parent without a record goes to the found notes, its child with it",
         {{Id(5), record(5, "Дочь", Id(6), "", 0, 7)}, {Id(6), ""}},
         {"Дом 1", "\tПокупки 5", "Работа 2", kFound + " 0", "\tтекст 6 0", "\t\tДочь 7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        workspace.reset();
        ASSERT_TRUE(QDir(dir.path()).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(dir.path()));
        WriteCatalogue();
        for (const Note& note : c.notes) {
            MakeNote(note.id, Ansi("текст ") + QByteArray::number(note.id.right(1).toInt()));
            if (!note.record.isEmpty()) WriteRecord(note.id, note.record);
        }
        Start();
        AdoptionTicks();
        QStringList expected;
        for (const QString& line : c.outline) expected << line;
        EXPECT_EQ(Outline(tree()), expected);
        for (const Note& note : c.notes) EXPECT_TRUE(Find(tree(), note.id)) << note.id.toStdString();
        // Written at once, as every adoption is.
        EXPECT_EQ(OnDisk(), expected);
    }
}

TEST_F(PlaceRecordsTest, AChildWaitsForItsParentsFolderAndComesBackUnderIt) {
    clock.now = QDateTime::currentDateTime().addSecs(120);
    MakeNote(Id(5), "child");
    WriteRecord(Id(5), EncodePlaceRecord({Id(5), U("Кефир"), Id(6), "", 0, 7}));
    // Its parent's folder is still being written by the other copy: young.
    MakeNote(Id(6), "parent");
    WriteRecord(Id(6), EncodePlaceRecord({Id(6), U("Молочное"), Id(0), Id(2), 1, 8}));
    const qint64 young = clock.now.toSecsSinceEpoch() - 10;
    for (const QString& path : QDir(file("base/" + Id(6))).entryList(QDir::Files) + QStringList{"."}) {
        const timespec times[2] = {{young, 0}, {young, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file("base/" + Id(6) + "/" + path)).constData(), times, 0), 0);
    }
    Start();
    workspace->CatalogueWatch();
    workspace->CatalogueWatch();
    workspace->CatalogueWatch();
    EXPECT_EQ(Outline(tree()), (QStringList{U("Дом 1"), U("\tПокупки 5"), U("Работа 2")}));
    EXPECT_TRUE(Notices().isEmpty());
    clock.now = clock.now.addSecs(60);
    workspace->CatalogueWatch();
    EXPECT_EQ(Outline(tree()), (QStringList{U("Дом 1"), U("\tПокупки 5"), U("\tМолочное 8"), U("\t\tКефир 7"), U("Работа 2")}));
    ASSERT_EQ(Notices().size(), 1);
    EXPECT_TRUE(Notices()[0].contains(U("Молочное"))) << Notices()[0].toStdString();
    EXPECT_FALSE(Notices()[0].contains(kFound)) << Notices()[0].toStdString();
}

// Two machines saved at the same moment; the sync tool kept the other
// machine's catalogue and made no conflict copy of ours: our new nodes are
// named by no node any more. They come back from their records, with their
// captions, icons and places, whether this copy still runs (its merge took
// the other tree) or starts again on it.
TEST_F(PlaceRecordsTest, ACatalogueSaveTheSyncToolDroppedComesBackFromTheRecords) {
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "started again" : "still running");
        workspace.reset();
        ASSERT_TRUE(QDir(dir.path()).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(dir.path()));
        WriteCatalogue();
        Start();
        AddNote("", 0, U("Входящие"), 9, Id(8));
        AddNote(Id(0), 1, U("Молоко"), 7, Id(5));
        AddNote(Id(5), 0, U("Кефир"), 8, Id(6));
        workspace->model().setData(workspace->model().indexFor(Find(tree(), Id(2))), U("Покупки!"));
        Save();
        ASSERT_EQ(Outline(tree()), (QStringList{U("Входящие 9"), U("Дом 1"), U("\tПокупки! 5"), U("\tМолоко 7"),
                                                U("\t\tКефир 8"), U("Работа 2")}));

        // The other machine's save, made from the tree before ours (it
        // renamed Работа), lands over ours: newer, and a sidecar naming a set
        // this copy never saw.
        const QByteArray tre = Ansi("Дом\r\n\tПокупки\r\nРабота B\r\n");
        const QByteArray ids = (Id(0) + "\r\n" + Id(2) + "\r\n" + Id(1) + "\r\n").toLatin1();
        const QByteArray ims = "1\r\n5\r\n2\r\n";
        write("test.ids", ids);
        write("test.ims", ims);
        write("test.tre", tre);
        write("test.sum", CatalogueSumText(tre, ids, ims, 3, "0123456789abcdef"));
        for (const char* name : {"test.tre", "test.ids", "test.ims", "test.sum"}) {
            QFile f(file(name));
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(30), QFileDevice::FileModificationTime));
        }
        if (restart) Start();
        AdoptionTicks();
        workspace->CatalogueWatch();
        // Still running, the merge itself keeps every node of ours (the
        // other save started from a set never seen here; ours wins where
        // they differ); started again on their files, the records bring
        // ours back.
        if (!restart) workspace->SaveCatalogueNow();
        const QStringList expected = restart ? QStringList{U("Входящие 9"), U("Дом 1"), U("\tПокупки 5"), U("\tМолоко 7"),
                                                           U("\t\tКефир 8"), U("Работа B 2")}
                                             : QStringList{U("Входящие 9"), U("Дом 1"), U("\tПокупки! 5"), U("\tМолоко 7"),
                                                           U("\t\tКефир 8"), U("Работа 2")};
        EXPECT_EQ(Outline(tree()), expected);
        EXPECT_EQ(Links(tree()), (QStringList{">" + Id(8), ">" + Id(0), Id(0) + ">" + Id(2), Id(0) + ">" + Id(5),
                                              Id(5) + ">" + Id(6), ">" + Id(1)}));
        EXPECT_EQ(OnDisk(), expected);
        EXPECT_FALSE(Notices().join('\n').contains(kFound)) << Notices().join('\n').toStdString();
    }
}

// The data folder as a kill right after an import or a restore moved its
// note folders in, before the catalogue names them, leaves it: started on
// that, the notes come back exactly where the finished step put them.
TEST_F(PlaceRecordsTest, AKillBetweenMovingNotesInAndWritingTheTreeLosesNoPlace) {
    struct Case {
        const char* name;
        std::function<void()> step;
    };
    const QList<Case> cases{
        {"an import under a node",
         [&] {
             ImportedNote root;
             root.caption = U("Импорт");
             root.icon = 3;
             root.text = "top";
             ImportedNote first;
             first.caption = U("Первая");
             first.icon = 4;
             ImportedNote second;
             second.caption = U("Вторая");
             ImportedNote deeper;
             deeper.caption = U("Глубже");
             deeper.icon = 6;
             second.children.push_back(deeper);
             root.children = {first, second};
             ImportStaging staging(file("base/"), [](const QString& id, int) {
                 return QStringList{"unlock", id, "8", "0", "0", "0", "0", "0"};
             });
             staging.Write(root, workspace->NoteIdsInTree());
             workspace->AddImportedNotes(root, staging, Find(tree(), Id(0)));
         }},
        {"a restore from the trash",
         [&] {
             CatalogueNode* node = Find(tree(), Id(2));
             const QString archive = MoveNoteIntoArchive(*node, clock.now);
             workspace->RemoveNode(node);
             workspace->SaveCatalogueNow();
             const std::optional<TrashEntry> entry = FindTrashEntry(QDir(archive).dirName());
             ASSERT_TRUE(entry);
             workspace->RestoreFromTrash(*entry);
         }},
        {"a note of a backup restored as a new note",
         [&] {
             ASSERT_TRUE(MakeBackupCopy(clock.now.date()));
             workspace->RestoreNoteFromBackup(ListBackups().first(), Id(2), true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        workspace.reset();
        SetAppDir(dir.path());
        ASSERT_TRUE(QDir(dir.path()).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(dir.path()));
        WriteCatalogue();
        Start();
        test::TempProgramDir killed;
        SetAppDir(dir.path());
        int moments = 0;
        workspace->SetNotesMovedInForTests([&] {
            ++moments;
            ASSERT_TRUE(CopyFolder(AppDir(), killed.path(), true, true));
        });
        c.step();
        ASSERT_EQ(moments, 1);
        const QStringList finished = Outline(tree());
        const QStringList finishedLinks = Links(tree());

        SetAppDir(killed.path());
        Start();
        ASSERT_NE(Outline(tree()), finished);  // the tree written before the step
        AdoptionTicks();
        EXPECT_EQ(Outline(tree()), finished);
        EXPECT_EQ(Links(tree()), finishedLinks);
        EXPECT_EQ(OnDisk(), finished);
        EXPECT_FALSE(Notices().join('\n').contains(kFound)) << Notices().join('\n').toStdString();
        workspace.reset();
    }
}

TEST_F(PlaceRecordsTest, ASyncToolsCopyOfARecordIsPutAwayQuietly) {
    Start();
    const QString copy = "base/" + Id(0) + "/node.sync-conflict-20240101-120000-ABCDEFG.kvl";
    write(copy, EncodePlaceRecord({Id(0), "Old", "", "", 0, 0}));
    const QStringList before = Outline(tree());
    workspace->KeepSyncConflicts();
    EXPECT_FALSE(QFileInfo::exists(file(copy)));
    EXPECT_EQ(QDir(file("deleted/sync-conflicts/" + Id(0))).entryList(QDir::Files),
              QStringList{"node.sync-conflict-20240101-120000-ABCDEFG.kvl"});
    EXPECT_EQ(Outline(tree()), before);
    EXPECT_TRUE(Notices().isEmpty());
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

}  // namespace
}  // namespace korvel
