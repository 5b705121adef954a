#pragma once
// The program's messages: one lookup, ResString, for every layer. The window
// program speaks Russian (or the language of the active pack); korvel-cli
// speaks English throughout, also in the messages of the shared core (file
// errors and the like), so a line on a terminal never mixes the two.
#include <QString>

#include "base/message_ids.h"

namespace korvel {

enum class MessageLanguage { Russian, English };

void SetMessageLanguage(MessageLanguage language);
MessageLanguage CurrentMessageLanguage();

// The window program's interface language, set by the language switch: the
// texts of Say follow it (English for every language but Russian).
void SetInterfaceLanguage(MessageLanguage language);

// The text in the program's language; both given as UTF-8.
QString Say(const char* russian, const char* english);

// A message by its identifier: korvel-cli's English wording when it speaks
// English, else what the installed lookup gives (the language pack), else
// the built-in Russian text. Safe on any thread.
QString ResString(int id);

// The language pack's lookup: a null text means "not there". Installed by
// the pack reader; nullptr removes it. The function must itself be safe on
// any thread.
using MessageLookup = QString (*)(int id);
void SetMessageLookup(MessageLookup lookup);

}  // namespace korvel
