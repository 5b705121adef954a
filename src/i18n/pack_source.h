#pragma once
// The readable source of a language pack, one line per window text or
// message:
//
//   languages = 1049 1033
//   [messages]
//   64880 = Хотите удалить заметку? | Do you want to delete the note?
//   [TForm2]
//   N5-Caption = Зашифровать | Encrypt
//
// "#" starts a comment line. Columns follow the languages and are separated
// by "|". Spaces around a column are dropped; a column in double quotes
// keeps them. "~" alone is "no translation". Escapes: \n, \t, \|, \\.
#include <QString>

#include "i18n/pack_writer.h"

namespace korvel {

// Throws korvel::Error naming the line for text that is not a pack source.
PackContents ParsePackSource(const QString& text);

}  // namespace korvel
