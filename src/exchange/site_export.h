#pragma once
// The static site: one page per note and an index.html of the whole tree.
// Plain HTML and a small inline style, no script, nothing fetched from
// outside; every link relative and percent-encoded.
#include <QString>
#include <map>
#include <utility>
#include <vector>

class QTextDocument;

namespace korvel {

struct SitePage {
    QString caption;
    // The captions above the note with the links to their pages, from the
    // top; the contents page comes first on its own.
    std::vector<std::pair<QString, QString>> crumbs;
    QString contentsLink;  // "../../index.html"
    std::map<QString, QString> images;  // image name in the document -> link
    std::vector<QString> pictureLinks;  // the note's pictures beside the page
};

// The note's text as HTML (black on white, the note's own colours kept),
// its pictures shown after it.
QString SiteNotePage(const QTextDocument& document, const SitePage& page);

// The page of a note that was not exported (protected, unreadable): the
// breadcrumb and why, so links to it still lead somewhere.
QString SiteMissingPage(const SitePage& page, const QString& why);

struct SiteEntry {
    QString caption;
    int depth = 0;
    QString link;  // from the site's root
    bool exported = true;
};
// The whole tree as nested <details> (tree order, depths from 0), the top
// level open.
QString SiteIndex(const std::vector<SiteEntry>& entries, const QString& title);

}  // namespace korvel
