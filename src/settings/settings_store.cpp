#include "settings/settings_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>
#include <cmath>
#include <limits>

#include "platform/atomic_file.h"
#include "platform/error.h"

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
    QFileInfo info(path_);
    if (loaded_) {
        // Not cached across changes: another tool may have edited the file.
        info.refresh();
        const qint64 mtime = info.exists() ? info.lastModified().toMSecsSinceEpoch() : -1;
        const qint64 size = info.exists() ? info.size() : -1;
        if (mtime == loadedMtime_ && size == loadedSize_) return;
    }
    loaded_ = true;
    root_ = QJsonObject();
    loadedMtime_ = info.exists() ? info.lastModified().toMSecsSinceEpoch() : -1;
    loadedSize_ = info.exists() ? info.size() : -1;
    if (!info.exists()) return;

    QFile file(path_);
    QString problem;
    if (!file.open(QIODevice::ReadOnly)) {
        problem = file.errorString();
    } else {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError) {
            problem = error.errorString();
        } else if (!doc.isObject()) {
            problem = QStringLiteral("the file does not hold sections");
        } else {
            root_ = doc.object();
            for (auto it = root_.begin(); it != root_.end(); ++it)
                if (!it.value().isObject()) problem = QStringLiteral("section \"%1\" is not a section").arg(it.key());
            if (problem.isEmpty()) return;
            root_ = QJsonObject();
        }
    }
    file.close();
    // Never overwrite a broken store silently: keep it beside and start over.
    const QString kept = path_ + QStringLiteral(".broken-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QFile::remove(kept);
    const bool copied = QFile::copy(path_, kept);
    recoveryMessage_ = QStringLiteral("Файл настроек \"%1\" повреждён (%2) и не может быть прочитан. ")
                           .arg(QDir::toNativeSeparators(path_), problem) +
                       (copied ? QStringLiteral("Его копия сохранена как \"%1\". ").arg(QDir::toNativeSeparators(kept))
                               : QString()) +
                       QStringLiteral("Программа начинает с настроек по умолчанию.");
    if (copied)
        QFile::remove(path_);
    else
        blocked_ = true;  // no copy: writing would destroy the only one
    loadedMtime_ = loadedSize_ = -1;
}

void SettingsStore::save() {
    if (blocked_)
        throw Error(QStringLiteral("Файл настроек \"%1\" повреждён и не может быть сохранён в копию; изменения не записаны.")
                        .arg(QDir::toNativeSeparators(path_)));
    QDir().mkpath(QFileInfo(path_).absolutePath());
    WriteFileAtomically(path_, QJsonDocument(root_).toJson(QJsonDocument::Indented));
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
