#pragma once
// Reads a note from its folder outside the editor (korvel-cli): its text
// into a document, opened with the note's password when it is protected,
// and its pictures. A protection or its removal that a crash cut short is
// finished first, so the note reads in one form or the other.
#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

class QTextDocument;

namespace korvel {

enum class NoteReadResult { Ok, NeedsPassword, WrongPassword };

// Throws Error when the note's files cannot be read.
NoteReadResult ReadNoteDocument(const QString& noteId, const std::optional<QString>& password, QTextDocument* document);

struct NotePicture {
    QString fileName;  // "pic1.jpg"
    QByteArray bytes;
};
// The pictures of the slots in use; protected notes need the password
// (already checked by ReadNoteDocument).
std::vector<NotePicture> ReadNotePictures(const QString& noteId, const std::optional<QString>& password);

}  // namespace korvel
