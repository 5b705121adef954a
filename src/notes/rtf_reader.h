#pragma once
// Reads note text into a QTextDocument: RTF as a rich-edit control writes it,
// or plain text when the bytes are not RTF.
#include <QByteArray>

#include "notes/rtf_parser.h"

class QTextDocument;

namespace korvel {

// Replaces the document's content with the RTF in bytes. Malformed RTF never
// fails: what could be read is kept, the rest is dropped.
void ReadRtf(const QByteArray& bytes, QTextDocument* document);

// Replaces the document's content with a note text file's bytes: RTF when
// they look like RTF, otherwise plain text (byte-order mark or the ANSI code
// page; paragraphs at CR LF, lone CR or lone LF).
void ReadNoteText(const QByteArray& bytes, QTextDocument* document);

}  // namespace korvel
