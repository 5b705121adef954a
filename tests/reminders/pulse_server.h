/*
 * Runs pulseaudio as a child process and probes it with pactl, so a client may connect as soon as
 * Start() returns true. The socket path ties the parts together: the server listens on it, the
 * probe uses it, and clients get it from address(). A step that fails leaves its reason for
 * error(). The destructor stops the process before the temporary folder is removed.
 */
#pragma once
// A PulseAudio server of the test's own: a private runtime folder, one null
// sink whose monitor can be recorded, a socket that only this test uses.
// Runs as whoever runs the tests (root in CI included).
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

namespace korvel::test {

class PulseServer {
public:
    // Clients record from this name with ".monitor" added.
    static constexpr const char* kSink = "korvel_test";

    // Starts the server; false (and error() says why) when it does not come up.
    bool Start() {
        if (!dir_.isValid()) return fail("no temporary folder");
        QDir().mkpath(dir_.filePath("run"));
        // A runtime folder has to be accessible to its owner alone.
        QFile::setPermissions(dir_.filePath("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", dir_.path());
        env.insert("XDG_RUNTIME_DIR", dir_.filePath("run"));
        env.insert("XDG_CONFIG_HOME", dir_.filePath("config"));
        // Inherited values would lead to the user's own sound server or session bus.
        env.remove("PULSE_SERVER");
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        server_.setProcessEnvironment(env);
        server_.setProcessChannelMode(QProcess::MergedChannels);
        // -n skips the default script, so only the two modules named here load. Staying in the
        // foreground keeps the server a child that state() and terminate() can reach.
        server_.start("pulseaudio", {"-n", "--daemonize=no", "--system=false", "--exit-idle-time=-1", "--use-pid-file=no",
                                     "--disable-shm=yes", "--log-target=stderr",
                                     QString("--load=module-null-sink sink_name=%1 rate=44100 channels=1").arg(kSink),
                                     "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket()});
        if (!server_.waitForStarted(5000)) return fail("pulseaudio does not start: " + server_.errorString());
        QElapsedTimer waited;
        waited.start();
        // A started process may not be listening yet, hence the polling; a server that has ended
        // is reported without waiting out the ten seconds.
        while (waited.elapsed() < 10000) {
            if (server_.state() != QProcess::Running) return fail("pulseaudio ended: " + QString::fromLocal8Bit(server_.readAll()));
            QProcess info;
            info.start("pactl", {"--server=" + address(), "info"});
            if (info.waitForFinished(3000) && info.exitCode() == 0) return true;
            QThread::msleep(50);
        }
        return fail("pulseaudio does not answer: " + QString::fromLocal8Bit(server_.readAll()));
    }
    ~PulseServer() {
        if (server_.state() == QProcess::NotRunning) return;
        server_.terminate();
        if (!server_.waitForFinished(3000)) {
            server_.kill();
            server_.waitForFinished(3000);
        }
    }
    QString socket() const { return dir_.filePath("native"); }
    QString address() const { return "unix:" + socket(); }
    const QString& error() const { return error_; }

private:
    bool fail(const QString& why) {
        error_ = why;
        return false;
    }
    // Declared before server_ and so destroyed after it.
    QTemporaryDir dir_;
    QProcess server_;
    QString error_;
};

}  // namespace korvel::test
