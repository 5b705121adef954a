// What kills leave in base/ — staging folders and half-made note folders —
// settled at the next start, and a new note's folder that only ever
// appears whole.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <utime.h>

#include "catalogue/staging_folders.h"
#include "notes/note_files.h"
#include "platform/error.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

QString Id(int n) { return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0')); }

// Gives a folder and everything directly in it a time hours ago.
void Age(const QString& folder, int hours) {
    const qint64 when = QDateTime::currentSecsSinceEpoch() - hours * 3600;
    const utimbuf times{when, when};
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        ASSERT_EQ(::utime(QFile::encodeName(entry.absoluteFilePath()).constData(), &times), 0);
    ASSERT_EQ(::utime(QFile::encodeName(folder).constData(), &times), 0);
}

QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Each kind of staging folder, as a kill leaves it, an hour old or young.
TEST(StagingFolders, StaleOnesAreSettledYoungOnesLeftToTheirWriter) {
    test::TempProgramDir dir;
    const QString base = dir.file("base");
    struct Case {
        QString name;
        bool old;
        bool gone;  // no longer in base/ under this name after the settling
    };
    const QList<Case> cases{
        {".korvel-import-Ab12Cd", true, true},
        {".korvel-import-Zz99Yy", false, false},  // another copy's import under way
        {"." + Id(5) + ".korvel-restore", true, true},
        {"." + Id(6) + ".korvel-new", true, true},
        {"." + Id(7) + ".korvel-deleting", true, true},  // back into base/<Id(7)>
        {"." + Id(8) + ".korvel-deleting", true, false},  // base/<Id(8)> taken meanwhile
        {".korvel-restore", true, false},                  // a backup's notes: the next restore's
        {".korvel-other", true, false},                    // not ours
    };
    for (const Case& c : cases) {
        dir.write("base/" + c.name + "/" + Id(9) + "/start.kvl", "staged text");
        dir.write("base/" + c.name + "/start.kvl", "staged text");
        if (c.old) Age(base + "/" + c.name, 2);
    }
    dir.write("base/" + Id(8) + "/start.kvl", "written since");
    // A link is never taken for one, nor followed.
    QDir().mkpath(dir.file("outside"));
    dir.write("outside/keep.txt", "keep");
    ASSERT_TRUE(QFile::link(dir.file("outside"), base + "/.korvel-import-link00"));

    const QList<StagingFolder> listed = ListStagingFolders(base, kStaleStagingSeconds);
    QStringList names;
    for (const StagingFolder& f : listed) names << f.name;
    EXPECT_EQ(names, (QStringList{"." + Id(5) + ".korvel-restore", "." + Id(6) + ".korvel-new", "." + Id(7) + ".korvel-deleting",
                                  "." + Id(8) + ".korvel-deleting", ".korvel-import-Ab12Cd", ".korvel-restore"}));

    EXPECT_EQ(SettleStaleStagingFolders(base), 4);
    for (const Case& c : cases) EXPECT_EQ(!QFileInfo::exists(base + "/" + c.name), c.gone) << c.name.toStdString();
    EXPECT_EQ(dir.read("base/" + Id(7) + "/start.kvl"), "staged text");
    EXPECT_EQ(dir.read("base/" + Id(8) + "/start.kvl"), "written since");
    EXPECT_EQ(dir.read("base/." + Id(8) + ".korvel-deleting/start.kvl"), "staged text");
    EXPECT_EQ(dir.read("outside/keep.txt"), "keep");
    EXPECT_TRUE(QFileInfo(base + "/.korvel-import-link00").isSymLink());
}

// A note folder without setup.kvl: only what "new category" left when killed
// between its two files (an empty start.kvl, an hour old) goes.
TEST(StagingFolders, OnlyAnEmptyHalfMadeNoteFolderIsRemoved) {
    test::TempProgramDir dir;
    struct Case {
        const char* what;
        QByteArray text;
        QStringList more;
        int hours;
        bool removed;
    };
    const QList<Case> cases{
        {"an empty start.kvl, old", "", {}, 2, true},
        {"an empty start.kvl, young", "", {}, 0, false},
        {"text in start.kvl", "somebody's words", {}, 2, false},
        {"a settings file", "", {"setup.kvl"}, 2, false},
        {"another file beside", "", {"pic1.jpg"}, 2, false},
    };
    for (int i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const QString folder = dir.file("base/" + Id(10 + i));
        dir.write("base/" + Id(10 + i) + "/start.kvl", c.text);
        for (const QString& name : c.more) dir.write("base/" + Id(10 + i) + "/" + name, "x");
        if (c.hours) Age(folder, c.hours);
    }
    EXPECT_EQ(RemoveStaleDataTemporaries(kStaleStagingSeconds), 1);
    for (int i = 0; i < cases.size(); ++i)
        EXPECT_EQ(!QFileInfo::exists(dir.file("base/" + Id(10 + i))), cases[i].removed) << cases[i].what;
    EXPECT_EQ(dir.read("base/" + Id(12) + "/start.kvl"), "somebody's words");
}

// A new note's folder is made beside base/ and renamed in whole; a kill
// before the rename leaves only the staging folder, which the start removes.
TEST(StagingFolders, ANewNoteFolderAppearsWholeOrNotAtAll) {
    test::TempProgramDir dir;
    CreateNoteFiles(Id(3), {"unlock", Id(3)});
    EXPECT_EQ(Entries(dir.file("base")), QStringList{Id(3)});
    EXPECT_EQ(Entries(dir.file("base/" + Id(3))), (QStringList{"setup.kvl", "start.kvl"}));
    EXPECT_EQ(dir.read("base/" + Id(3) + "/setup.kvl"), "unlock\r\n" + Id(3).toLatin1() + "\r\n");

    // A folder there already (another copy's note): only what it lacks is
    // added, nothing replaced.
    dir.write("base/" + Id(4) + "/start.kvl", "their text");
    CreateNoteFiles(Id(4), {"unlock", Id(4)});
    EXPECT_EQ(dir.read("base/" + Id(4) + "/start.kvl"), "their text");
    EXPECT_TRUE(QFileInfo::exists(dir.file("base/" + Id(4) + "/setup.kvl")));

    // What a kill between the two files leaves now.
    const QString staging = NewNoteStagingFolder(dir.file("base"), Id(5));
    dir.write("base/." + Id(5) + ".korvel-new/start.kvl", "");
    Age(staging, 2);
    EXPECT_FALSE(QFileInfo::exists(dir.file("base/" + Id(5))));
    EXPECT_EQ(RemoveStaleDataTemporaries(kStaleStagingSeconds), 1);
    EXPECT_EQ(Entries(dir.file("base")), (QStringList{Id(3), Id(4)}));

    // A folder that cannot be made: Error, and no staging folder stays.
    dir.write("base/" + Id(6), "a file where the folder goes");
    EXPECT_THROW(CreateNoteFiles(Id(6), {"unlock", Id(6)}), Error);
    EXPECT_EQ(Entries(dir.file("base")), (QStringList{Id(3), Id(4), Id(6)}));
}

}  // namespace
}  // namespace korvel
