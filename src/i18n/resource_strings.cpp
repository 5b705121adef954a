/*
 * Keeps the one active language pack behind a mutex and hooks it into the message lookup.
 * OpenLanguagePack and CloseLanguagePack both change it through RegProcs.
 */
#include "i18n/resource_strings.h"

#include <QDir>
#include <QFileInfo>
#include <mutex>


namespace korvel {

namespace {
// Lookups may come from worker threads (file errors of the core); the pack
// itself is replaced only on the GUI thread.
std::mutex g_mutex;
std::shared_ptr<const TLcf> g_pack;

// The lock covers only the copy of the pointer. That copy keeps the pack alive during the lookup,
// even if another one replaces it meanwhile.
QString PackText(int id) {
    std::shared_ptr<const TLcf> pack;
    {
        std::lock_guard lock(g_mutex);
        pack = g_pack;
    }
    return pack ? pack->GetResString(id) : QString();
}

void RegProcs(std::shared_ptr<const TLcf> pack) {
    std::lock_guard lock(g_mutex);
    g_pack = std::move(pack);
    SetMessageLookup(g_pack ? &PackText : nullptr);
}
}  // namespace

std::shared_ptr<const TLcf> ActivePack() {
    std::lock_guard lock(g_mutex);
    return g_pack;
}

void CloseLanguagePack() { RegProcs(nullptr); }

int OpenLanguagePack(const QString& file, quint32 lcid, const TLcf::LanguageCallback& callback) {
    CloseLanguagePack();
    auto pack = std::make_shared<TLcf>();
    const int result = pack->LoadLib(file, lcid, callback);
    // The old pack is already closed, so any other result leaves no pack active.
    if (result == 1) RegProcs(std::move(pack));
    return result;
}

QString LanguagePackPath(const QString& programFile) {
    const QFileInfo info(programFile);
    // "app.bin" gives "app.lng", "app.v2.bin" gives "app.v2.lng", and "app" without an extension
    // gives "app.lng".
    const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    return info.dir().filePath(base + QStringLiteral(".lng"));
}

}  // namespace korvel
