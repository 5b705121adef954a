// korvel-cli check: the problems of a data folder, listed without changing it.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <utime.h>

#include "catalogue/place_record.h"
#include "platform/code_page.h"
#include "support/cli_run.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

QString Id(int i) { return QStringLiteral("0000000000000000000000000000000%1").arg(i); }

class CheckCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("test.tre", CodePage::ansi().encode(QString::fromUtf8("Работа\r\n\tПроекты\r\nДом\r\n")));
        dir.write("test.ids", (Id(0) + "\r\n" + Id(1) + "\r\n" + Id(2) + "\r\n").toLatin1());
        dir.write("test.ims", "0\r\n0\r\n0\r\n");
        for (int i = 0; i < 3; ++i) dir.write("base/" + Id(i) + "/start.kvl", "text");
    }
    test::CliRun Check() { return test::RunCli(KORVEL_CLI, {"--dir", dir.path(), "check"}); }
    // Every file of the folder with its bytes: the check must change none.
    QMap<QString, QByteArray> Files() const {
        QMap<QString, QByteArray> files;
        QDir root(dir.path());
        std::function<void(const QString&)> walk = [&](const QString& folder) {
            for (const QFileInfo& e : QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
                if (e.isDir()) {
                    files[root.relativeFilePath(e.absoluteFilePath()) + "/"] = {};
                    walk(e.absoluteFilePath());
                } else {
                    QFile f(e.absoluteFilePath());
                    files[root.relativeFilePath(e.absoluteFilePath())] = f.open(QIODevice::ReadOnly) ? f.readAll() : "?";
                }
            }
        };
        walk(dir.path());
        return files;
    }
    test::TempProgramDir dir;
};

TEST_F(CheckCliTest, AHealthyFolderListsNothing) {
    test::CliRun r = Check();
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "");
}

// Each kind of damage is listed, and the folder is left exactly as it was
// (a commit record is not finished, a temporary not removed).
TEST_F(CheckCliTest, ListsEveryKindOfProblemAndChangesNothing) {
    dir.write("test.ids", (Id(0) + "\r\n" + Id(2) + "\r\n" + Id(2) + "\r\n").toLatin1());  // Проекты takes Дом's id
    dir.write("test.ims", "0\r\n0\r\n");                                                      // one line short
    QDir(dir.file("base/" + Id(2))).removeRecursively();                                       // Дом's folder gone
    dir.write("base/" + Id(5) + "/start.kvl", "nobody names me");                              // an orphan
    dir.write("base/not-a-note/start.kvl", "x");                                               // not a NoteId: no orphan
    // Place records: an orphan's own names the caption it comes back with;
    // one copied from another note names nothing; a record is no orphan,
    // nor is one that disagrees with the tree a problem.
    dir.write("base/" + Id(5) + "/node.kvl", EncodePlaceRecord({Id(5), QString::fromUtf8("Покупки"), Id(0), "", 0, 3}));
    dir.write("base/" + Id(1) + "/node.kvl", EncodePlaceRecord({Id(5), "Elsewhere", "", "", 0, 0}));
    dir.write("base/" + Id(0) + "/node.kvl", EncodePlaceRecord({Id(0), "Old caption", Id(9), "", 4, 2}));
    dir.write("test.commit", "test.tre\n");
    dir.write("base/" + Id(0) + "/.start.kvl.korvel-tmp-old", "half");
    dir.write("base/" + Id(0) + "/.setup.kvl.korvel-tmp-new", "half");
    QFile old(dir.file("base/" + Id(0) + "/.start.kvl.korvel-tmp-old"));
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTime().addSecs(-7200), QFileDevice::FileModificationTime));
    old.close();
    // What sync tools keep of both sides; a caption saying so is no copy.
    dir.write("base/" + Id(0) + "/start.sync-conflict-20261216-093012-ABCDEF7.kvl", "theirs");
    dir.write("test (Anna's conflicted copy 2026-12-16).tre", "Other\r\n");
    dir.write("base/" + Id(0) + "/start (conflicted copy).kvl", "not one");
    const auto before = Files();

    test::CliRun r = Check();
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    const QStringList expected = {
        "catalogue\ttest.commit\ta save was cut short; the program finishes it when it next reads the catalogue",
        "catalogue\ttest.ims\t2 lines for the 3 nodes of test.tre",
        "duplicate\t" + Id(2) + QString::fromUtf8("\tРабота / Проекты | Дом"),
        "missing\t" + Id(2) + QString::fromUtf8("\tРабота / Проекты"),
        "orphan\t" + Id(1) + "\tbase/" + Id(1) + "/",
        "orphan\t" + Id(5) + "\tbase/" + Id(5) + QString::fromUtf8("/ (node.kvl: \"Покупки\")"),
        "temporary\tbase/" + Id(0) + "/.start.kvl.korvel-tmp-old\tleft by a write of start.kvl",
        "conflict\ttest (Anna's conflicted copy 2026-12-16).tre\ttest.tre",
        "conflict\tbase/" + Id(0) + "/start.sync-conflict-20261216-093012-ABCDEF7.kvl\t" + Id(0),
    };
    EXPECT_EQ(lines, expected) << r.out.toStdString();
    EXPECT_EQ(Files(), before);
}

// Staging folders a kill left in base/ (an hour untouched) are listed; one
// another copy is filling right now is not, nor a hidden folder of others.
TEST_F(CheckCliTest, StagingFoldersLeftByKillsAreListed) {
    auto age = [&](const QString& folder) {
        for (const QString& path : {dir.file(folder + "/start.kvl"), dir.file(folder)}) {
            const qint64 when = QDateTime::currentSecsSinceEpoch() - 7200;
            const utimbuf times{when, when};
            ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0) << path.toStdString();
        }
    };
    for (const QString& name : {QString("base/.korvel-import-Ab12Cd"), "base/." + Id(7) + ".korvel-new", "base/." + Id(8) + ".korvel-deleting",
                                QString("base/.korvel-import-young0"), QString("base/.hidden-of-others")}) {
        dir.write(name + "/start.kvl", "x");
        if (!name.contains("young") && !name.contains("others")) age(name);
    }
    age("base/.hidden-of-others");
    const auto before = Files();
    test::CliRun r = Check();
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_EQ(r.out.split('\n', Qt::SkipEmptyParts),
              (QStringList{"staging\tbase/." + Id(7) + ".korvel-new/\tnew note " + Id(7) + ", left by an interrupted \"new category\"",
                           "staging\tbase/." + Id(8) + ".korvel-deleting/\tnote " + Id(8) +
                               " set aside by an interrupted deletion; the program puts it back",
                           "staging\tbase/.korvel-import-Ab12Cd/\tan import's note folders, left by an interrupted import"}))
        << r.out.toStdString();
    EXPECT_EQ(Files(), before);
}

TEST_F(CheckCliTest, AFolderThatCannotBeReadIsExitTwo) {
    test::CliRun r = test::RunCli(KORVEL_CLI, {"--dir", dir.file("no-such-folder"), "check"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(test::RunCli(KORVEL_CLI, {"--dir", dir.path(), "check", "extra"}).exitCode, 1);
}

}  // namespace
}  // namespace korvel
