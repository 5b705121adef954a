#include "platform/app_dir.h"

#include <QCoreApplication>
#include <QDir>

namespace korvel {

namespace {
QString& overrideDir() {
    static QString dir;
    return dir;
}
}  // namespace

QString AppDir() {
    QString dir = overrideDir();
    if (dir.isEmpty()) dir = QCoreApplication::applicationDirPath();
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    return dir;
}

void SetAppDir(const QString& dir) { overrideDir() = dir.isEmpty() ? QString() : QDir(dir).absolutePath(); }

QString ProgramFilePath() { return QCoreApplication::applicationFilePath(); }

}  // namespace korvel
