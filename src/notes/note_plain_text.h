#pragma once
// The words of a note's text without building a document, for search: safe
// on any thread, no pictures decoded, QtCore only.
#include <QByteArray>
#include <QString>

namespace korvel {

// Paragraphs ended by "\n", a table row one line with TAB between its cells.
QString RtfPlainText(const QByteArray& bytes);

// A note text file that is not RTF, as the editor reads it: byte-order mark
// or the ANSI code page, paragraphs at CR LF, lone CR or lone LF.
QString PlainNoteText(const QByteArray& bytes);

// RtfPlainText for RTF, otherwise PlainNoteText.
QString NotePlainText(const QByteArray& bytes);

}  // namespace korvel
