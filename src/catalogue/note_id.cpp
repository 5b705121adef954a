/*
 * Checks NoteIds and builds their folder paths; NoteFolder validates first, so text with slashes
 * or dots yields an empty string instead of a path.
 */
#include "catalogue/note_id.h"

#include "platform/app_dir.h"

namespace korvel {

bool IsValidNoteId(QStringView id) {
    if (id.size() != 32) return false;
    for (QChar c : id) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f'))) return false;
    }
    return true;
}

QString NoteFolder(const QString& noteId) {
    if (!IsValidNoteId(noteId)) return QString();
    return AppDir() + QStringLiteral("base/") + noteId + QLatin1Char('/');
}

}  // namespace korvel
