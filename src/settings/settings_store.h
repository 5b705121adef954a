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

    // Each write replaces the file atomically. The first failed write throws
    // Error and turns the store to memory only (see memoryOnly()); the value
    // is kept in memory all the same.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value);

    bool SectionExists(const QString& section);

    const QString& filePath() const { return path_; }
    // Set when the file could not be used at the first access (damaged, or
    // not readable at all): says what was done, for the user to see once.
    const QString& recoveryMessage() const { return recoveryMessage_; }
    // True once the file could not be read or written, or a damaged one could
    // not be kept aside: for the rest of the run values live only in memory
    // and the file is never written, so nothing on disk is overwritten.
    bool memoryOnly() const { return memoryOnly_; }

    // Called after every successful write (tests count writes with it).
    std::function<void(const QString& section, const QString& key)> onWrite;

private:
    void load();
    void save();
    void enterMemoryOnly(const QString& problem, bool atStart);
    QJsonObject section(const QString& name);

    QString path_;
    QJsonObject root_;
    bool loaded_ = false;
    qint64 loadedSize_ = -1;
    qint64 loadedMtime_ = -1;
    QString recoveryMessage_;
    bool memoryOnly_ = false;
    // A read failure after start-up, told by the next write.
    QString pendingNotice_;
};

}  // namespace korvel
