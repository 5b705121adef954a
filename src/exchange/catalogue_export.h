#pragma once
// The whole catalogue written out under a new folder: plain text or HTML
// (a folder per node holding note.txt / note.html and its pictures),
// Markdown files keeping the tree as folders, or a static HTML site. Used
// by korvel-cli and by the export window alike.
//
// The export is written into a new folder beside OUTDIR, OUTDIR.partial-XXXXXX,
// and renamed into place at the end, so an export that fails or is
// cancelled never leaves a half-written OUTDIR. Notes are converted on all
// cores; warnings and progress come in tree order.
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace korvel {

class CatalogueTree;

enum class ExportFormat { Text, Html, Markdown, Site };

// "txt", "html", "md", "site"; nullopt for anything else.
std::optional<ExportFormat> ExportFormatNamed(const QString& name);

// The tree as the export reads it: copied once, so the export can run on
// another thread while the window's tree goes on changing.
struct ExportNode {
    QString caption;
    int icon = 0;
    QString noteId;
    int depth = 0;  // 0 for a top-level node
    int order = 0;  // place among its siblings, from 1
};
std::vector<ExportNode> ExportNodesOf(const CatalogueTree& tree);

struct ExportOptions {
    ExportFormat format = ExportFormat::Text;
    QString outDir;
    // Opens the protected notes it is the password of; the others are skipped.
    std::optional<QString> password;
    // Called on the exporting thread, in tree order, after each note.
    std::function<void(int done, int total)> progress;
    // One warning about one note ("\"Caption\" is protected, skipped").
    std::function<void(const QString& warning)> warning;
    // Set from any thread: the export stops at the next note and removes what
    // it wrote.
    const std::atomic_bool* cancel = nullptr;
};

struct ExportSummary {
    int exported = 0;
    int skipped = 0;  // protected, the password missing or not theirs
    int missing = 0;  // no readable NoteId or note files
    bool cancelled = false;
};

// Checks OUTDIR first: it must not exist, or be an empty folder (taken as
// made for the export). Throws Error with a message naming the file.
ExportSummary ExportCatalogue(const std::vector<ExportNode>& nodes, const ExportOptions& options);

}  // namespace korvel
