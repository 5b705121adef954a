// korvel-cli tree: the catalogue in absolute order.
#include "catalogue/catalogue_store.h"
#include "catalogue/note_id.h"
#include "cli/cli_catalogue.h"
#include "cli/cli_command.h"
#include "platform/error.h"

namespace korvel::cli {
namespace {

// Prints the nodes of the catalogue in the order forEach visits them, as indented captions or as
// tab-separated fields. The format is checked before the catalogue is loaded, so a wrong name is
// reported as a usage error even when the files are damaged. The lines are gathered in one string
// and printed after the whole walk.
int RunTree(const QStringList& argsIn, const CliContext& context) {
    QStringList args = argsIn;
    QString format = QStringLiteral("text");
    // The result is not needed: without the option the format keeps its starting value "text".
    TakeOption(args, QStringLiteral("--format"), &format);
    RejectUnknownOptions(args);
    if (!args.isEmpty()) throw UsageError(QStringLiteral("unexpected argument \"%1\"").arg(args.first()));
    if (format != QLatin1String("text") && format != QLatin1String("tsv"))
        throw UsageError(QStringLiteral("unknown format \"%1\" (text or tsv)").arg(format));

    CatalogueTree tree;
    LoadCatalogue(context, tree);

    QString out;
    int index = 0;
    tree.forEach([&](const CatalogueNode& node) {
        const int depth = node.depth();
        if (format == QLatin1String("text")) {
            // A node at depth 2 gets four spaces, and one at depth 0 none.
            out += QString(depth * 2, QLatin1Char(' ')) + node.caption + QLatin1Char('\n');
        } else {
            // A malformed id becomes an empty field, so the line still has its five fields.
            const QString id = IsValidNoteId(node.noteId) ? node.noteId : QString();
            out += QStringLiteral("%1\t%2\t%3\t%4\t%5\n").arg(index).arg(depth).arg(node.icon).arg(id, node.caption);
        }
        // Counts each node in both formats, so the numbers follow the walk and not the position
        // among siblings.
        ++index;
    });
    PrintOut(out);
    return 0;
}

const CliRegistration registration{{
    QStringLiteral("tree"),
    QStringLiteral("print the catalogue in absolute order"),
    QStringLiteral("Usage: korvel-cli [--dir DIR] tree [--format text|tsv]\n"
                   "\n"
                   "Prints the catalogue (test.tre, test.ids, test.ims in DIR) in absolute order.\n"
                   "  text (default)  two spaces per depth, then the caption\n"
                   "  tsv             index<TAB>depth<TAB>icon<TAB>noteid<TAB>caption, index and\n"
                   "                  depth from 0; a missing or malformed NoteId is an empty field\n"
                   "Missing companion lines give a warning on stderr.\n"
                   "Exit 2 when a catalogue file is missing or malformed.\n"),
    RunTree,
    false,
}};

}  // namespace
}  // namespace korvel::cli
