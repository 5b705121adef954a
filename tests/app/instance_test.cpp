// One copy of the window program per data folder, with real processes: the
// program file is copied into a temporary program folder and started there.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <QMap>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "app/main_window.h"
#include "platform/ui/instance_guard.h"
#include "platform/instance_lock.h"
#include "support/file_state.h"
#include "support/held_command.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

const QString kNote = QString(32, 'a');

// A data folder with the program file beside it and a catalogue of one note.
struct ProgramFolder {
    ProgramFolder() {
        dir.write("test.tre", "Заметка\r\n");
        dir.write("test.ids", (kNote + "\r\n").toLatin1());
        dir.write("test.ims", "3\r\n");
        dir.write("base/" + kNote + "/start.kvl", "some words\r\n");
        dir.write("base/" + kNote + "/setup.kvl", "unlock\r\n" + kNote.toLatin1() + "\r\n8\r\n0\r\n0\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n");
        dir.write("pw", "secret\n");
        program = dir.file("korvel");
        EXPECT_TRUE(QFile::copy(KORVEL_PROGRAM, program));
    }
    std::unique_ptr<QProcess> Start() const {
        auto process = std::make_unique<QProcess>();
        process->setProgram(program);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start();
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }
    // What the folder holds, each file with its bytes and time.
    QMap<QString, QString> Snapshot() const {
        QMap<QString, QString> files;
        for (const QString& name : QStringList{"test.tre", "test.ids", "test.ims", "base/" + kNote + "/start.kvl", "base/" + kNote + "/setup.kvl"})
            files[name] = QString::fromLatin1(test::Bytes(dir.file(name)).toHex()) + ' ' +
                          QString::number(QFileInfo(dir.file(name)).lastModified().toMSecsSinceEpoch());
        files["names"] = test::Names(dir.path()).join(',');
        return files;
    }
    test::TempProgramDir dir;
    QString program;
};

// The pid that holds the folder's lock, or 0.
qint64 Holder(const ProgramFolder& folder) {
    const InstanceHolder holder = InstanceHolderOf(folder.dir.path());
    return holder.held ? holder.pid : 0;
}

int Mode(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Waits until the process holds the lock and its socket takes connections.
bool WaitRunning(const ProgramFolder& folder, const QProcess& process) {
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        if (Holder(folder) == process.processId()) {
            QLocalSocket socket;
            socket.connectToServer(InstanceNamesFor(folder.dir.path()).socket);
            if (socket.waitForConnected(200)) return true;
        }
        if (process.state() != QProcess::Running) return false;
        QThread::msleep(50);
    }
    return false;
}

