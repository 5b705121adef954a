// The change watch's steps with the note folder watch on: each tick looks
// only at the folders that changed, yet a sync tool's conflict copy, an
// unnamed folder and a kept node's archive arriving late are all taken in;
// with the watch limit reached every tick looks at every folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTextDocument>

#include "app/recording_dialogs.h"
#include "catalogue/catalogue_model.h"
#include "platform/app_dir.h"
#include "platform/clock.h"
#include "platform/code_page.h"
#include "platform/note_folder_watch.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"
#include "support/temp_program_dir.h"
#include "workspace/workspace.h"

namespace korvel {
namespace {

QString Id(int i) { return QStringLiteral("%1").arg(i, 32, 10, QLatin1Char('0')); }
QByteArray SetupLines(const QString& id) {
    return "unlock\r\n" + id.toLatin1() + "\r\n8\r\n0\r\n0\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n";
}

class FixedClock : public Clock {
public:
    QDateTime Now() const override { return now; }
    QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
};

struct Watching {
    const char* name;
    int watchLimit;  // -1: the system's
};
void PrintTo(const Watching& watching, std::ostream* out) { *out << watching.name; }

// Дом, Работа: two notes.
class FolderWatchTest : public ::testing::TestWithParam<Watching> {
protected:
    void SetUp() override {
        SetProgramClock(&clock);
        dir.write("test.tre", CodePage::ansi().encode(QString::fromUtf8("Дом\r\nРабота\r\n")));
        dir.write("test.ids", (Id(0) + "\r\n" + Id(1) + "\r\n").toLatin1());
        dir.write("test.ims", "1\r\n2\r\n");
        for (int i : {0, 1}) MakeNote(Id(i), "ours");
        store = std::make_unique<SettingsStore>(dir.file("settings.json"));
        settings::WriteFirstRunDefaults(*store, "/opt/korvel/korvel", dir.file("autostart"));
        workspace = std::make_unique<Workspace>(*store, nullptr);
        workspace->AttachDocument(document);
        workspace->catalogue().Load();
        notices = std::make_unique<QSignalSpy>(workspace.get(), &Workspace::catalogueNotice);
        // Set up here rather than on its thread, so each tick knows where it is.
        NoteFolderWatch& watch = workspace->folderWatch();
        watch.SetWatchLimitForTests(GetParam().watchLimit);
        watch.Start();
        ASSERT_EQ(watch.state(),
                  GetParam().watchLimit < 0 ? NoteFolderWatch::State::Watching : NoteFolderWatch::State::GivenUp);
        // The first tick after the setup looks at everything; the next ones
        // at what changed.
        Tick();
        Tick();
    }
    void TearDown() override {
        workspace.reset();
        SetProgramClock(nullptr);
    }
    void MakeNote(const QString& id, const char* text) {
        dir.write("base/" + id + "/start.kvl", CodePage::ansi().encode(QString::fromUtf8(text)));
        dir.write("base/" + id + "/setup.kvl", SetupLines(id));
    }
    // Sets the folder's and its files' times secondsOld before the clock.
    void Age(const QString& folder, int secondsOld) {
        const qint64 when = clock.now.toSecsSinceEpoch() - secondsOld;
        auto touch = [&](const QString& path) {
            const timespec times[2] = {{when, 0}, {when, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
        };
        for (const QFileInfo& f : QDir(dir.file(folder)).entryInfoList(QDir::Files | QDir::Hidden)) touch(f.absoluteFilePath());
        touch(dir.file(folder));
    }
    void Tick() {
        workspace->CatalogueWatch();
        // Where the watch cannot tell, the look at every folder for a sync
        // tool's copies runs on a thread of its own: waited for.
        while (workspace->conflictSearchRunning()) {
            QSignalSpy ended(workspace.get(), &Workspace::conflictSearchEnded);
            ASSERT_TRUE(ended.wait(10000));
        }
    }
    QStringList Captions() const {
        QStringList out;
        workspace->tree().forEach([&](const CatalogueNode& n) { out << QString(n.depth(), '\t') + n.caption; });
        return out;
    }

    test::TempProgramDir dir;
    test::RecordingDialogs dialogs;
    FixedClock clock;
    std::unique_ptr<SettingsStore> store;
    QTextDocument document;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<QSignalSpy> notices;
};

TEST_P(FolderWatchTest, ASyncConflictCopyInANoteFolderIsTakenAtTheNextTick) {
    const QString copy = "base/" + Id(1) + "/start.sync-conflict-20261216-093012-ABCDEF7.kvl";
    dir.write(copy, "their version");
    Tick();
    ASSERT_EQ(workspace->tree().count(), 3);
    EXPECT_TRUE(Captions()[2].startsWith(QString::fromUtf8("Работа (конфликт "))) << Captions()[2].toStdString();
    EXPECT_EQ(dir.read("base/" + workspace->tree().nodeAt(2)->noteId + "/start.kvl"), "their version");
    EXPECT_FALSE(QFile::exists(dir.file(copy)));
    EXPECT_TRUE(QFile::exists(dir.file("deleted/sync-conflicts/" + Id(1) + "/" + QFileInfo(copy).fileName())));
    Tick();
    EXPECT_EQ(workspace->tree().count(), 3);
    EXPECT_EQ(notices->size(), 1);
}

TEST_P(FolderWatchTest, AnUnnamedFolderIsAdoptedAtItsSecondTick) {
    // Made by another copy whose tree has not come: old enough at once.
    MakeNote(Id(5), "Список покупок");
    Age("base/" + Id(5), 120);
    Tick();
    EXPECT_EQ(workspace->tree().count(), 2);
    Tick();
    ASSERT_EQ(workspace->tree().count(), 4) << Captions().join(", ").toStdString();
    EXPECT_EQ(Captions().last(), QString::fromUtf8("\tСписок покупок"));

    // A folder still being written (young) waits until it is a minute old,
    // though nothing in it changes meanwhile.
    MakeNote(Id(6), "Второй");
    Age("base/" + Id(6), 10);
    Tick();
    Tick();
    EXPECT_EQ(workspace->tree().count(), 4);
    clock.now = clock.now.addSecs(55);
    Tick();
    EXPECT_EQ(workspace->tree().count(), 5);
    EXPECT_EQ(Captions().last(), QString::fromUtf8("\tВторой"));
}

// Another copy removed a node's folder while this copy's tree still names
// it; the archive that brings it back lands outside base/ a tick later.
TEST_P(FolderWatchTest, AKeptNodesFolderComesBackWhenItsArchiveArrivesLater) {
    ASSERT_TRUE(QDir(dir.file("base/" + Id(1))).removeRecursively());
    Tick();
    EXPECT_FALSE(QFileInfo::exists(dir.file("base/" + Id(1))));
    Tick();
    dir.write("deleted/" + Id(1) + "_161226-093012/start.kvl", "archived");
    dir.write("deleted/" + Id(1) + "_161226-093012/setup.kvl", SetupLines(Id(1)));
    Tick();
    EXPECT_EQ(dir.read("base/" + Id(1) + "/start.kvl"), "archived");
    ASSERT_EQ(notices->size(), 1);
    EXPECT_TRUE(notices->at(0).at(0).toString().contains(QString::fromUtf8("Работа"))) << notices->at(0).at(0).toString().toStdString();
    Tick();
    EXPECT_EQ(notices->size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Watch, FolderWatchTest, ::testing::Values(Watching{"watched", -1}, Watching{"limitReached", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvel
