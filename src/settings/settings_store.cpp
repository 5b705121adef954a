#include "settings/settings_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/error.h"
#include "base/messages.h"

namespace korvel {

namespace {

bool parseDecimalInt(const QString& text, int* out) {
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok, 10);
    if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
    *out = static_cast<int>(v);
    return true;
}

// A JSON number is an integer value when it is whole and fits 32 bits.
bool numberAsInt(const QJsonValue& value, int* out) {
    const double d = value.toDouble();
    if (std::floor(d) != d || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max()) return false;
    *out = static_cast<int>(d);
    return true;
}

// Told with every problem that stops the store writing. Looked up each time:
// the language pack may open after the store's first problem.
QString keptInMemory() { return ResString(msg::kSettingsInMemoryOnly); }

QString sentence(QString text) {
    text = text.trimmed();
    if (!text.endsWith(QLatin1Char('.'))) text += QLatin1Char('.');
    return text;
}

QString systemReason(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

enum class ReadResult { Read, Missing, Unreadable };

// Reads the file only when it is a regular file. Opened without blocking and
// checked on the open handle, so a FIFO put in its place cannot hang the start.
ReadResult readRegularFile(const QString& path, QByteArray* data, QString* reason) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR) return ReadResult::Missing;
        *reason = systemReason(err);
        return ReadResult::Unreadable;
    }
    struct stat st {};
    ReadResult result = ReadResult::Read;
    if (::fstat(fd, &st) != 0) {
        *reason = systemReason(errno);
        result = ReadResult::Unreadable;
    } else if (!S_ISREG(st.st_mode)) {
        *reason = S_ISDIR(st.st_mode)    ? ResString(msg::kNotRegularFileButFolder)
                  : S_ISFIFO(st.st_mode) ? ResString(msg::kNotRegularFileButFifo)
                                         : ResString(msg::kNotRegularFileReason);
        result = ReadResult::Unreadable;
    } else {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                data->append(buffer, n);
            } else if (n == 0) {
                break;
            } else if (errno != EINTR) {
                *reason = systemReason(errno);
                result = ReadResult::Unreadable;
                break;
            }
        }
    }
    ::close(fd);
    return result;
}

// Why the folder of the file cannot be made: most often a file stands where
// one of its folders should be.
QString folderProblem(const QString& folder) {
    for (QFileInfo up(folder);; up = QFileInfo(up.absolutePath())) {
        if (up.exists() || up.isSymLink()) {
            if (!up.isDir())
                return ResString(msg::kFileInPlaceOfFolder)
                    .arg(QDir::toNativeSeparators(up.absoluteFilePath()));
            break;
        }
        if (up.isRoot()) break;
    }
    return ResString(msg::kCannotCreateFolderReason).arg(QDir::toNativeSeparators(folder));
}

}  // namespace

QString AppTitle(const QString& programFilePath) {
    QString name = QFileInfo(programFilePath).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0) name.truncate(dot);
    if (name.isEmpty()) return name;
    return name.left(1) + name.mid(1).toLower();
}

SettingsStore::SettingsStore(QString filePath) : path_(std::move(filePath)) {}

QString SettingsStore::DefaultPath(const QString& programFilePath) {
    QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config + QStringLiteral("/Software/Temp/") + AppTitle(programFilePath) + QStringLiteral(".json");
}

void SettingsStore::load() {
    // Told it would not be saved, the user expects the file left alone.
    if (memoryOnly_) return;
    QFileInfo info(path_);
    if (loaded_) {
        // Not cached across changes: another tool may have edited the file.
        info.refresh();
        const qint64 mtime = info.exists() ? info.lastModified().toMSecsSinceEpoch() : -1;
        const qint64 size = info.exists() ? info.size() : -1;
        if (mtime == loadedMtime_ && size == loadedSize_) return;
    }
    const bool atStart = !loaded_;
    loaded_ = true;
    loadedMtime_ = info.exists() ? info.lastModified().toMSecsSinceEpoch() : -1;
    loadedSize_ = info.exists() ? info.size() : -1;

    const QString shownPath = QDir::toNativeSeparators(path_);
    QByteArray data;
    QString problem;
    switch (readRegularFile(path_, &data, &problem)) {
    case ReadResult::Missing:
        root_ = QJsonObject();
        return;
    case ReadResult::Unreadable:
        // Not damaged, only out of reach: no copy, no replacement.
        enterMemoryOnly(ResString(msg::kSettingsUnreadable).arg(shownPath, problem), atStart);
        return;
    case ReadResult::Read:
        break;
    }

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError) {
        problem = error.errorString();
    } else if (!doc.isObject()) {
        problem = ResString(msg::kSettingsNoSections);
    } else {
        const QJsonObject root = doc.object();
        for (auto it = root.begin(); it != root.end(); ++it)
            if (!it.value().isObject()) problem = ResString(msg::kSettingsNotASection).arg(it.key());
        if (problem.isEmpty()) {
            root_ = root;
            return;
        }
    }

    // Never overwrite a broken store silently: keep it beside and start over.
    const QString damaged = ResString(msg::kSettingsDamaged).arg(shownPath, problem);
    const QString stamp = path_ + QStringLiteral(".broken-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString kept = stamp;
    for (int n = 2; QFileInfo::exists(kept) || QFileInfo(kept).isSymLink(); ++n)
        kept = stamp + QStringLiteral("-%1").arg(n);  // an earlier copy is never replaced
    QFile original(path_);
    if (!original.copy(kept)) {
        // Without a copy, writing would destroy the only one.
        enterMemoryOnly(damaged + ResString(msg::kSettingsCopyFailed).arg(original.errorString()),
                        atStart);
        return;
    }
    root_ = QJsonObject();
    recoveryMessage_ = damaged +
                       ResString(msg::kSettingsCopyKept).arg(QDir::toNativeSeparators(kept)) +
                       ResString(msg::kSettingsStartDefaults);
    QFile::remove(path_);
    loadedMtime_ = loadedSize_ = -1;
}

