#pragma once
#include <QString>

namespace korvel {

// Replaces each character that cannot stand in a file name on every file
// system we meet (Linux, network shares, FAT) or that would change what a
// path does: "/", "\", ":", "*", "?", "\"", "<", ">", "|", NUL and control
// characters become "_".
QString ReplaceUnsafeNameCharacters(const QString& text);

// A file or folder name made from outside text (a caption): characters that
// cannot stand in a name or would change what a path does ("/", "\", NUL,
// control characters) become "_", a name of "." or ".." becomes "_", and
// the result is cut to a length every file system takes. Never empty.
QString SafeFileName(const QString& text);

// A picture extension from a settings file: a dot and 1 to 10 letters or
// digits, or empty when it is anything else.
QString SafeExtension(const QString& extension);

}  // namespace korvel
