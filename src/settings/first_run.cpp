#include "platform/autostart.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"

namespace korvel::settings {

bool WriteFirstRunDefaults(SettingsStore& store, const QString& programFilePath, const QString& autostartDir) {
    if (store.SectionExists(kSection)) return false;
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
    return true;
}

}  // namespace korvel::settings
