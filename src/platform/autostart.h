#pragma once
// The "start with the system" entry: a freedesktop autostart file named for
// Korvel in the user's autostart folder, whose Exec line starts the program.
#include <QString>

namespace korvel {

class Autostart {
public:
    // dir: the autostart folder; empty means <XDG config>/autostart.
    explicit Autostart(QString dir = QString());
    static QString DefaultDir();

    QString entryPath() const;
    bool isSet() const;
    // Throws Error when the entry cannot be written.
    void Set(const QString& programFilePath) const;
    void Clear() const;

    // The Exec value for a program path: quoted and escaped as the desktop
    // entry format requires, so paths with spaces or quotes start correctly.
    static QString ExecLine(const QString& programFilePath);

private:
    QString dir_;
};

}  // namespace korvel
