#pragma once
// One note as a Markdown file (GitHub dialect) written by Qt's own writer.
#include <QString>
#include <QStringList>
#include <map>

class QTextDocument;

namespace korvel {

struct MarkdownNote {
    QString title;  // the caption, in the front matter
    int icon = 0;
    int order = 0;  // place among its siblings, from 1
    // Pictures inside the text: the document's image name -> the relative link
    // it is written as (already percent-encoded).
    std::map<QString, QString> images;
    // The note's pictures written beside it, linked after the text.
    QStringList pictureLinks;
};

// The front matter (title, icon, order), then the text: bold, italic,
// strikethrough, underline as <u>…</u>, lists, tables as GitHub tables, line
// breaks kept; colours, fonts and sizes are dropped. Every character that
// Markdown would read as markup is escaped, so a renderer shows the note's
// own words. Empty paragraphs are not kept (Markdown has none).
QString NoteToMarkdown(const QTextDocument& document, const MarkdownNote& note);

// A string as a YAML double-quoted scalar.
QString YamlQuoted(const QString& text);

}  // namespace korvel
