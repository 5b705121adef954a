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

// True when a picture extension (from a settings file or a chosen file's
// name) can follow "pic<k>" in a file name without changing what the path
// does: no "/" or "\", no "..", no NUL or other control character. Empty
// (a picture file without extension) and unusual ones (".jpg_1") are fine.
bool IsSafeExtension(const QString& extension);

}  // namespace korvel
