#pragma once
// Runs a command-line program to its end, with nothing on its standard
// input, and keeps its exit code and what it printed.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace korvel::test {

struct CliRun {
    int exitCode = -1;  // -1: it crashed or did not end within a minute
    QString out, err;
};

inline CliRun RunCli(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    process.closeWriteChannel();
    const bool ended = process.waitForFinished(60000);
    return {ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

}  // namespace korvel::test
