// Note folders no node names: the change watch adopts them under
// "Найденные заметки" once they stayed unnamed for two ticks and are a
// minute old, writes the tree, and gives way to the other copy's node when
// its tree names the note.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTextDocument>
#include <functional>

#include "app/recording_dialogs.h"
#include "base/messages.h"
#include "catalogue/catalogue_model.h"
#include "catalogue/catalogue_store.h"
#include "platform/app_dir.h"
#include "platform/clock.h"
#include "platform/code_page.h"
#include "platform/error.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"
#include "support/small_tmpfs.h"
#include "support/temp_program_dir.h"
#include "workspace/note_adoption.h"
#include "workspace/workspace.h"

namespace korvel {
namespace {

QString Id(int i) { return QStringLiteral("%1").arg(i, 32, 10, QLatin1Char('0')); }
QByteArray Ansi(const char* text) { return CodePage::ansi().encode(QString::fromUtf8(text)); }
QByteArray SetupLines(const char* protection, const QString& id) {
    return QByteArray(protection) + "\r\n" + id.toLatin1() + "\r\n8\r\n0\r\n0\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n";
}
const QString kFound = QString::fromUtf8("Найденные заметки");

class FixedClock : public Clock {
public:
    QDateTime Now() const override {
        if (onNow) std::exchange(onNow, {})();
        return now;
    }
    QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
    // Runs once, at the next reading of the clock: a write of the other copy
    // landing in the middle of a tick.
    mutable std::function<void()> onNow;
};

// The tree, one line a node: a tab per level, the caption, the icon.
QStringList Outline(const CatalogueTree& tree) {
    QStringList lines;
    tree.forEach([&](const CatalogueNode& n) {
        lines << QString(n.depth(), QLatin1Char('\t')) + n.caption + QLatin1Char(' ') + QString::number(n.icon);
    });
    return lines;
}

QList<const CatalogueNode*> Naming(const CatalogueTree& tree, const QString& id) {
    QList<const CatalogueNode*> nodes;
    tree.forEach([&](const CatalogueNode& n) {
        if (n.noteId == id) nodes << &n;
    });
    return nodes;
}

//   Дом      (note 0)
//   Работа   (note 1)
class NoteAdoptionTest : public ::testing::Test {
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
        write("test.tre", Ansi("Дом\r\nРабота\r\n"));
        write("test.ids", Id(0).toLatin1() + "\r\n" + Id(1).toLatin1() + "\r\n");
        write("test.ims", "1\r\n2\r\n");
        for (int i : {0, 1}) MakeNote("base/" + Id(i), "note", SetupLines("unlock", Id(i)));
    }
    void MakeNote(const QString& folder, const QByteArray& text, const QByteArray& setup) {
        write(folder + "/start.kvl", text);
        write(folder + "/setup.kvl", setup);
    }
    // Sets the folder's and its files' times secondsOld before the clock.
    void Age(const QString& folder, int secondsOld) {
        const qint64 when = clock.now.toSecsSinceEpoch() - secondsOld;
        auto touch = [&](const QString& path) {
            const timespec times[2] = {{when, 0}, {when, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0)
                << path.toStdString();
        };
        for (const QFileInfo& f : QDir(file(folder)).entryInfoList(QDir::Files | QDir::Hidden))
            touch(f.absoluteFilePath());
        touch(file(folder));
    }
    void Start() {
        workspace.reset();
        store = std::make_unique<SettingsStore>(dir.file("settings.json"));
        settings::WriteFirstRunDefaults(*store, "/opt/korvel/korvel", dir.file("autostart"));
        workspace = std::make_unique<Workspace>(*store, nullptr);
        workspace->AttachDocument(document);
        notices = std::make_unique<QSignalSpy>(workspace.get(), &Workspace::catalogueNotice);
        workspace->catalogue().Load();
    }
    // The other copy's save: its tree file is 30 seconds newer than ours.
    void WriteTreeAsAnotherCopy(const QByteArray& tre, const QByteArray& ids, const QByteArray& ims) {
        write("test.ids", ids);
        write("test.ims", ims);
        write("test.tre", tre);
        // With its sidecar, as another copy's save writes it.
        write("test.sum", CatalogueSumText(tre, ids, ims, ids.count('\n')));
        for (const char* name : {"test.tre", "test.sum"}) {
            QFile f(file(name));
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(30), QFileDevice::FileModificationTime));
        }
    }
    void Tick() { workspace->CatalogueWatch(); }
    CatalogueTree& tree() { return workspace->tree(); }
    // The catalogue as its files hold it now.
    QStringList OnDisk(CatalogueTree& into) {
        const CatalogueLoad load = BuildCatalogue(into, ReadCatalogueSnapshot(CatalogueFiles::In(AppDir())));
        EXPECT_TRUE(load.complete()) << load.damage.toStdString();
        return Outline(into);
    }
    QStringList Notices() const {
        QStringList texts;
        for (const QList<QVariant>& n : *notices) texts << n.at(0).toString();
        return texts;
    }

