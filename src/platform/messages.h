#pragma once
// The window program speaks Russian; korvel-cli speaks English throughout,
// also in the messages of the shared core (file errors and the like), so a
// line on a terminal never mixes the two.
#include <QString>

namespace korvel {

enum class MessageLanguage { Russian, English };

void SetMessageLanguage(MessageLanguage language);
MessageLanguage CurrentMessageLanguage();

// The text in the program's language; both given as UTF-8.
QString Say(const char* russian, const char* english);

}  // namespace korvel
