#pragma once
#include <QString>

#include "settings/settings_store.h"

namespace korvel {

inline const QString kProgramVersion = QStringLiteral("1.17 beta");

// The maker's web site behind the link labels: a setting, so a build for
// another site needs no code change.
inline QString MakerSiteAddress(SettingsStore& store) {
    return store.ReadString(QStringLiteral("KORVEL"), QStringLiteral("MakerSite"), QStringLiteral("https://korvel.example.org/"));
}

}  // namespace korvel