    test::TempProgramDir dir;
    test::RecordingDialogs dialogs;
    FixedClock clock;
    std::unique_ptr<SettingsStore> store;
    QTextDocument document;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<QSignalSpy> notices;
};

TEST_F(NoteAdoptionTest, AFolderIsAdoptedAtTheSecondUnnamedTickOnceAMinuteOld) {
    Start();
    // The other copy is still writing it: the folder is old, its text is not.
    MakeNote("base/" + Id(5), Ansi("\r\n  \t \r\n  Список   покупок \r\nмолоко"), SetupLines("unlock", Id(5)));
    Age("base/" + Id(5), 120);
    write("base/" + Id(5) + "/start.kvl", Ansi("\r\n  \t \r\n  Список   покупок \r\nмолоко\r\nхлеб"));
    Age("base/" + Id(5) + "/start.kvl", 30);
    Tick();
    Tick();
    EXPECT_EQ(tree().count(), 2);
    EXPECT_TRUE(Notices().isEmpty());
    clock.now = clock.now.addSecs(30);
    Tick();
    ASSERT_EQ(Outline(tree()), (QStringList{"Дом 1", "Работа 2", kFound + " 0", "\tСписок покупок 0"}));
    const CatalogueNode& category = *tree().root().children[2];
    EXPECT_EQ(category.children[0]->noteId, Id(5));
    // The category has a note folder of its own, as a new category gets.
    const QByteArray categorySetup = read("base/" + category.noteId + "/setup.kvl");
    EXPECT_TRUE(categorySetup.startsWith("unlock\r\n" + category.noteId.toLatin1() + "\r\n")) << categorySetup.constData();
    EXPECT_EQ(categorySetup.count("\r\n"), 8);
    EXPECT_EQ(read("base/" + category.noteId + "/start.kvl"), "");
    ASSERT_EQ(Notices().size(), 1);
    EXPECT_TRUE(Notices()[0].contains("Список покупок")) << Notices()[0].toStdString();
    // Written at once: the files name it.
    CatalogueTree disk;
    EXPECT_EQ(OnDisk(disk), Outline(tree()));
    EXPECT_EQ(Naming(disk, Id(5)).size(), 1);

    // An old folder is adopted at its second tick, into the same category;
    // the notice is given once per adoption.
    MakeNote("base/" + Id(6), "", SetupLines("unlock", Id(6)));
    Age("base/" + Id(6), 120);
    Tick();
    EXPECT_EQ(tree().count(), 4);
    Tick();
    Tick();
    EXPECT_EQ(Outline(tree()), (QStringList{"Дом 1", "Работа 2", kFound + " 0", "\tСписок покупок 0", "\t" + Id(6) + " 0"}));
    EXPECT_EQ(Notices().size(), 2);
    CatalogueTree again;
    EXPECT_EQ(OnDisk(again), Outline(tree()));
}

TEST_F(NoteAdoptionTest, TheCaptionIsTheFirstLineOfTextAndAProtectedNoteIsNeverOpened) {
    struct Case {
        const char* what;
        QByteArray text;
        const char* protection;
        QString caption;  // empty: the NoteId
    };
    const QList<Case> cases{
        {"plain ANSI", Ansi("\r\n   \r\n  Первая  строка\r\nвторая"), "unlock", "Первая строка"},
        {"UTF-8 with its mark", "\xEF\xBB\xBF\xE2\x9C\x93 done\nnext", "unlock", "✓ done"},
        {"RTF", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 \\par Hello {\\b world}\\par second\\par}", "unlock",
         "Hello world"},
        {"protected", "clear words the caption must not show", "lock", ""},
        {"empty text", "", "unlock", ""},
        {"blank text", " \r\n\t\r\n", "unlock", ""},
        {"a long line", QByteArray(300, 'x'), "unlock", QString(kAdoptedCaptionLength, 'x')},
    };
    for (int i = 0; i < cases.size(); ++i) {
        MakeNote("base/" + Id(10 + i), cases[i].text, SetupLines(cases[i].protection, Id(10 + i)));
        Age("base/" + Id(10 + i), 120);
    }
    // A folder without a text file is still a note.
    write("base/" + Id(30) + "/setup.kvl", SetupLines("unlock", Id(30)));
    Age("base/" + Id(30), 120);
    Start();
    Tick();
    Tick();
    for (int i = 0; i < cases.size(); ++i) {
        const auto nodes = Naming(tree(), Id(10 + i));
        ASSERT_EQ(nodes.size(), 1) << cases[i].what;
        EXPECT_EQ(nodes[0]->caption, cases[i].caption.isEmpty() ? Id(10 + i) : cases[i].caption) << cases[i].what;
        EXPECT_EQ(nodes[0]->icon, 0);
        EXPECT_EQ(nodes[0]->parent->caption, kFound);
    }
    ASSERT_EQ(Naming(tree(), Id(30)).size(), 1);
    EXPECT_EQ(Naming(tree(), Id(30))[0]->caption, Id(30));
    EXPECT_EQ(Notices().size(), 1);
}

