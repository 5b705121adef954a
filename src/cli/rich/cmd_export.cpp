// korvel-cli export: the whole catalogue as folders and files, written by
// the same code as the window's export.
#include <QDir>

#include "cli/cli_catalogue.h"
#include "cli/cli_command.h"
#include "exchange/catalogue_export.h"
#include "platform/error.h"

namespace korvel::cli {
namespace {

// Sets up an export of the whole catalogue and leaves the writing to ExportCatalogue. The
// arguments are checked first, then the tree is loaded and turned into export nodes, and the
// options carry the format, target folder, password and two callbacks. Progress, warnings and the
// summary all go to standard error, so this function itself writes nothing to standard output.
int RunExport(const QStringList& argsIn, const CliContext& context) {
    QStringList args = argsIn;
    QString formatName;
    if (!TakeOption(args, QStringLiteral("--to"), &formatName)) throw UsageError(QStringLiteral("--to txt|html|md|site is required"));
    // The names are known to ExportFormatNamed alone, and an unknown one comes back as an empty
    // optional. It must be tested before it is dereferenced for the options below.
    const std::optional<ExportFormat> format = ExportFormatNamed(formatName);
    if (!format) throw UsageError(QStringLiteral("unknown format \"%1\" (txt, html, md or site)").arg(formatName));
    // Like --to, this must be taken before unknown options are rejected; what is left after that
    // has to be the one OUTDIR.
    const std::optional<QString> password = TakePassword(args);
    RejectUnknownOptions(args);
    if (args.size() != 1) throw UsageError(QStringLiteral("export takes one OUTDIR"));
    // A relative path is resolved against the current folder, and cleanPath drops "..", doubled
    // separators and a trailing one. From /home/u, "a/../out/" becomes /home/u/out. Without the
    // trailing separator, a name made by adding a suffix lies beside the folder and not inside it.
    const QString outDir = QDir::cleanPath(QDir(args.first()).absolutePath());

    CatalogueTree tree;
    LoadCatalogue(context, tree);
    ExportOptions options;
    options.format = *format;
    options.outDir = outDir;
    // Passed on as an optional, so the export can tell no password from an empty one.
    options.password = password;
    options.progress = [](int done, int total) {
        // Reports only multiples of 100: of 250 notes, calls with 100 and 200 print a line, and
        // the one with 250 does not. The summary below covers the end.
        if (done % 100 == 0) PrintErr(QStringLiteral("%1 of %2 notes\n").arg(done).arg(total));
    };
    options.warning = [](const QString& warning) { PrintErr(QStringLiteral("warning: %1\n").arg(warning)); };
    const ExportSummary summary = ExportCatalogue(ExportNodesOf(tree), options);
    PrintErr(QStringLiteral("exported %1 notes to %2; %3 protected skipped, %4 unreadable\n")
                 .arg(summary.exported).arg(outDir).arg(summary.skipped).arg(summary.missing));
    // Skipped and unreadable notes are counted in the summary but do not change the exit code,
    // unlike in reminders, where a skipped file gives 2. A script that needs a complete export has
    // to read the summary.
    return 0;
}

// The last value that most of the other commands set to false is left out here, as in convert, and
// so takes the default of its field.
const CliRegistration registration{{
    QStringLiteral("export"),
    QStringLiteral("write the whole catalogue as folders and files"),
    QStringLiteral("Usage: korvel-cli [--dir DIR] export --to txt|html|md|site OUTDIR [--password-file F]\n"
                   "\n"
                   "  --to txt|html   one folder per node under OUTDIR, nested as the tree is,\n"
                   "                  named after its caption (made safe for the file system),\n"
                   "                  holding the note as note.txt or note.html and its\n"
                   "                  pictures, which note.html shows after the text.\n"
                   "  --to md         Markdown (GitHub dialect), the tree as folders: a note\n"
                   "                  without children is NAME.md, a note with children the\n"
                   "                  folder NAME/ holding its own note as _index.md and the\n"
                   "                  children. Each file starts with the caption, icon and\n"
                   "                  place among its siblings (YAML front matter); bold,\n"
                   "                  italic and strikethrough as Markdown, underline as\n"
                   "                  <u>…</u>, tables as GitHub tables, colours and fonts\n"
                   "                  dropped. Pictures beside the note (NAME.pic1.jpg,\n"
                   "                  NAME.img1.png for those inside the text), linked.\n"
                   "  --to site       a static HTML site: OUTDIR/index.html shows the whole\n"
                   "                  tree (collapsible, no script needed), one page per note\n"
                   "                  (NAME.html, NAME/index.html for a note with children)\n"
                   "                  with its pictures and a breadcrumb of captions; every\n"
                   "                  link relative, nothing fetched from outside.\n"
                   "  --password-file F  opens the protected notes this password is theirs;\n"
                   "                  the other protected notes are skipped with a warning.\n"
                   "\n"
                   "Names that clash among siblings (ignoring case) are numbered \" (2)\",\n"
                   "\" (3)\"... A progress line per 100 notes, the warnings and a summary go to\n"
                   "stderr.\n"
                   "\n"
                   "OUTDIR must not exist yet (or be an empty folder). The export is written\n"
                   "into a new folder beside it, OUTDIR.partial-XXXXXX, which becomes OUTDIR\n"
                   "when every note is written: an interrupted export leaves no OUTDIR.\n"),
    RunExport,
}};

}  // namespace
}  // namespace korvel::cli
