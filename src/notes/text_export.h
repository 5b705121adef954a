#pragma once
// Plain text and HTML forms of a note for export.
#include <QString>

class QTextDocument;

namespace korvel {

// Every paragraph ended by "\n"; a table row is one line with its cells
// separated by TAB. Soft line breaks become "\n"; pictures are left out.
QString ToPlainText(const QTextDocument& document);

// A whole HTML page; the note's pictures are embedded as data: addresses.
QString ToHtml(const QTextDocument& document);

}  // namespace korvel
