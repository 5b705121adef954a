/*
 * Locates the program's data folder and tells whether a path lies inside it. A folder given to
 * SetAppDir takes the place of the executable's own. The check resolves links on both sides before
 * comparing.
 */
#include "platform/app_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "platform/error.h"
#include "base/messages.h"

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

// Made absolute now, so a later change of working directory does not move it; an empty dir
// restores the default.
void SetAppDir(const QString& dir) { overrideDir() = dir.isEmpty() ? QString() : QDir(dir).absolutePath(); }

bool IsInsideDataFolder(const QString& path) {
    const QString root = QFileInfo(AppDir()).canonicalFilePath();
    if (root.isEmpty()) return false;
    QString folder = QFileInfo(QDir::cleanPath(QDir(AppDir()).absoluteFilePath(path))).absolutePath();
    // Folders not made yet are resolved through their nearest existing parent.
    QString tail;
    // With only /data existing, /data/a/b climbs to /data and tail becomes "/a/b".
    while (!QFileInfo::exists(folder)) {
        const QFileInfo info(folder);
        tail = QLatin1Char('/') + info.fileName() + tail;
        const QString up = info.absolutePath();
        if (up == folder) return false;
        folder = up;
    }
    const QString resolved = QFileInfo(folder).canonicalFilePath() + tail;
    // The added slash keeps /data2 from counting as inside /data.
    return resolved == root || resolved.startsWith(root + QLatin1Char('/'));
}

void CheckInsideDataFolder(const QString& path) {
    if (!IsInsideDataFolder(path))
        throw Error(ResString(msg::kOutsideDataFolder)
                        .arg(QDir::toNativeSeparators(path)));
}

QString ProgramFilePath() { return QCoreApplication::applicationFilePath(); }

}  // namespace korvel