void Stop(QProcess& process) {
    process.terminate();
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

TEST(Instance, ASecondStartEndsAtOnceAndTouchesNothing) {
    ProgramFolder folder;
    auto first = folder.Start();
    ASSERT_TRUE(WaitRunning(folder, *first));
    QThread::msleep(500);  // the first showing is over
    const auto before = folder.Snapshot();

    auto second = folder.Start();
    ASSERT_TRUE(second->waitForFinished(8000)) << "the second copy is still running";
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(Holder(folder), first->processId());
    EXPECT_EQ(folder.Snapshot(), before);

    // A command that writes into the folder refuses while the program runs.
    QProcess cli;
    cli.start(KORVEL_CLI, {"--dir", folder.dir.path(), "protect", kNote, "--password-file", folder.dir.file("pw")});
    ASSERT_TRUE(cli.waitForFinished(30000));
    EXPECT_EQ(cli.exitCode(), 2);
    EXPECT_TRUE(cli.readAllStandardError().contains("Korvel is running on this folder; close it first"));
    EXPECT_EQ(folder.Snapshot(), before);
    Stop(*first);
}

TEST(Instance, TheRunningCopyAnswersTheAskAndIgnoresAnythingElse) {
    ProgramFolder folder;
    auto running = folder.Start();
    ASSERT_TRUE(WaitRunning(folder, *running));
    const QString name = InstanceNamesFor(folder.dir.path()).socket;
    {
        QLocalSocket socket;
        socket.connectToServer(name);
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write("1 4242\n");
        QDeadlineTimer deadline(5000);
        while (!socket.canReadLine() && socket.waitForReadyRead(int(deadline.remainingTime()))) {
        }
        EXPECT_EQ(socket.readLine(), "2 " + QByteArray::number(running->processId()) + "\n");
    }
    {
        QLocalSocket socket;
        socket.connectToServer(name);
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write("3 4242\n");
        EXPECT_FALSE(socket.waitForReadyRead(1000) && socket.canReadLine());
    }
    EXPECT_EQ(running->state(), QProcess::Running);
    Stop(*running);
}

TEST(Instance, AfterTheRunningCopyIsKilledTheNextStartRuns) {
    ProgramFolder folder;
    auto first = folder.Start();
    ASSERT_TRUE(WaitRunning(folder, *first));
    first->kill();  // SIGKILL: the lock file and the socket stay behind
    ASSERT_TRUE(first->waitForFinished(5000));
    ASSERT_TRUE(QFileInfo::exists(InstanceNamesFor(folder.dir.path()).lockFile));

    auto next = folder.Start();
    EXPECT_TRUE(WaitRunning(folder, *next)) << "the next start did not take over the lock";
    EXPECT_EQ(next->state(), QProcess::Running);
    Stop(*next);
    // A normal end leaves the folder free.
    EXPECT_FALSE(IsProgramRunningOn(folder.dir.path()));
}

TEST(Instance, ACopyOnAnotherDataFolderRunsAlongside) {
    ProgramFolder one, other;
    auto first = one.Start();
    ASSERT_TRUE(WaitRunning(one, *first));
    auto second = other.Start();
    EXPECT_TRUE(WaitRunning(other, *second));
    EXPECT_FALSE(second->waitForFinished(1000));
    EXPECT_EQ(first->state(), QProcess::Running);
    Stop(*first);
    Stop(*second);
}

// Whatever a lock file left behind says, only a living holder of the
// kernel's lock keeps the program out: one naming another host (a renamed
// machine, a runtime folder shared with a container), a living process that
// does not hold it, or rubbish is taken over. What the copy then holds is
// the user's alone.
TEST(Instance, LockFilesNoLivingProcessHoldsNeverKeepTheProgramOut) {
    ProgramFolder folder;
    const InstanceNames names = InstanceNamesFor(folder.dir.path());
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    QByteArray rubbish;
    for (int i = 0; i < 4096; ++i) rubbish += char(i * 61);
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"another host", self + "\nKorvel\nrenamed-machine\n"},
        {"a living unrelated process of this host", self + "\nKorvel\n" + QSysInfo::machineHostName().toUtf8() + "\n"},
        {"rubbish", rubbish},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(test::WriteRaw(names.lockFile, c.bytes));
        ASSERT_EQ(::chmod(QFile::encodeName(names.lockFile).constData(), 0644), 0);
        // Left by the copy before, or rubbish in its place.
        QFile::remove(names.socket);
        ASSERT_TRUE(test::WriteRaw(names.socket, c.bytes));
        auto running = folder.Start();
        ASSERT_TRUE(WaitRunning(folder, *running)) << "the start did not take over the lock";
        EXPECT_EQ(Mode(QFileInfo(names.lockFile).absolutePath()), 0700);
        EXPECT_EQ(Mode(names.lockFile), 0600);
        // The socket is narrowed to 0600 just after it starts listening (it
        // is the user's alone from the first moment, in a 0700 folder).
        EXPECT_EQ(Mode(names.socket) & 077, 0);
        for (int i = 0; i < 100 && (Mode(names.socket) & 0777) != 0600; ++i) QThread::msleep(20);
        EXPECT_EQ(Mode(names.socket) & 0777, 0600);
        EXPECT_TRUE(IsProgramRunningOn(folder.dir.path()));
        Stop(*running);
    }
}

// korvel-cli protect held in the middle of its command (it waits for its
// password): a window start neither runs alongside nor gives up at once, and
// runs once the command is done.
TEST(Instance, AStartDuringACliWriteWaitsForItThenRuns) {
    ProgramFolder folder;
    auto cli = test::StartHeldCommand(KORVEL_CLI, folder.dir.path(), {"protect", kNote});
    ASSERT_TRUE(cli) << "the held protect never took the lock";
    const auto before = folder.Snapshot();
    auto window = folder.Start();
    EXPECT_FALSE(window->waitForFinished(2000)) << "it gave up at once";
    EXPECT_EQ(Holder(folder), cli->processId());
    EXPECT_EQ(folder.Snapshot(), before);

    EXPECT_EQ(test::FinishHeldCommand(*cli, "secret"), 0) << cli->readAllStandardError().toStdString();
    EXPECT_TRUE(WaitRunning(folder, *window)) << "the start did not run after the command";
    EXPECT_TRUE(folder.dir.read("base/" + kNote + "/setup.kvl").startsWith("lock\r\n"));
    Stop(*window);
}

TEST(Instance, AStartWaitingForACliWriteRunsWhenTheCliIsKilled) {
    ProgramFolder folder;
    auto cli = test::StartHeldCommand(KORVEL_CLI, folder.dir.path(), {"protect", kNote});
    ASSERT_TRUE(cli);
    auto window = folder.Start();
    EXPECT_FALSE(window->waitForFinished(1000));
    cli->kill();  // SIGKILL: the lock file stays, naming the dead command
    ASSERT_TRUE(cli->waitForFinished(5000));
    EXPECT_TRUE(WaitRunning(folder, *window)) << "the start did not take over from the dead command";
    // And a write now meets the window program.
    QProcess protect;
    protect.start(KORVEL_CLI, {"--dir", folder.dir.path(), "protect", kNote, "--password-file", folder.dir.file("pw")});
    ASSERT_TRUE(protect.waitForFinished(30000));
    EXPECT_EQ(protect.exitCode(), 2);
    EXPECT_TRUE(protect.readAllStandardError().contains("Korvel is running on this folder; close it first"));
    Stop(*window);
}

TEST(Instance, AConnectionThatSendsNoWholeCommandIsClosed) {
    ProgramFolder folder;
    auto running = folder.Start();
    ASSERT_TRUE(WaitRunning(folder, *running));
    const QString name = InstanceNamesFor(folder.dir.path()).socket;
    QLocalSocket silent, half;
    silent.connectToServer(name);
    half.connectToServer(name);
    ASSERT_TRUE(silent.waitForConnected(5000));
    ASSERT_TRUE(half.waitForConnected(5000));
    half.write("1 4242");  // no line end
    ASSERT_TRUE(half.waitForBytesWritten(5000));
    QElapsedTimer took;
    took.start();
    for (QLocalSocket* socket : {&silent, &half}) {
        EXPECT_TRUE(socket->state() == QLocalSocket::UnconnectedState || socket->waitForDisconnected(15000))
            << "a connection stayed open";
    }
    EXPECT_LT(took.elapsed(), 15000);

    QLocalSocket asking;
    asking.connectToServer(name);
    ASSERT_TRUE(asking.waitForConnected(5000));
    asking.write("1 4242\n");
    QDeadlineTimer deadline(5000);
    while (!asking.canReadLine() && asking.waitForReadyRead(int(deadline.remainingTime()))) {
    }
    EXPECT_EQ(asking.readLine(), "2 " + QByteArray::number(running->processId()) + "\n");
    EXPECT_EQ(running->state(), QProcess::Running);
    Stop(*running);
}

// The guard itself, in this process: a holder that neither answers nor lets
// go is waited for, then given up on; one that lets go is taken over from.
TEST(InstanceGuardTest, WaitsForTheHolderThenTakesOverOrGivesUp) {
    test::TempProgramDir folder;
    auto command = std::make_unique<InstanceLock>(folder.path(), InstanceLock::Role::Command);
    ASSERT_TRUE(command->TryClaim());
    {
        InstanceGuard guard(folder.path());
        QElapsedTimer took;
        took.start();
        EXPECT_EQ(guard.Start(1500), InstanceGuard::Outcome::Busy);
        EXPECT_GE(took.elapsed(), 1500);
        EXPECT_TRUE(guard.busyHolder().held);
        EXPECT_EQ(guard.busyHolder().program, "korvel-cli");
        EXPECT_EQ(guard.busyHolder().pid, QCoreApplication::applicationPid());
    }
    InstanceGuard guard(folder.path());
    std::thread letGo([&command] {
        QThread::msleep(700);
        command.reset();
    });
    QElapsedTimer took;
    took.start();
    EXPECT_EQ(guard.Start(10000), InstanceGuard::Outcome::Running);
    letGo.join();
    EXPECT_GE(took.elapsed(), 600);
    EXPECT_LT(took.elapsed(), 5000);
    EXPECT_TRUE(IsProgramRunningOn(folder.path()));

    // A running copy that does not answer (its thread is busy here) is not
    // run alongside either.
    InstanceGuard later(folder.path());
    EXPECT_EQ(later.Start(1000), InstanceGuard::Outcome::Busy);
    EXPECT_TRUE(later.busyHolder().isWindowProgram());
}

