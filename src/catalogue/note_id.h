#pragma once
// NoteIds name note folders, so only a well-formed one ever reaches a path.
#include <QString>

namespace korvel {

// 32 lower-case hexadecimal digits.
bool IsValidNoteId(QStringView id);
// AppDir/base/<NoteId>/, or an empty text for a malformed NoteId.
QString NoteFolder(const QString& noteId);

}  // namespace korvel
