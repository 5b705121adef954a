/*
 * Puts together the HTML text of an exported site; nothing is written to disk here. Both kinds of
 * note page share one frame: Head opens the document, Crumbs adds the way back up, and the page
 * function adds its content and the closing tags. For a readable note, a recoloured and relinked
 * copy goes through Qt's HTML writer, and BodyOf trims the result to fit that frame. The index is
 * built in a single pass over a flat list whose depths describe the tree. Links are inserted as
 * given, so they must arrive percent-encoded, while captions and messages are escaped here.
 */
#include "exchange/site_export.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>

#include <memory>

#include "base/message_ids.h"
#include "base/messages.h"
#include "notes/text_export.h"

namespace korvel {

namespace {

// Readable on a phone as on a desktop; wide tables scroll on their own.
const char kStyle[] =
    "body{font-family:system-ui,-apple-system,\"Segoe UI\",Roboto,\"DejaVu Sans\",sans-serif;line-height:1.5;"
    "max-width:48rem;margin:0 auto;padding:1rem;color:#111;background:#fff;overflow-wrap:break-word}"
    "a{color:#0645ad}nav.crumbs{font-size:.9rem;margin-bottom:.5rem}h1{font-size:1.5rem;margin:.5rem 0 1rem}"
    "img{max-width:100%;height:auto}figure{margin:1rem 0}"
    "table{border-collapse:collapse;display:block;overflow-x:auto;max-width:100%}"
    "td,th{border:1px solid #999;padding:.25rem .5rem;vertical-align:top}"
    "ul.tree,ul.tree ul{list-style:none;margin:0;padding-left:1.25rem}ul.tree{padding-left:0}"
    "ul.tree li{margin:.2rem 0}summary{cursor:pointer}.missing{color:#777}";

// Leaves <body> open, so each caller must append the closing body and html tags. Passing both
// values to one arg() call replaces them in a single pass: a title containing "%2" stays as typed.
QString Head(const QString& title) {
    return QStringLiteral(
               "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
               "<title>%1</title>\n<style>%2</style>\n</head>\n<body>\n")
        .arg(title.toHtmlEscaped(), QLatin1String(kStyle));
}

QString Crumbs(const SitePage& page) {
    QString out = QStringLiteral("<nav class=\"crumbs\"><a href=\"%1\">%2</a>")
                      .arg(page.contentsLink, ResString(msg::kExportSiteContents).toHtmlEscaped());
    for (const auto& [caption, link] : page.crumbs)
        out += QStringLiteral(" › <a href=\"%1\">%2</a>").arg(link, caption.toHtmlEscaped());
    return out + QStringLiteral("</nav>\n");
}

// The body of Qt's page without its own font: the reader's font and size
// read best on a small screen. Sizes above the usual text are kept.
QString BodyOf(const QString& html) {
    // The tag is searched for without its ">" because Qt may write attributes into it; the content
    // starts after the next ">". Without a complete pair of body tags the whole input is used.
    const qsizetype open = html.indexOf(QLatin1String("<body"));
    const qsizetype start = open < 0 ? -1 : html.indexOf(QLatin1Char('>'), open);
    const qsizetype end = html.lastIndexOf(QLatin1String("</body>"));
    QString body = start < 0 || end < start ? html : html.mid(start + 1, end - start - 1);
    static const QRegularExpression family(QStringLiteral("\\s*font-family:[^;\"]*;?"));
    body.remove(family);
    static const QRegularExpression size(QStringLiteral("\\s*font-size:\\s*([0-9.]+)pt;?"));
    QString out;
    qsizetype at = 0;
    for (auto it = size.globalMatch(body); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += body.mid(at, m.capturedStart() - at);
        // A size of 12.5pt or less is dropped and the text falls back to the page's own size. So
        // "font-size:8pt;" goes, while "font-size:18pt;" is copied back unchanged.
        if (m.captured(1).toDouble() > 12.5) out += m.captured();
        at = m.capturedEnd();
    }
    return out + body.mid(at);
}

}  // namespace

QString SiteNotePage(const QTextDocument& document, const SitePage& page) {
    // The colours and picture names are changed in a clone, since the caller's document is const
    // and must stay as it is.
    std::unique_ptr<QTextDocument> copy(document.clone());
    UsePaperColours(*copy, ScreenTextColour());
    // Each picture inside the text points at its file beside the page.
    QTextCursor cursor(copy.get());
    for (QTextBlock block = copy->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat()) continue;
            QTextImageFormat image = fragment.charFormat().toImageFormat();
            const auto link = page.images.find(image.name());
            // A picture without an entry in page.images gets an empty name, so the internal name
            // of the document does not reach the page as a link.
            image.setName(link == page.images.end() ? QString() : link->second);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(image);
        }
    }
    // toHtml() has to run after the loop above, as it writes the picture names the loop has just
    // set.
    QString out = Head(page.caption) + Crumbs(page) +
                  QStringLiteral("<h1>%1</h1>\n<article>\n").arg(page.caption.toHtmlEscaped()) +
                  BodyOf(copy->toHtml()) + QStringLiteral("\n</article>\n");
    for (const QString& link : page.pictureLinks)
        out += QStringLiteral("<figure><img src=\"%1\" alt=\"\"></figure>\n").arg(link);
    return out + QStringLiteral("</body>\n</html>\n");
}

QString SiteMissingPage(const SitePage& page, const QString& why) {
    return Head(page.caption) + Crumbs(page) +
           QStringLiteral("<h1>%1</h1>\n<p class=\"missing\">%2</p>\n</body>\n</html>\n")
               .arg(page.caption.toHtmlEscaped(), why.toHtmlEscaped());
}

QString SiteIndex(const std::vector<SiteEntry>& entries, const QString& title) {
    QString out = Head(title) + QStringLiteral("<h1>%1</h1>\n<nav>\n<ul class=\"tree\">\n").arg(title.toHtmlEscaped());
    // The number of nested lists now open. Only one list is opened per parent, so an entry may be
    // at most one level deeper than the entry before it.
    int depth = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const SiteEntry& entry = entries[i];
        // Closes the lists of finished branches before the entry is written. With depths 0, 1, 2,
        // 0 the last entry finds depth at 2 and closes two lists.
        for (; depth > entry.depth; --depth) out += QStringLiteral("</ul></details></li>\n");
        // Tree order puts a first child directly after its parent, so looking one entry ahead is
        // enough to tell a parent from a leaf.
        const bool parent = i + 1 < entries.size() && entries[i + 1].depth > entry.depth;
        const QString name = QStringLiteral("<a href=\"%1\"%3>%2</a>")
                                 .arg(entry.link, entry.caption.toHtmlEscaped(),
                                      entry.exported ? QString() : QStringLiteral(" class=\"missing\""));
        if (parent) {
            out += QStringLiteral("<li><details%1><summary>%2</summary><ul>\n")
                       .arg(entry.depth == 0 ? QStringLiteral(" open") : QString(), name);
            depth = entry.depth + 1;
        } else {
            out += QStringLiteral("<li>%1</li>\n").arg(name);
        }
    }
    // The last entry may lie deep in the tree; whatever lists are still open are closed here.
    for (; depth > 0; --depth) out += QStringLiteral("</ul></details></li>\n");
    return out + QStringLiteral("</ul>\n</nav>\n</body>\n</html>\n");
}

}  // namespace korvel
