#pragma once
// Writes a QTextDocument as RTF in the form a rich-edit control streams out:
// Windows-1251 escapes, a font table with charsets, a colour table, tables as
// \trowd...\row and images as PNG or JPEG pictures.
#include <QByteArray>

class QTextDocument;

namespace korvel {

// Deterministic: the same document gives the same bytes. Text without a font
// family or size of its own takes the document's default font.
QByteArray WriteRtf(const QTextDocument& document);

}  // namespace korvel
