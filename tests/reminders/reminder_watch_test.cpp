// The reminder passes that read only the note folders a watch says changed:
// over a folder changed at random they give what a whole pass gives, and
// through the service a reminder another process adds, removes or rewrites
// is seen at the next pass, with the watch and with the watch given up.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/app_dir.h"
#include "platform/clock.h"
#include "platform/note_folder_watch.h"
#include "reminders/reminder_scan.h"
#include "reminders/reminder_service.h"
#include "support/fifo.h"
#include "support/temp_program_dir.h"
#include "support/test_seed.h"

namespace korvel {
namespace {

QByteArray ReminderBytes(const QDateTime& when, const QString& title) {
    return QStringLiteral("remind\r\n%1\r\n%2\r\n%3\r\n0\r\n%4\r\n")
        .arg(when.date().toString("dd.MM.yyyy"))
        .arg(when.time().hour())
        .arg(when.time().minute())
        .arg(title)
        .toUtf8();
}

// Replaced as a whole, as the program and sync tools write: a new file
// renamed over the old.
void WriteByRename(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    const QString temporary = QFileInfo(path).path() + "/.tmp-" + QFileInfo(path).fileName();
    QFile f(temporary);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
    f.close();
    ASSERT_EQ(::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()), 0);
}

// Written over in place: the same file, truncated and written again.
void WriteInPlace(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

std::string Describe(const ScanResult& r) {
    std::string out = "notes " + std::to_string(r.noteCount) + ", reminders " + std::to_string(r.reminderCount) + "\n";
    for (const ScanEntry& e : r.entries)
        out += "  " + e.noteId.toStdString() + " | " + e.text.toStdString() + " | " + std::to_string(int(e.state)) +
               (e.dueNow ? " now" : "") + (e.overdue ? " overdue" : "") + " | " + e.title.toStdString() + "\n";
    for (const SkippedReminder& s : r.skipped) out += "  skipped " + s.noteId.toStdString() + ": " + s.reason.toStdString() + "\n";
    return out;
}

// ---------------------------------------------------------------- the watch itself

QSet<QByteArray> Names(std::initializer_list<const char*> names) {
    QSet<QByteArray> set;
    for (const char* name : names) set.insert(name);
    return set;
}

// A change in a folder names that folder; an entry of base/ coming or going
// names it and base/; a folder made later is watched before anyone is told
// of it; a link is named every time (its target changes unseen); lost
// events and a base/ replaced mean everything, and the watch sets itself up
// again.
TEST(NoteFolderWatch, NamesTheFoldersThatChangedAndEverythingWhenItCannotTell) {
    test::TempProgramDir dir;
    dir.write("base/a/start.kvl", "a");
    dir.write("base/b/start.kvl", "b");
    NoteFolderWatch watch(dir.file("base"));
    const int reader = watch.AddReader();
    const int other = watch.AddReader();
    EXPECT_TRUE(watch.Take(reader).everything);  // not set up yet
    watch.Start();
    ASSERT_EQ(watch.state(), NoteFolderWatch::State::Watching) << watch.givenUpReason().toStdString();
    EXPECT_TRUE(watch.Take(reader).everything);  // the first look after the setup is whole
    FolderChanges changes = watch.Take(reader);
    EXPECT_FALSE(changes.everything);
    EXPECT_FALSE(changes.baseChanged);
    EXPECT_TRUE(changes.names.isEmpty());

    WriteInPlace(dir.file("base/a/remind.kvl"), "x");
    changes = watch.Take(reader);
    EXPECT_FALSE(changes.everything);
    EXPECT_FALSE(changes.baseChanged);
    EXPECT_EQ(changes.names, Names({"a"}));

    QDir().mkpath(dir.file("base/c"));
    changes = watch.Take(reader);
    EXPECT_TRUE(changes.baseChanged);
    EXPECT_EQ(changes.names, Names({"c"}));
    WriteInPlace(dir.file("base/c/remind.kvl"), "x");  // its watch came with the event
    EXPECT_EQ(watch.Take(reader).names, Names({"c"}));
    EXPECT_TRUE(watch.Take(reader).names.isEmpty());

    ASSERT_TRUE(QFile::link(dir.file("base/b"), dir.file("base/link")));
    EXPECT_EQ(watch.Take(reader).names, Names({"link"}));
    EXPECT_EQ(watch.Take(reader).names, Names({"link"}));
    ASSERT_TRUE(QFile::rename(dir.file("base/a"), dir.file("base/renamed")));
    changes = watch.Take(reader);
    EXPECT_EQ(changes.names, Names({"a", "renamed", "link"}));
    WriteInPlace(dir.file("base/renamed/start.kvl"), "y");  // the watch follows the new name
    EXPECT_EQ(watch.Take(reader).names, Names({"renamed", "link"}));

    // The other reader was told all the same, once.
    changes = watch.Take(other);
    EXPECT_TRUE(changes.everything);  // its first answer from this setup
    EXPECT_EQ(watch.Take(other).names, Names({"link"}));

    // More events than the kernel's queue holds: everything, then a new setup.
    QFile limitFile("/proc/sys/fs/inotify/max_queued_events");
    ASSERT_TRUE(limitFile.open(QIODevice::ReadOnly));
    const int queued = limitFile.readAll().trimmed().toInt();
    ASSERT_GT(queued, 0);
    ASSERT_LT(queued, 1 << 20) << "too many files to make";
    for (int i = 0; i < queued / 2 + 100; ++i) {
        const int fd = ::open(QFile::encodeName(dir.file(QStringLiteral("base/b/f%1").arg(i))).constData(),
                              O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    EXPECT_TRUE(watch.Take(reader).everything);
    EXPECT_EQ(watch.state(), NoteFolderWatch::State::Idle);
    watch.Start();
    EXPECT_TRUE(watch.Take(reader).everything);
    EXPECT_EQ(watch.Take(reader).names, Names({"link"}));
    WriteInPlace(dir.file("base/c/remind.kvl"), "z");
    EXPECT_EQ(watch.Take(reader).names, Names({"c", "link"}));

    // base/ replaced as a whole.
    ASSERT_TRUE(QFile::rename(dir.file("base"), dir.file("base-old")));
    ASSERT_TRUE(QDir().mkpath(dir.file("base")));
    EXPECT_TRUE(watch.Take(reader).everything);
    watch.Start();
    EXPECT_EQ(watch.state(), NoteFolderWatch::State::Watching);
    EXPECT_TRUE(watch.Take(reader).everything);
    QDir().mkpath(dir.file("base/d"));
    EXPECT_EQ(watch.Take(reader).names, Names({"d"}));
}

// Set up on a thread of its own: answers are "everything" until it is
// watching; a watch let go of while it sets up ends at once.
TEST(NoteFolderWatch, SetsItselfUpOnAThreadOfItsOwn) {
    test::TempProgramDir dir;
    for (int i = 0; i < 300; ++i) QDir().mkpath(dir.file(QStringLiteral("base/n%1").arg(i)));
    {
        NoteFolderWatch watch(dir.file("base"));
        const int reader = watch.AddReader();
        watch.StartInBackground();
        watch.StartInBackground();  // one setup at a time
        QElapsedTimer waited;
        waited.start();
        while (watch.state() != NoteFolderWatch::State::Watching && waited.elapsed() < 10000) {
            EXPECT_TRUE(watch.Take(reader).everything);
            QThread::msleep(5);
        }
        ASSERT_EQ(watch.state(), NoteFolderWatch::State::Watching);
        EXPECT_TRUE(watch.Take(reader).everything);
        EXPECT_FALSE(watch.Take(reader).everything);
        WriteInPlace(dir.file("base/n299/remind.kvl"), "x");
        EXPECT_EQ(watch.Take(reader).names, Names({"n299"}));
    }
    for (int i = 0; i < 5; ++i) {
        NoteFolderWatch watch(dir.file("base"));
        watch.StartInBackground();
    }
}

// The system's watch limit reached part way (forced): every answer is
// everything from then on, and no watch is left behind.
TEST(NoteFolderWatch, AReachedWatchLimitGivesUpForFullPasses) {
    test::TempProgramDir dir;
    for (const char* name : {"a", "b", "c"}) dir.write(QStringLiteral("base/%1/start.kvl").arg(name), "x");
    {
        NoteFolderWatch watch(dir.file("base"));
        const int reader = watch.AddReader();
        watch.SetWatchLimitForTests(3);
        watch.Start();
        EXPECT_EQ(watch.state(), NoteFolderWatch::State::GivenUp);
        EXPECT_FALSE(watch.givenUpReason().isEmpty());
        EXPECT_TRUE(watch.Take(reader).everything);
        EXPECT_TRUE(watch.Take(reader).everything);
        watch.Start();  // given up for good
        EXPECT_EQ(watch.state(), NoteFolderWatch::State::GivenUp);
    }
    {
        // Reached later, by a folder made while watching.
        NoteFolderWatch watch(dir.file("base"));
        const int reader = watch.AddReader();
        watch.SetWatchLimitForTests(4);
        watch.Start();
        ASSERT_EQ(watch.state(), NoteFolderWatch::State::Watching);
        watch.Take(reader);
        QDir().mkpath(dir.file("base/d"));
        EXPECT_TRUE(watch.Take(reader).everything);
        EXPECT_EQ(watch.state(), NoteFolderWatch::State::GivenUp);
        EXPECT_TRUE(watch.Take(reader).everything);
    }
}

// ---------------------------------------------------------------- the cached pass against a whole one

class FixedClock : public Clock {
public:
    QDateTime Now() const override { return now; }
    QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(14, 50));
};

// Random changes of every kind a folder sees, a few between passes: each
// cached pass (reading only what the watch names) gives what a whole pass
// over the same folder gives, announcements included, and only the first
// pass reads every folder.
TEST(ReminderPassCache, GivesWhatAWholePassGivesOverAFolderChangedAtRandom) {
    test::TempProgramDir dir;
    const QString base = dir.file("base/");
    QDir().mkpath(base);
    const quint32 seed = test::TestSeed("KORVEL_REMINDER_WATCH_SEED");
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto pick = [&](int n) { return int(random() % quint32(n)); };
    auto name = [&] { return QStringLiteral("n%1").arg(pick(14), 2, 10, QLatin1Char('0')); };
    for (int i = 0; i < 10; ++i) {
        dir.write("base/" + QStringLiteral("n%1").arg(i, 2, 10, QLatin1Char('0')) + "/start.kvl", "text");
        if (i % 2 == 0)
            dir.write("base/" + QStringLiteral("n%1").arg(i, 2, 10, QLatin1Char('0')) + "/remind.kvl",
                      ReminderBytes(QDateTime(QDate(2026, 3, 10), QTime(15, 0)).addDays(i - 5), QStringLiteral("r%1").arg(i)));
    }
    FixedClock clock;
    NoteFolderWatch watch(base);
    const int reader = watch.AddReader();
    watch.Start();
    ASSERT_EQ(watch.state(), NoteFolderWatch::State::Watching) << watch.givenUpReason().toStdString();
    ReminderPassCache cache(std::chrono::milliseconds(0));

    auto reminder = [&] {
        // Mostly due soon, some due at this very minute, some broken.
        switch (pick(8)) {
        case 0:
            return QByteArray("remind\r\nnot a date\r\n1\r\n1\r\n0\r\nbroken\r\n");
        case 1:
            return QByteArray("remind\r\n10.03.2026\r\n");
        case 2:
            return QByteArray("remind\r\n10.03.2026\r\nnoon\r\n5\r\n0\r\nbad hour today\r\n");
        case 3:
            return ReminderBytes(clock.now, QStringLiteral("at its minute %1").arg(pick(100)));
        default:
            return ReminderBytes(clock.now.addSecs(60 * (pick(6000) - 3000)), QStringLiteral("title %1").arg(pick(100)));
        }
    };

    int gateCached = 0;
    int gateWhole = 0;
    for (int round = 0; round < 300; ++round) {
        QStringList done;
        for (int change = pick(3) + 1; change > 0; --change) {
            const QString note = name();
            const QString folder = base + note;
            const QString file = folder + "/remind.kvl";
            const int kind = pick(13);
            done << QStringLiteral("%1 %2").arg(kind).arg(note);
            const bool realFolder = QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink();
            const bool free = !QFileInfo::exists(folder) && !QFileInfo(folder).isSymLink();
            // Written through a link: the target's folder changes, the link's name raises nothing.
            const bool linked = QFileInfo(folder).isSymLink() && QFileInfo(folder).isDir();
            // Whatever held the reminder's place (a folder, a FIFO) goes first.
            auto clearPlace = [&] {
                if (QFileInfo(file).isDir()) QDir(file).removeRecursively();
                if (QFileInfo::exists(file) && !QFileInfo(file).isFile()) QFile::remove(file);
            };
            switch (kind) {
            case 0:  // a new reminder, or a new one over the old, by rename
            case 1:
                if (realFolder || free || linked) {
                    clearPlace();
                    WriteByRename(file, reminder());
                }
                break;
            case 2:  // written over in place
                if (realFolder || linked) {
                    clearPlace();
                    WriteInPlace(file, reminder());
                }
                break;
            case 3:  // removed
                if (realFolder) clearPlace();
                QFile::remove(file);
                break;
            case 4:  // the whole folder removed
                if (QFileInfo(folder).isSymLink())
                    QFile::remove(folder);
                else
                    QDir(folder).removeRecursively();
                break;
            case 5: {  // renamed to another note's name
                const QString other = base + name();
                if (!QFileInfo::exists(other) && !QFileInfo(other).isSymLink()) QFile::rename(folder, other);
                break;
            }
            case 6:  // not a file that reads: a folder, a FIFO, too large
                if (realFolder) {
                    clearPlace();
                    QFile::remove(file);
                    switch (pick(3)) {
                    case 0:
                        QDir().mkpath(file);
                        break;
                    case 1:
                        test::MakeFifo(file);
                        break;
                    default:
                        WriteInPlace(file, QByteArray(70 * 1024, 'x'));
                    }
                }
                break;
            case 7:  // a stray file in base/ comes or goes
                if (!QFile::remove(base + "stray.txt")) dir.write("base/stray.txt", "x");
                break;
            case 8:  // another file of the note changes
                if (realFolder) WriteByRename(folder + "/start.kvl", "more text");
                break;
            case 9:  // a link in base/ to a note folder: its target changes without an event of its own
                if (free)
                    QFile::link(base + QStringLiteral("n%1").arg(pick(10), 2, 10, QLatin1Char('0')), folder);
                break;
            case 10:  // a folder made with its files at once
                if (free) {
                    QDir().mkpath(folder);
                    WriteInPlace(file, reminder());
                }
                break;
            case 11:  // a whole folder put in place by rename
                if (free) {
                    WriteInPlace(dir.file("staged/remind.kvl"), reminder());
                    QFile::rename(dir.file("staged"), folder);
                }
                break;
            default:  // time goes on
                clock.now = clock.now.addSecs(60 * (pick(120) + 1));
            }
        }
        SCOPED_TRACE("round " + std::to_string(round) + ": " + done.join(", ").toStdString());
        const ScanResult cached = cache.Pass(base, clock.now, watch.Take(reader));
        const ScanResult whole = ScanReminders(base, clock.now);
        ASSERT_EQ(Describe(cached), Describe(whole));
        ASSERT_EQ(PassAlerts(cached, gateCached), PassAlerts(whole, gateWhole));
        gateCached = gateWhole = AdvanceAlertGate(gateCached);
    }
    EXPECT_EQ(watch.state(), NoteFolderWatch::State::Watching);
    EXPECT_EQ(cache.fullReads(), 1);
}

// ---------------------------------------------------------------- through the service

struct Watching {
    const char* name;
    int watchLimit;  // -1: the system's
};

void PrintTo(const Watching& watching, std::ostream* out) { *out << watching.name; }

class ReminderWatchTest : public ::testing::TestWithParam<Watching> {
protected:
    void SetUp() override {
        QDir().mkpath(dir.file("base"));
        for (int i = 0; i < 5; ++i) dir.write(QStringLiteral("base/old%1/start.kvl").arg(i), "text");
        dir.write("base/old0/remind.kvl", ReminderBytes(clock.now.addSecs(3600), "old"));
        SetProgramClock(&clock);
        watch = std::make_shared<NoteFolderWatch>(AppDir() + "base/");
        watch->SetWatchLimitForTests(GetParam().watchLimit);
        watch->Start();
        service.SetFolderWatch(watch);
    }
    void TearDown() override { SetProgramClock(nullptr); }

    // One tick of the scan timer and its pass.
    ScanResult Pass() {
        QSignalSpy applied(&service, &ReminderService::passApplied);
        service.Tick();
        EXPECT_TRUE(applied.wait(10000));
        return applied.isEmpty() ? ScanResult{} : applied[0][0].value<ScanResult>();
    }
    // Another process changes the folder (a sync tool, another copy);
    // $CONTENT holds lines.
    void Outside(const QString& script, const QByteArray& lines = QByteArray()) {
        QProcess shell;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CONTENT", QString::fromUtf8(lines));
        shell.setProcessEnvironment(env);
        shell.setWorkingDirectory(dir.file("base"));
        shell.start("sh", {"-ec", script});
        ASSERT_TRUE(shell.waitForFinished(10000));
        ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    }
    static ScanEntry Entry(const ScanResult& pass, const QString& noteId) {
        for (const ScanEntry& e : pass.entries)
            if (e.noteId == noteId) return e;
        return ScanEntry{};
    }

    test::TempProgramDir dir;
    FixedClock clock;
    QTimer timer;
    QStringList upcoming;
    int gate = 0;
    ReminderService service{timer, upcoming, gate};
    std::shared_ptr<NoteFolderWatch> watch;
};

TEST_P(ReminderWatchTest, AReminderAddedRemovedOrRewrittenElsewhereIsSeenAtTheNextPass) {
    EXPECT_EQ(watch->state(), GetParam().watchLimit < 0 ? NoteFolderWatch::State::Watching : NoteFolderWatch::State::GivenUp);
    ScanResult pass = Pass();
    EXPECT_EQ(upcoming, QStringList{"old0"});
    EXPECT_EQ(pass.noteCount, 5);

    // A note never seen before, with its reminder.
    Outside("mkdir fresh && printf '%s' \"$CONTENT\" > fresh/remind.kvl", ReminderBytes(clock.now.addSecs(20 * 60), "new"));
    pass = Pass();
    EXPECT_EQ(upcoming, (QStringList{"fresh", "old0"}));
    EXPECT_EQ(pass.noteCount, 6);
    EXPECT_EQ(Entry(pass, "fresh").text, QString::fromUtf8("new через 20 мин."));

    // Written over in place, no rename: the new one, due at this minute.
    Outside("printf '%s' \"$CONTENT\" > fresh/remind.kvl", ReminderBytes(clock.now, "changed"));
    pass = Pass();
    EXPECT_EQ(Entry(pass, "fresh").title, "changed") << Describe(pass);
    EXPECT_TRUE(Entry(pass, "fresh").dueNow) << Describe(pass);

    // Removed: gone from the list.
    Outside("rm fresh/remind.kvl");
    pass = Pass();
    EXPECT_EQ(upcoming, QStringList{"old0"});
    EXPECT_EQ(pass.reminderCount, 1);

    // Time alone moves an entry on: nothing is read for it.
    clock.now = clock.now.addSecs(2 * 3600);
    pass = Pass();
    EXPECT_TRUE(pass.entries.first().overdue) << Describe(pass);
}

// A sync tool makes the folder first, then its files one by one, the
// reminder last under a temporary name renamed into place; a pass between
// any two steps lists what is there.
TEST_P(ReminderWatchTest, AFolderASyncToolFillsFileByFileIsPickedUp) {
    Pass();
    Outside("mkdir synced");
    ScanResult pass = Pass();
    EXPECT_EQ(pass.noteCount, 6);
    EXPECT_EQ(pass.reminderCount, 1);
    Outside("printf 'text' > synced/start.kvl; printf 'unlock' > synced/setup.kvl");
    Pass();
    Outside("printf '%s' \"$CONTENT\" > synced/.syncthing.remind.kvl.tmp", ReminderBytes(clock.now.addDays(1), "synced"));
    pass = Pass();
    EXPECT_EQ(pass.reminderCount, 1);
    Outside("mv synced/.syncthing.remind.kvl.tmp synced/remind.kvl");
    pass = Pass();
    EXPECT_EQ(upcoming, (QStringList{"old0", "synced"}));
    EXPECT_EQ(Entry(pass, "synced").text, QString::fromUtf8("synced через 1 д."));

    // A folder that arrives whole between two passes, moved in from beside.
    Outside("mkdir ../incoming; printf '%s' \"$CONTENT\" > ../incoming/remind.kvl; mv ../incoming moved",
            ReminderBytes(clock.now.addDays(2), "moved in"));
    pass = Pass();
    EXPECT_EQ(upcoming, (QStringList{"moved", "old0", "synced"}));
}

INSTANTIATE_TEST_SUITE_P(Watch, ReminderWatchTest,
                         ::testing::Values(Watching{"watched", -1}, Watching{"limitReached", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvel
