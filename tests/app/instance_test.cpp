// One copy of the window program per data folder, with real processes: the
// program file is copied into a temporary program folder and started there.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QMap>
#include <QProcess>
#include <QThread>
#include <memory>

#include "platform/instance_lock.h"
#include "support/file_state.h"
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
    qint64 pid = 0;
    QString host, app;
    QLockFile(InstanceNamesFor(folder.dir.path()).lockFile).getLockInfo(&pid, &host, &app);
    return pid;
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

}  // namespace
}  // namespace korvel
