#pragma once
// The per-user settings store: sections of typed values (text and 32-bit
// integer kept apart), written at once. Kept as a JSON file under the XDG
// configuration folder, at Software/Temp/<AppTitle>.json.
#include <QJsonObject>
#include <QString>
#include <functional>

namespace korvel {

// The store's name from the program file: the name without its folder, cut
// before its first dot, first character kept and the rest in lower case.
QString AppTitle(const QString& programFilePath);

class SettingsStore {
public:
    explicit SettingsStore(QString filePath);
    // <XDG config>/Software/Temp/<AppTitle>.json
    static QString DefaultPath(const QString& programFilePath);

    QString ReadString(const QString& section, const QString& key, const QString& def);
    int ReadInteger(const QString& section, const QString& key, int def);
    bool ReadBool(const QString& section, const QString& key, bool def);

    // Each write replaces the file atomically; throws Error on failure.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value);

    bool SectionExists(const QString& section);

    const QString& filePath() const { return path_; }
    // Set when the file could not be read at the first access: the broken
    // file was kept beside under another name and the store started empty.
    const QString& recoveryMessage() const { return recoveryMessage_; }

    // Called after every successful write (tests count writes with it).
    std::function<void(const QString& section, const QString& key)> onWrite;

private:
    void load();
    void save();
    QJsonObject section(const QString& name);

    QString path_;
    QJsonObject root_;
    bool loaded_ = false;
    qint64 loadedSize_ = -1;
    qint64 loadedMtime_ = -1;
    QString recoveryMessage_;
    bool blocked_ = false;
};

}  // namespace korvel
