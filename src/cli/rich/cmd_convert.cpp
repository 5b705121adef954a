// korvel-cli convert: a note text file in another form.
#include <QTextDocument>

#include "cli/cli_command.h"
#include "notes/rtf_reader.h"
#include "notes/rtf_writer.h"
#include "notes/text_export.h"
#include "platform/line_file.h"

namespace korvel::cli {
namespace {

// Reads one note text file into a QTextDocument and writes that document out in the form asked
// for. It works on a file path alone and uses neither the catalogue nor the data folder. The
// arguments come in by value, so options can be taken out of them without a separate copy.
int runConvert(QStringList args, const CliContext&) {
    QString to;
    if (!TakeOption(args, QStringLiteral("--to"), &to)) throw UsageError(QStringLiteral("--to is required"));
    // The final else below stands for rtf only because other names are refused here; a new form
    // needs both this test and a branch of its own.
    if (to != QLatin1String("txt") && to != QLatin1String("html") && to != QLatin1String("rtf"))
        throw UsageError(QStringLiteral("--to must be txt, html or rtf, not \"%1\"").arg(to));
    RejectUnknownOptions(args);
    if (args.size() != 1) throw UsageError(args.isEmpty() ? QStringLiteral("FILE is missing") : QStringLiteral("only one FILE"));

    const QByteArray bytes = ReadWholeFile(args.first());  // Error (exit 2) names the file
    QTextDocument document;
    // RTF input is also read into the document and written anew, so --to rtf does not copy the
    // file's bytes.
    ReadNoteText(bytes, &document);
    if (to == QLatin1String("txt")) {
        PrintOut(ToPlainText(document));
    } else if (to == QLatin1String("html")) {
        PrintOut(ToHtml(document));
    } else {
        // The writer's result goes out as bytes, not through PrintOut, which the two text forms
        // use.
        WriteOutBytes(WriteRtf(document));
    }
    return 0;
}

// The lambda passes the argument list on by value, so the caller's own list stays untouched.
const CliRegistration registration(CliCommand{
    QStringLiteral("convert"),
    QStringLiteral("print a note text file as plain text, HTML or RTF"),
    QStringLiteral("Usage: korvel-cli convert --to txt|html|rtf FILE\n"
                   "\n"
                   "Reads FILE as a note text file (RTF, or plain text when it is not RTF)\n"
                   "and prints it to standard output:\n"
                   "  txt   plain UTF-8 text, every paragraph ended by a newline, table cells\n"
                   "        separated by TAB, one table row per line\n"
                   "  html  a whole HTML page, pictures embedded\n"
                   "  rtf   RTF in the form the note editor writes\n"
                   "\n"
                   "Exit codes: 0 success, 1 wrong usage, 2 FILE could not be read.\n"),
    [](const QStringList& args, const CliContext& context) { return runConvert(args, context); },
});

}  // namespace
}  // namespace korvel::cli