TEST_F(NoteAdoptionTest, WhatIsNotAWholeNoteFolderUnderBaseIsNeverAdopted) {
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const QString id = Id(9);
    const QList<Case> cases{
        {"deleted/", [&] { MakeNote("deleted/" + id, "gone", SetupLines("unlock", id)); }},
        {"deleted/ archive name", [&] { MakeNote("deleted/" + id + "_Дом", "gone", SetupLines("unlock", id)); }},
        {"backups/", [&] { MakeNote("backups/20240101/base/" + id, "old", SetupLines("unlock", id)); }},
        {"a link to a note folder elsewhere",
         [&] {
             MakeNote("elsewhere/" + id, "outside", SetupLines("unlock", id));
             Age("elsewhere/" + id, 3600);
             ASSERT_TRUE(QDir().mkpath(file("base")));
             ASSERT_TRUE(QFile::link(file("elsewhere/" + id), file("base/" + id)));
         }},
        {"not a NoteId", [&] { MakeNote("base/notes", "text", SetupLines("unlock", id)); }},
        {"upper-case NoteId", [&] { MakeNote("base/ABCDEF" + id.mid(6), "text", SetupLines("unlock", id)); }},
        {"a file named by a NoteId", [&] { write("base/" + id, "not a folder"); }},
        {"no setup.kvl (half made)", [&] { write("base/" + id + "/start.kvl", "text"); }},
        // The note whose ids line is lost is unnamed; the keeper's rules for a
        // partial load apply, and nothing is written over the files.
        {"catalogue read in part", [&] { write("test.ids", Id(0).toLatin1() + "\r\n"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        workspace.reset();
        ASSERT_TRUE(QDir(dir.path()).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(dir.path()));
        WriteCatalogue();
        c.make();
        for (const QString& folder : QDir(file("base")).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks))
            Age("base/" + folder, 3600);
        const QByteArray tre = read("test.tre"), ids = read("test.ids");
        Start();
        const QStringList before = Outline(tree());
        for (int tick = 0; tick < 3; ++tick) Tick();
        EXPECT_EQ(Outline(tree()), before);
        EXPECT_TRUE(Notices().isEmpty());
        EXPECT_EQ(read("test.tre"), tre);
        EXPECT_EQ(read("test.ids"), ids);
        EXPECT_FALSE(workspace->timers().saveTree.isActive());
    }
}

// Adopted, then the other copy's tree names the note: their node stays, the
// adopted one goes, without a word; also after a restart, since the adopted
// nodes are known from the tree. The user's change of icon on the adopted
// node would otherwise clash with theirs (and win).
TEST_F(NoteAdoptionTest, TheOtherCopysNodeForAnAdoptedNoteIsTheOneKept) {
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "after a restart" : "same run");
        WriteCatalogue();
        MakeNote("base/" + Id(5), "Черновик", SetupLines("unlock", Id(5)));
        Age("base/" + Id(5), 120);
        Start();
        Tick();
        Tick();
        ASSERT_EQ(Naming(tree(), Id(5)).size(), 1);
        if (restart) Start();
        CatalogueNode* adopted = const_cast<CatalogueNode*>(Naming(tree(), Id(5))[0]);
        workspace->model().setIcon(adopted, 7);
        notices->clear();

        WriteTreeAsAnotherCopy(Ansi("Дом\r\nРабота\r\n\tНастоящая\r\n"),
                               Id(0).toLatin1() + "\r\n" + Id(1).toLatin1() + "\r\n" + Id(5).toLatin1() + "\r\n",
                               "1\r\n2\r\n3\r\n");
        Tick();
        EXPECT_EQ(Outline(tree()), (QStringList{"Дом 1", "Работа 2", "\tНастоящая 3"}));
        ASSERT_EQ(Naming(tree(), Id(5)).size(), 1);
        EXPECT_TRUE(Notices().isEmpty()) << Notices().join('\n').toStdString();
        workspace->SaveCatalogueNow();
        CatalogueTree disk;
        EXPECT_EQ(OnDisk(disk), Outline(tree()));
        // Nothing left to adopt.
        Tick();
        Tick();
        EXPECT_EQ(Outline(tree()), (QStringList{"Дом 1", "Работа 2", "\tНастоящая 3"}));
        workspace.reset();
        ASSERT_TRUE(QDir(dir.path()).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(dir.path()));
    }
}

