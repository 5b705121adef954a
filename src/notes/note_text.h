#pragma once
// A note's text file (start.kvl) to and from the editor's document, in the
// global text mode: RTF as the rich-text editor streams it, or plain text
// with CR LF between paragraphs.
#include <QByteArray>

#include "platform/line_file.h"

class QTextDocument;

namespace korvel {

enum class NoteTextMode { Rich, Plain };

// Loads the bytes into the document. Rich mode reads RTF, or plain text when
// the bytes are not RTF; plain mode shows the bytes as text (an RTF file's
// source included). *encoding receives the plain text's encoding.
void LoadNoteText(const QByteArray& bytes, NoteTextMode mode, QTextDocument* document,
                  TextEncoding* encoding = nullptr);

// The bytes the editor writes. Plain text keeps the encoding it was read in
// (a byte-order mark file stays in its encoding), the ANSI code page
// otherwise.
QByteArray SaveNoteText(const QTextDocument& document, NoteTextMode mode,
                        TextEncoding plainEncoding = TextEncoding::Ansi);

// The paragraphs of the document joined with CR LF, as plain mode writes them.
QString PlainNoteText(const QTextDocument& document);

}  // namespace korvel
