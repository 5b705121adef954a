/*
 * Supplies a fixed version text and a site address read from the settings at each call.
 */
#pragma once
#include <QString>

#include "settings/settings_keys.h"

namespace korvel {

inline const QString kProgramVersion = QStringLiteral("1.17 beta");

inline QString MakerSiteAddress(SettingsStore& store) { return settings::Read(store, settings::kMakerSite); }

}  // namespace korvel
