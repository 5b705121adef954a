#include <QStringList>
#include <optional>

#include "platform/autostart.h"
#include "platform/error.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"

namespace korvel::settings {

namespace {

// A failed write leaves the store keeping values in memory, so the writes go
// on: the program then runs with every first-run value, and the failure is
// told once, at the end.
class FirstRunStore {
public:
    explicit FirstRunStore(SettingsStore& store) : store_(store) {}
    void WriteInteger(const QString& section, const QString& key, int value) {
        attempt([&] { store_.WriteInteger(section, key, value); });
    }
    void WriteBool(const QString& section, const QString& key, bool value) {
        attempt([&] { store_.WriteBool(section, key, value); });
    }
    void WriteString(const QString& section, const QString& key, const QString& value) {
        attempt([&] { store_.WriteString(section, key, value); });
    }
    void ThrowFirstFailure() const {
        if (failure_) throw *failure_;
    }

private:
    template <typename Write>
    void attempt(Write write) {
        try {
            write();
        } catch (const Error& e) {
            if (!failure_) failure_ = e;
        }
    }
    SettingsStore& store_;
    std::optional<Error> failure_;
};

}  // namespace

bool WriteFirstRunDefaults(SettingsStore& settingsStore, const QString& programFilePath, const QString& autostartDir) {
    if (settingsStore.SectionExists(kSection)) return false;
    FirstRunStore store(settingsStore);
    const QString& s = kSection;
    store.WriteInteger(s, QStringLiteral("TreeColorF"), kFirstRunFontColour);
    store.WriteInteger(s, QStringLiteral("TreeColor"), kFirstRunBackColour);
    store.WriteInteger(s, QStringLiteral("NoteColorF"), kFirstRunFontColour);
    store.WriteInteger(s, QStringLiteral("NoteColor"), kFirstRunBackColour);
    store.WriteInteger(s, QStringLiteral("NoteFSize"), 8);
    store.WriteInteger(s, QStringLiteral("TreeFSize"), 8);
    store.WriteBool(s, QStringLiteral("FRTF"), true);
    store.WriteBool(s, QStringLiteral("FontsReg"), false);
    store.WriteInteger(s, QStringLiteral("Aindex"), 0);
    store.WriteInteger(s, QStringLiteral("Lang"), kLangDefault);
    store.WriteString(s, QStringLiteral("Tree_font"), kDefaultFont);
    store.WriteString(s, QStringLiteral("Note_font"), kDefaultFont);
    store.WriteBool(s, QStringLiteral("Arun"), true);
    store.WriteBool(s, QStringLiteral("LlastZ"), false);
    store.WriteBool(s, QStringLiteral("ChangeUP"), true);
    store.WriteBool(s, QStringLiteral("FastPA"), true);
    store.WriteInteger(s, QStringLiteral("Lang"), kLangDefault);
    for (int i = 1; i <= 4; ++i) {
        store.WriteString(s, QStringLiteral("FastKey%1").arg(i), QStringLiteral("Быстрый доступ%1").arg(i));
        store.WriteInteger(s, QStringLiteral("FastK%1").arg(i), 0);
    }
    try {
        Autostart(autostartDir).Set(programFilePath);
    } catch (...) {
        // A new installation still works without starting with the system.
    }
    store.ThrowFirstFailure();
    return true;
}

QString PrepareAtStart(SettingsStore& store, const QString& programFilePath, const QString& autostartDir) {
    QString writeProblem;
    try {
        WriteFirstRunDefaults(store, programFilePath, autostartDir);
    } catch (const Error& e) {
        writeProblem = e.message();
    }
    // A store that could not be read writes in memory without a word, so a
    // write error beside its recovery message is a second problem (say, a
    // damaged file kept aside, then a full disk); both go in the one message.
    QStringList told;
    if (!store.recoveryMessage().isEmpty()) told << store.recoveryMessage();
    if (!writeProblem.isEmpty()) told << writeProblem;
    return told.join(QStringLiteral("\n\n"));
}

bool Read(SettingsStore& store, const BoolKey& key) {
    return store.ReadBool(kSection, QString::fromLatin1(key.name), key.fallback);
}

int Read(SettingsStore& store, const IntKey& key) {
    return store.ReadInteger(kSection, QString::fromLatin1(key.name), key.fallback);
}

QString Read(SettingsStore& store, const TextKey& key) {
    return store.ReadString(kSection, QString::fromLatin1(key.name), QString::fromUtf8(key.fallback));
}

}  // namespace korvel::settings
