// korvel-cli noteid: the NoteId a text gives, or a fresh one.
#include "catalogue/note_id_maker.h"
#include "cli/cli_command.h"

namespace korvel::cli {
namespace {

// Prints a single NoteId, worked out from a given text or made fresh when there is none. The
// arguments are split at the first "--", and unknown options are looked for in the part before it
// alone. Both parts are then joined again, so the rest of the function sees one list with no
// options left in it.
int RunNoteId(const QStringList& argsIn, const CliContext& context) {
    QStringList args = argsIn;
    // After "--" everything is TEXT, so a text may begin with dashes.
    const qsizetype dashes = args.indexOf(QStringLiteral("--"));
    QStringList literal;
    if (dashes >= 0) {
        literal = args.mid(dashes + 1);
        args = args.mid(0, dashes);
    }
    RejectUnknownOptions(args);
    args += literal;
    // The count covers both sides of the separator: "a -- b" gives two texts and is refused.
    if (args.size() > 1)
        throw UsageError(QStringLiteral("noteid takes one TEXT (quote a text with spaces); got %1 arguments").arg(args.size()));
    // A lone "--" leaves the list empty and so gives a fresh id, while an empty quoted argument
    // counts as a TEXT. The folder is joined as plain text, so dataDir must end with a separator.
    const QString id = args.isEmpty() ? MakeFreshNoteId(context.dataDir + QStringLiteral("base/")) : NoteIdFromText(args.first());
    PrintOut(id + QLatin1Char('\n'));
    return 0;
}

const CliRegistration registration{{
    QStringLiteral("noteid"),
    QStringLiteral("make a NoteId from a text, or a fresh one"),
    QStringLiteral("Usage: korvel-cli [--dir DIR] noteid [--] [TEXT]\n"
                   "\n"
                   "Prints the NoteId that the text T = TEXT gives by the identifier rule of new\n"
                   "notes: the UTF-16 LE code units of the first 32 characters of T, followed by\n"
                   "the bytes 02 04 when T is shorter, zero-filled to 64 bytes, and one MD5\n"
                   "compression step from MD5's initial state; 32 lower-case hex digits.\n"
                   "\n"
                   "Without TEXT: a fresh NoteId from a random number 0..9999, the date (dd.MM.yyyy)\n"
                   "and the time (HH:mm:ss), as a new node gets; one whose folder already\n"
                   "exists in DIR/base/ is drawn again.\n"
                   "Use \"--\" before a TEXT that begins with \"--\".\n"),
    RunNoteId,
    false,
}};

}  // namespace
}  // namespace korvel::cli
