#pragma once
// Two Syncthing instances on loopback keeping two folders in step, through
// tests/support/syncthing_pair.sh; the pair is stopped when the object goes.
#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <iostream>

namespace korvel::test {

class SyncthingPair {
public:
    enum class Started { Yes, CannotStart, Failed };

    SyncthingPair() = default;
    SyncthingPair(const SyncthingPair&) = delete;
    SyncthingPair& operator=(const SyncthingPair&) = delete;
    ~SyncthingPair() {
        if (started_) Run({"stop", work_.path()}, 60);
    }

    // Shares a and b. CannotStart: Syncthing is missing or does not come
    // up here (the reason in output()); Failed: it came up but the two did
    // not connect, or reached past loopback.
    Started Start(const QString& a, const QString& b) {
        // Instances left behind by a test that died end by themselves.
        const int code = Run({"start", a, b, work_.path()}, 120, {{"SYNCTHING_PAIR_MAX_SECONDS", "900"}});
        started_ = code == 0;
        return code == 0 ? Started::Yes : code == 77 ? Started::CannotStart : Started::Failed;
    }
    // Waits until both are idle and in step; false after seconds.
    bool Settle(int seconds = 60) { return Run({"settle", work_.path(), QString::number(seconds)}, seconds + 60) == 0; }
    bool Pause() { return Run({"pause", work_.path()}, 60) == 0; }
    bool Resume() { return Run({"resume", work_.path()}, 60) == 0; }
    bool Stop() {
        started_ = false;
        return Run({"stop", work_.path()}, 60) == 0;
    }

    // What the script said last.
    std::string output() const { return output_.toStdString(); }
    // Both instances' logs, for a failure's message.
    std::string logs() const {
        QString text;
        for (const char* side : {"a", "b"}) {
            QFile log(work_.path() + "/" + side + "/syncthing.log");
            if (log.open(QIODevice::ReadOnly))
                text += QStringLiteral("---- syncthing %1\n").arg(side) + QString::fromUtf8(log.readAll().right(6000));
        }
        return text.toStdString();
    }

private:
    int Run(const QStringList& args, int seconds, const QList<QPair<QString, QString>>& env = {}) {
        QProcess script;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : env) environment.insert(name, value);
        script.setProcessEnvironment(environment);
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start(QStringLiteral("sh"), QStringList{QStringLiteral(KORVEL_SYNCTHING_PAIR)} + args);
        if (!script.waitForFinished(seconds * 1000)) {
            script.kill();
            script.waitForFinished(5000);
            output_ = QStringLiteral("syncthing_pair.sh %1 did not end in %2 s").arg(args.value(0)).arg(seconds);
            return -1;
        }
        output_ = QString::fromUtf8(script.readAll()).trimmed();
        if (!output_.isEmpty()) std::cout << output_.toStdString() << std::endl;
        return script.exitStatus() == QProcess::NormalExit ? script.exitCode() : -1;
    }

    QTemporaryDir work_;
    bool started_ = false;
    QString output_;
};

}  // namespace korvel::test
