#pragma once
// Reads note text into a QTextDocument: RTF as a rich-edit control writes it,
// or plain text when the bytes are not RTF.
#include <QByteArray>

class QTextDocument;

namespace korvel {

// True when the bytes start with "{\rtf".
bool LooksLikeRtf(const QByteArray& bytes);

// Replaces the document's content with the RTF in bytes. Malformed RTF never
// fails: what could be read is kept, the rest is dropped.
void ReadRtf(const QByteArray& bytes, QTextDocument* document);

// Replaces the document's content with a note text file's bytes: RTF when
// they look like RTF, otherwise plain text (byte-order mark or the ANSI code
// page; paragraphs at CR LF, lone CR or lone LF).
void ReadNoteText(const QByteArray& bytes, QTextDocument* document);

// The words of the same text without building a document: paragraphs ended
// by "\n", a table row one line with TAB between its cells. Safe on any
// thread (no document, no pictures decoded).
QString RtfPlainText(const QByteArray& bytes);
// RtfPlainText for RTF, otherwise the plain text as ReadNoteText reads it.
QString NotePlainText(const QByteArray& bytes);

}  // namespace korvel
