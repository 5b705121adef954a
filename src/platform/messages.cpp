/*
 * Holds one process-wide language, Russian until set, in an atomic so threads may call Say during
 * a switch; returned strings keep their language.
 */
#include "platform/messages.h"

#include <atomic>

namespace korvel {

namespace {
std::atomic<MessageLanguage> g_language{MessageLanguage::Russian};
}

void SetMessageLanguage(MessageLanguage language) { g_language = language; }
MessageLanguage CurrentMessageLanguage() { return g_language; }

QString Say(const char* russian, const char* english) {
    return QString::fromUtf8(g_language == MessageLanguage::English ? english : russian);
}

}  // namespace korvel
