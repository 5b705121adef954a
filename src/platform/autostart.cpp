/*
 * Manages one desktop entry file in the autostart folder. The file's presence on disk is the whole
 * state, so nothing is cached between calls. Set() builds the text around ExecLine() and writes it
 * atomically, isSet() looks for the file and Clear() deletes it.
 */
#include "platform/autostart.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "platform/atomic_file.h"
#include "platform/error.h"
#include "base/messages.h"

namespace korvel {

Autostart::Autostart(QString dir) : dir_(dir.isEmpty() ? DefaultDir() : std::move(dir)) {}

QString Autostart::DefaultDir() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

QString Autostart::entryPath() const { return dir_ + QStringLiteral("/Korvel.desktop"); }

bool Autostart::isSet() const { return QFile::exists(entryPath()); }

QString Autostart::ExecLine(const QString& programFilePath) {
    // Inside double quotes, ", `, $ and \ take a backslash; then the whole
    // value is a desktop-entry string, where \ itself is written \\ and a
    // literal % is %%.
    QString quoted;
    for (QChar c : programFilePath) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    // This must follow the loop, so that the backslashes the loop added are doubled too. For
    // /a$b%c the loop and the quotes give "/a\$b%c", this line "/a\\$b%c" and the next
    // "/a\\$b%%c"; a backslash in the path itself ends up as four.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return quoted;
}

void Autostart::Set(const QString& programFilePath) const {
    if (!QDir().mkpath(dir_)) throw Error(ResString(msg::kCannotCreateFolder).arg(dir_));
    const QString entry = QStringLiteral(
                              "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=Korvel\n"
                              "Comment=Korvel notes\n"
                              "Exec=%1\n"
                              "Terminal=false\n"
                              "X-GNOME-Autostart-enabled=true\n")
                              .arg(ExecLine(programFilePath));
    WriteFileAtomically(entryPath(), entry.toUtf8());
}

void Autostart::Clear() const { QFile::remove(entryPath()); }

}  // namespace korvel
