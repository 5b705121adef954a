// korvel-cli history: the versions a note's history keeps.
#include <QDir>

#include "cli/cli_catalogue.h"
#include "cli/cli_command.h"
#include "notes/note_history.h"
#include "platform/error.h"

namespace korvel::cli {
namespace {

// Prints the kept versions of one note by resolving the argument to a NoteId and writing a line
// for each entry NoteVersions returns, with exit code 0 even when there are none.
int RunHistory(const QStringList& argsIn, const CliContext& context) {
    QStringList args = argsIn;
    RejectUnknownOptions(args);
    if (args.size() != 1) throw UsageError(QStringLiteral("history takes one NOTE"));
    const QString noteId = ResolveNoteId(context, args.first());
    QString out;
    // Nothing is sorted here, so the "newest first" of the help text rests on the order
    // NoteVersions gives. The last two fields are filled by one arg() call, so a percent sign
    // followed by a digit in the file name is not taken for another placeholder.
    for (const NoteVersion& v : NoteVersions(noteId))
        out += QStringLiteral("%1\t%2\t%3\t%4\n")
                   .arg(v.time.toString(Qt::ISODate))
                   .arg(v.size)
                   .arg(v.sealed ? QStringLiteral("protected") : QStringLiteral("clear"), v.name);
    PrintOut(out);
    return 0;
}

// The help text spells out the column order, so it has to change along with the format string in
// RunHistory.
const CliRegistration registration{{
    QStringLiteral("history"),
    QStringLiteral("list the kept versions of a note"),
    QStringLiteral("Usage: korvel-cli [--dir DIR] history NOTE\n"
                   "\n"
                   "Lists the versions of a note kept in history/<NoteId>/ (and any an earlier\n"
                   "build left in base/<NoteId>/history/, read where they are), newest first:\n"
                   "  time<TAB>size<TAB>protected|clear<TAB>file\n"
                   "time is yyyy-MM-ddTHH:mm:ss (what `show NOTE --version TIME` takes), size the\n"
                   "bytes kept, protected for a version sealed as the note was then. A save keeps\n"
                   "the text it replaces when the newest version is older than ten minutes (and\n"
                   "always before a restore, another copy's text written over, protection taken\n"
                   "off); the history keeps every version of the last day, one per hour for a\n"
                   "week, one per day for 90 days, at most 20 MB. NOTE is a NoteId, an absolute\n"
                   "index or a caption path. Nothing printed when there are none.\n"),
    RunHistory,
    false,
}};

}  // namespace
}  // namespace korvel::cli