// The other copy's save lands during the tick that adopts, naming the note
// and adding a node of its own: the write after the adoption merges it in,
// their node for the note is the only one, and their new node is kept.
TEST_F(NoteAdoptionTest, AnotherCopysSaveDuringTheAdoptionLosesNothing) {
    MakeNote("base/" + Id(5), "Черновик", SetupLines("unlock", Id(5)));
    MakeNote("base/" + Id(7), "Их новая", SetupLines("unlock", Id(7)));
    Age("base/" + Id(5), 120);
    Start();
    Tick();
    clock.onNow = [&] {
        WriteTreeAsAnotherCopy(Ansi("Дом\r\n\tИх черновик\r\nРабота\r\nИх новая\r\n"),
                               Id(0).toLatin1() + "\r\n" + Id(5).toLatin1() + "\r\n" + Id(1).toLatin1() + "\r\n" +
                                   Id(7).toLatin1() + "\r\n",
                               "1\r\n4\r\n2\r\n5\r\n");
    };
    Tick();
    EXPECT_FALSE(clock.onNow);
    // Our new category goes after its neighbour in our order.
    EXPECT_EQ(Outline(tree()), (QStringList{"Дом 1", "\tИх черновик 4", "Работа 2", kFound + " 0", "Их новая 5"}));
    CatalogueTree disk;
    EXPECT_EQ(OnDisk(disk), Outline(tree()));
    EXPECT_EQ(Naming(disk, Id(5)).size(), 1);
    EXPECT_EQ(Naming(disk, Id(7)).size(), 1);
}

// A full disk: the category's folder cannot be made (nothing is added, no
// half-made folder stays), then the tree cannot be written (the files stay
// as they were, the deferred save writes the adoption once there is room).
TEST_F(NoteAdoptionTest, AFullDiskLosesNoNodeAndLeavesTheFilesWhole) {
    test::SmallTmpfs disk(256);
    if (!disk.mounted()) GTEST_SKIP() << disk.skipReason().toStdString();
    SetAppDir(disk.path());
    WriteCatalogue();
    MakeNote("base/" + Id(5), "Первая", SetupLines("unlock", Id(5)));
    Age("base/" + Id(5), 120);
    Start();
    Tick();
    const QStringList folders = QDir(file("base")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    const QByteArray tre = read("test.tre");
    disk.Fill();
    EXPECT_THROW(Tick(), Error);
    EXPECT_EQ(tree().count(), 2);
    EXPECT_EQ(QDir(file("base")).entryList(QDir::Dirs | QDir::NoDotAndDotDot), folders);
    EXPECT_EQ(read("test.tre"), tre);
    EXPECT_TRUE(Notices().isEmpty());
    ASSERT_TRUE(QFile::remove(disk.file(".filler")));
    Tick();
    ASSERT_EQ(Naming(tree(), Id(5)).size(), 1);

    MakeNote("base/" + Id(6), "Вторая", SetupLines("unlock", Id(6)));
    Age("base/" + Id(6), 120);
    Tick();
    CatalogueTree before;
    const QStringList written = OnDisk(before);
    disk.Fill();
    EXPECT_THROW(Tick(), Error);
    ASSERT_EQ(Naming(tree(), Id(6)).size(), 1);
    EXPECT_TRUE(workspace->timers().saveTree.isActive());
    CatalogueTree whole;
    EXPECT_EQ(OnDisk(whole), written);
    ASSERT_TRUE(QFile::remove(disk.file(".filler")));
    workspace->SaveCatalogueNow();  // what the deferred save runs
    CatalogueTree after;
    EXPECT_EQ(OnDisk(after), Outline(tree()));
    EXPECT_EQ(Naming(after, Id(6)).size(), 1);
}

}  // namespace
}  // namespace korvel