// The running copy in this process with its real main window, and a later
// copy asking from another thread as a second program would: the running
// copy answers; a window minimised to the task bar (no tray) comes back, one
// hidden in the tray stays hidden.
TEST(InstanceGuardTest, TheRunningCopyAnswersAndRestoresAMinimisedWindow) {
    const struct {
        const char* name;
        bool tray;
        bool visibleAfter;
    } cases[] = {{"minimised, no tray", false, true}, {"hidden in the tray", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder;
        SettingsStore store(folder.dir.file("settings.json"));
        settings::WriteFirstRunDefaults(store, "/opt/korvel/korvel", folder.dir.file("autostart"));
        AppServices services;
        services.settings = &store;
        services.trayAvailable = [tray = c.tray] { return tray; };
        MainWindow window(services);
        InstanceGuard running(folder.dir.path());
        ASSERT_EQ(running.Start(1000), InstanceGuard::Outcome::Running);
        running.SetMainWindow(&window);
        window.show();
        window.setWindowState(Qt::WindowMinimized);
        QTest::qWait(20);
        ASSERT_EQ(window.isVisible(), !c.tray);
        ASSERT_EQ(window.isMinimized(), !c.tray);
        QSignalSpy asked(&running, &InstanceGuard::askedToComeForward);

        std::atomic<int> outcome{-1};
        std::thread later([&] {
            InstanceGuard guard(folder.dir.path());
            outcome = int(guard.Start(5000));
        });
        const bool ended = QTest::qWaitFor([&] { return outcome != -1; }, 8000);
        later.join();
        ASSERT_TRUE(ended);
        EXPECT_EQ(outcome, int(InstanceGuard::Outcome::Answered));
        EXPECT_EQ(asked.count(), 1);
        EXPECT_EQ(window.isVisible(), c.visibleAfter);
        EXPECT_FALSE(window.isMinimized());
        EXPECT_EQ(window.tree().count(), 1);  // the running copy loaded nothing again
    }
}

// A holder of the lock that never gives the answer: it does not listen, it
// listens and says nothing, says something else, hangs up, or never ends its
// line. The starting copy waits out its time and no longer, never takes the
// lock from it, and says who held it.
TEST(InstanceGuardTest, WithoutTheAnswerTheStartGivesUpInTime) {
    enum class Reply { NoSocket, Nothing, Other, HangUp, EndlessLine };
    const struct {
        const char* name;
        Reply reply;
    } cases[] = {{"no socket", Reply::NoSocket}, {"silent", Reply::Nothing}, {"another command", Reply::Other},
                 {"hangs up", Reply::HangUp}, {"endless line", Reply::EndlessLine}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempProgramDir folder;
        InstanceLock holder(folder.path());
        ASSERT_TRUE(holder.TryClaim());
        std::atomic<bool> stop{false};
        std::atomic<int> asked{0};
        std::thread server([&, reply = c.reply] {
            if (reply == Reply::NoSocket) return;
            QLocalServer listening;
            QLocalServer::removeServer(holder.names().socket);
            if (!listening.listen(holder.names().socket)) return;
            while (!stop) {
                if (!listening.waitForNewConnection(50)) continue;
                while (QLocalSocket* socket = listening.nextPendingConnection()) {  // the server owns it
                    ++asked;
                    socket->waitForReadyRead(1000);
                    if (reply == Reply::Other) socket->write("3 1\n");
                    if (reply == Reply::EndlessLine) socket->write(QByteArray(1000, 'x'));
                    if (reply == Reply::HangUp) socket->abort();
                    if (socket->state() == QLocalSocket::ConnectedState) socket->waitForBytesWritten(1000);
                }
            }
        });
        InstanceGuard starting(folder.path());
        QElapsedTimer took;
        took.start();
        const InstanceGuard::Outcome outcome = starting.Start(1200);
        const qint64 elapsed = took.elapsed();
        stop = true;
        server.join();
        EXPECT_EQ(outcome, InstanceGuard::Outcome::Busy);
        EXPECT_GE(elapsed, 1200);
        EXPECT_LT(elapsed, 1200 + 1500);
        if (c.reply != Reply::NoSocket) EXPECT_GE(asked, 1);
        EXPECT_TRUE(starting.busyHolder().held);
        EXPECT_TRUE(starting.busyHolder().isWindowProgram());
        EXPECT_TRUE(holder.held());
        EXPECT_TRUE(IsProgramRunningOn(folder.path()));
    }
}

// Without a usable session runtime folder the lock goes into a folder of
// our own in the temporary folder, never into the shared one itself; that
// folder is made 0700, narrowed when wider, and never used through a link.
TEST(InstanceNames, WithoutASessionRuntimeFolderAFolderOfOurOwnIsUsed) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    struct Restore {
        QByteArray runtime = qgetenv("XDG_RUNTIME_DIR"), temp = qgetenv("TMPDIR");
        ~Restore() {
            qputenv("XDG_RUNTIME_DIR", runtime);
            qputenv("TMPDIR", temp);
        }
    } restore;
    // Qt refuses a session folder open to others, and its own fallback
    // when that is open too.
    const QString wide = tmp.path() + "/wide";
    ASSERT_EQ(::mkdir(QFile::encodeName(wide).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(wide).constData(), 0755), 0);
    const QString qtFallback = tmp.path() + "/runtime-" + QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(wide));
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    const QString own = tmp.path() + "/korvel-" + QString::number(::geteuid());
    const QString elsewhere = tmp.path() + "/elsewhere";
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ::mkdir(QFile::encodeName(qtFallback).constData(), 0755);
    ::chmod(QFile::encodeName(qtFallback).constData(), 0755);

    test::TempProgramDir data;
    {
        SCOPED_TRACE("missing");
        const InstanceNames names = InstanceNamesFor(data.path());
        EXPECT_EQ(QFileInfo(names.lockFile).absolutePath(), own);
        EXPECT_EQ(Mode(own), 0700);
        InstanceLock lock(data.path());
        EXPECT_TRUE(lock.TryClaim());
        EXPECT_EQ(Mode(names.lockFile), 0600);
    }
    {
        SCOPED_TRACE("ours but open to others");
        ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0755), 0);
        EXPECT_EQ(QFileInfo(InstanceNamesFor(data.path()).lockFile).absolutePath(), own);
        EXPECT_EQ(Mode(own), 0700);
    }
    {
        SCOPED_TRACE("a link");
        ASSERT_TRUE(QDir(own).removeRecursively());
        ASSERT_TRUE(QFile::link(elsewhere, own));
        EXPECT_TRUE(InstanceNamesFor(data.path()).lockFile.isEmpty());
        InstanceLock lock(data.path());
        EXPECT_FALSE(lock.TryClaim());
        EXPECT_TRUE(lock.failed());
        EXPECT_TRUE(test::Names(elsewhere).isEmpty());
    }
}

}  // namespace
}  // namespace korvel
