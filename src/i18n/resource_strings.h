#pragma once
// The active language pack. While a pack is active, ResString takes a
// message from it when it has the message in the loaded language; otherwise
// the built-in Russian text is used.
#include <QString>
#include <memory>

#include "i18n/lcf.h"
#include "base/messages.h"

namespace korvel {

// The active pack, or nullptr.
std::shared_ptr<const TLcf> ActivePack();

// Frees the active pack (lookups go back to the built-in texts), reads the
// file for the language and makes it active when LoadLib gives 1. Returns
// the LoadLib result.
int OpenLanguagePack(const QString& file, quint32 lcid, const TLcf::LanguageCallback& callback = {});
// No pack active any more.
void CloseLanguagePack();

// The pack file beside a program file: its path with the extension ".lng".
QString LanguagePackPath(const QString& programFile);

}  // namespace korvel
