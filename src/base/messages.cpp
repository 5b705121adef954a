/*
 * Chooses the wording of a message from three process-wide atomics: two languages and a
 * replaceable lookup function. ResString falls through its sources until one has the text, while
 * Say just picks one of its two arguments.
 */
#include "base/messages.h"

#include <atomic>

#include "base/message_texts.h"

namespace korvel {

namespace {
std::atomic<MessageLanguage> g_language{MessageLanguage::Russian};
std::atomic<MessageLookup> g_lookup{nullptr};
std::atomic<MessageLanguage> g_interface{MessageLanguage::Russian};
}  // namespace

void SetMessageLanguage(MessageLanguage language) { g_language = language; }
MessageLanguage CurrentMessageLanguage() { return g_language; }

void SetInterfaceLanguage(MessageLanguage language) { g_interface = language; }

QString Say(const char* russian, const char* english) {
    const bool inEnglish = g_language == MessageLanguage::English || g_interface == MessageLanguage::English;
    return QString::fromUtf8(inEnglish ? english : russian);
}

void SetMessageLookup(MessageLookup lookup) { g_lookup = lookup; }

QString ResString(int id) {
    if (g_language == MessageLanguage::English) {
        if (const char* cli = CliText(id)) return QString::fromUtf8(cli);
    }
    // Loaded once into a local, so a concurrent SetMessageLookup(nullptr) cannot clear the pointer
    // between the test and the call.
    if (const MessageLookup lookup = g_lookup) {
        const QString text = lookup(id);
        if (!text.isNull()) return text;
    }
    return BuiltInText(id);
}

}  // namespace korvel
