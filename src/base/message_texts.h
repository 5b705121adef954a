#pragma once
// The built-in texts of the program's messages, by identifier.
#include <QString>

namespace korvel {

// The Russian text of a message (at most 1023 characters), or an empty text
// for an identifier the program does not have.
QString BuiltInText(int id);
// korvel-cli's English wording of a message of the shared core, or nullptr.
const char* CliText(int id);
// Every identifier the program has, in increasing order.
const int* MessageIds(int* count);

}  // namespace korvel