// The values in memory stay as they are: at start-up that is the defaults,
// later it is what the user has had all along.
void SettingsStore::enterMemoryOnly(const QString& problem, bool atStart) {
    memoryOnly_ = true;
    const QString told = sentence(problem) + ResString(msg::kNothingChangedOnDisk) +
                         (atStart ? ResString(msg::kSettingsStartDefaults) + QLatin1Char(' ') : QString()) +
                         keptInMemory();
    // At start-up the program shows recoveryMessage(); later nobody asks for
    // it, so the next write tells instead.
    if (atStart)
        recoveryMessage_ = told;
    else
        pendingNotice_ = told;
}

void SettingsStore::save() {
    if (memoryOnly_) {
        if (!pendingNotice_.isEmpty()) throw Error(std::exchange(pendingNotice_, QString()));
        return;
    }
    try {
        const QString folder = QFileInfo(path_).absolutePath();
        if (!QDir().mkpath(folder))
            throw Error(ResString(msg::kCannotWriteFile)
                            .arg(QDir::toNativeSeparators(path_), folderProblem(folder)));
        WriteFileAtomically(path_, QJsonDocument(root_).toJson(QJsonDocument::Indented));
    } catch (const Error& e) {
        // Told once that nothing is saved, the user must not find the file
        // rewritten later in the run should the folder become writable.
        memoryOnly_ = true;
        throw Error(sentence(e.message()) + QLatin1Char(' ') + keptInMemory());
    }
    QFileInfo info(path_);
    loadedMtime_ = info.lastModified().toMSecsSinceEpoch();
    loadedSize_ = info.size();
}

QJsonObject SettingsStore::section(const QString& name) {
    load();
    return root_.value(name).toObject();
}

QString SettingsStore::ReadString(const QString& sectionName, const QString& key, const QString& def) {
    const QJsonValue value = section(sectionName).value(key);
    if (value.isString()) return value.toString();
    int n;
    if (value.isDouble() && numberAsInt(value, &n)) return QString::number(n);
    return def;
}

int SettingsStore::ReadInteger(const QString& sectionName, const QString& key, int def) {
    const QJsonValue value = section(sectionName).value(key);
    int n;
    if (value.isDouble()) return numberAsInt(value, &n) ? n : def;
    if (value.isString()) return parseDecimalInt(value.toString(), &n) ? n : def;
    return def;
}

bool SettingsStore::ReadBool(const QString& sectionName, const QString& key, bool def) {
    return ReadInteger(sectionName, key, def ? 1 : 0) != 0;
}

void SettingsStore::WriteString(const QString& sectionName, const QString& key, const QString& value) {
    QJsonObject s = section(sectionName);
    s.insert(key, value);
    root_.insert(sectionName, s);
    save();
    if (onWrite) onWrite(sectionName, key);
}

void SettingsStore::WriteInteger(const QString& sectionName, const QString& key, int value) {
    QJsonObject s = section(sectionName);
    // An existing text value stays a text value and takes the digits.
    if (s.value(key).isString())
        s.insert(key, QString::number(value));
    else
        s.insert(key, value);
    root_.insert(sectionName, s);
    save();
    if (onWrite) onWrite(sectionName, key);
}

void SettingsStore::WriteBool(const QString& sectionName, const QString& key, bool value) {
    WriteString(sectionName, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool SettingsStore::SectionExists(const QString& sectionName) { return !section(sectionName).isEmpty(); }

}  // namespace korvel
