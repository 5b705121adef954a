// korvel-cli search: notes holding every word of a query, best first.
#include "cli/cli_catalogue.h"
#include "cli/cli_command.h"
#include "search/note_search.h"
#include "search/search_words.h"

namespace korvel::cli {
namespace {

// Turns the command line into a SearchRequest, lets SearchNotes do the search, and prints its
// outcome. Bad options and a query without words are refused before any note is read. The
// catalogue is not loaded up front but handed over as a callback, which SearchNotes may call if it
// needs the list of notes. Warnings go to standard error and results to standard output, and the
// exit code is 0 even when nothing was found or notes were left out.
int RunSearch(const QStringList& argsIn, const CliContext& context) {
    QStringList args = argsIn;
    QString limitText;
    // Stands for no limit given; a value from the user cannot be mistaken for it, as numbers below
    // 1 are refused.
    int limit = -1;
    if (TakeOption(args, QStringLiteral("--limit"), &limitText)) {
        bool ok = false;
        limit = limitText.toInt(&ok);
        if (!ok || limit < 1) throw UsageError(QStringLiteral("--limit takes a number of at least 1"));
    }
    // An optional, so that no password given stays distinct from an empty one; the hint about
    // skipped notes below depends on this.
    const std::optional<QString> password = TakePassword(args);
    RejectUnknownOptions(args);
    if (args.isEmpty()) throw UsageError(QStringLiteral("search needs a QUERY"));
    SearchRequest request;
    // Words given as separate arguments and as one quoted argument make the same query.
    request.query = args.join(QLatin1Char(' '));
    if (SearchWords(request.query).isEmpty()) throw UsageError(QStringLiteral("the query holds no word"));
    request.limit = limit;
    request.dataDir = context.dataDir;
    if (password) request.passwords.append(*password);

    // Read only when the index keeps no list of the catalogue's notes for
    // the files' bytes as they are.
    request.readCatalogue = [&context] {
        // The tree lives only for this call; what leaves it is the list of targets and the hash.
        // Both come from the same load, so the hash belongs to the files that the targets were
        // built from.
        CatalogueTree tree;
        SearchRequest::CatalogueRead read;
        LoadCatalogue(context, tree, &read.hash);
        read.targets = SearchTargets(tree);
        return read;
    };
    const SearchOutcome outcome = SearchNotes(request);
    if (!outcome.indexProblem.isEmpty())
        PrintErr(QStringLiteral("warning: the search index cannot be used (%1); every note was read\n").arg(outcome.indexProblem));
    for (const SearchTarget& note : outcome.partlySearched)
        PrintErr(QStringLiteral("warning: note %1 (%2) is larger than %3 MB; only its first %3 MB are searched\n")
                     .arg(note.noteId, OneField(note.path))
                     .arg(kIndexedTextLimit >> 20));
    if (outcome.protectedSkipped > 0)
        PrintErr(QStringLiteral("note: %1 protected note(s) not searched: %2\n")
                     .arg(outcome.protectedSkipped)
                     .arg(password ? QStringLiteral("the password does not open them")
                                   : QStringLiteral("give their password with --password-file")));
    QString out;
    for (const SearchResult& result : outcome.results)
        out += result.noteId + QLatin1Char('\t') + OneField(result.path) + QLatin1Char('\t') + OneField(result.snippet) + QLatin1Char('\n');
    PrintOut(out);
    return 0;
}

const CliRegistration registration{{
    QStringLiteral("search"),
    QStringLiteral("find the notes that hold words"),
    QStringLiteral("Usage: korvel-cli [--dir DIR] search QUERY... [--password-file F] [--limit N]\n"
                   "\n"
                   "Prints the notes whose text holds every word of QUERY, best first, one\n"
                   "line each: noteid<TAB>caption path joined by \" / \"<TAB>a short snippet\n"
                   "around the first hit. Case is ignored and a word may be the start of a\n"
                   "longer one (\"док\" finds \"Документы\"). The text searched is the note as a\n"
                   "reader sees it, never its RTF markup.\n"
                   "\n"
                   "Notes in the clear are found through an index kept in the user's cache\n"
                   "folder ($XDG_CACHE_HOME/korvel/); it is brought up to date at each search,\n"
                   "so a note changed since is found by its new text. Protected notes are\n"
                   "searched, in memory only, when the password of --password-file opens\n"
                   "them; their text is never stored. A note larger than 64 MB is searched by\n"
                   "its first 64 MB only, with a warning naming it. How many protected notes\n"
                   "were left out for want of a password is said on standard error.\n"
                   "\n"
                   "  --limit N   print at most N notes\n"),
    RunSearch,
    false,
}};

}  // namespace
}  // namespace korvel::cli
