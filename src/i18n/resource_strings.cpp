#include "i18n/resource_strings.h"

#include <QDir>
#include <QFileInfo>
#include <mutex>

#include "i18n/message_texts.h"
#include "platform/messages.h"

namespace korvel {

namespace {
// Lookups may come from worker threads (file errors of the core); the pack
// itself is replaced only on the GUI thread.
std::mutex g_mutex;
std::shared_ptr<const TLcf> g_pack;

void RegProcs(std::shared_ptr<const TLcf> pack) {
    std::lock_guard lock(g_mutex);
    g_pack = std::move(pack);
}
}  // namespace

std::shared_ptr<const TLcf> ActivePack() {
    std::lock_guard lock(g_mutex);
    return g_pack;
}

QString ResString(int id) {
    if (CurrentMessageLanguage() == MessageLanguage::English) {
        if (const char* cli = CliText(id)) return QString::fromUtf8(cli);
    }
    if (const auto pack = ActivePack()) return pack->GetResString(id);
    return BuiltInText(id);
}

void CloseLanguagePack() { RegProcs(nullptr); }

int OpenLanguagePack(const QString& file, quint32 lcid, const TLcf::LanguageCallback& callback) {
    CloseLanguagePack();
    auto pack = std::make_shared<TLcf>();
    const int result = pack->LoadLib(file, lcid, callback);
    if (result == 1) RegProcs(std::move(pack));
    return result;
}

QString LanguagePackPath(const QString& programFile) {
    const QFileInfo info(programFile);
    const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    return info.dir().filePath(base + QStringLiteral(".lng"));
}

}  // namespace korvel
