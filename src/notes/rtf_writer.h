#pragma once
// Writes a QTextDocument as RTF in the form a rich-edit control streams out:
// Windows-1251 escapes, a font table with charsets, a colour table, tables as
// \trowd...\row, lists as Word 97 lists with Word 6 numbering and the
// number as text for older readers, and images as PNG or JPEG pictures.
#include <QByteArray>
#include <QString>

class QTextBlock;
class QTextDocument;

namespace korvel {

// Deterministic: the same document gives the same bytes. Text without a font
// family or size of its own takes the document's default font.
QByteArray WriteRtf(const QTextDocument& document);

// What a list item shows before its text: "•", "3.", "iv."; empty for a
// paragraph that is no list item.
QString ListMarker(const QTextBlock& block);

}  // namespace korvel
