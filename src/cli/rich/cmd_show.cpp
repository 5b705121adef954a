// korvel-cli show: one note's text.
#include <QTextDocument>

#include "cli/cli_catalogue.h"
#include "cli/cli_command.h"
#include "notes/note_history.h"
#include "notes/note_reader.h"
#include "notes/note_text.h"
#include "notes/rtf_writer.h"
#include "notes/text_export.h"
#include "platform/error.h"

namespace korvel::cli {
namespace {

// Fills one QTextDocument from either of two sources, the current note or a kept version from its
// history, and then prints it in the chosen format. Both sources report password trouble as a
// result value, which is turned into an Error here, so the output part runs only on a document
// that was opened. Arguments and format are checked before any note is looked up.
int RunShow(const QStringList& argsIn, const CliContext& context) {
    QStringList args = argsIn;
    // Stays "txt" when --format is not given.
    QString format = QStringLiteral("txt");
    TakeOption(args, QStringLiteral("--format"), &format);
    QString version;
    // The flag, not the text of version, chooses the source below, so an empty TIME is looked up
    // as a version and does not fall back to the current note.
    const bool ofVersion = TakeOption(args, QStringLiteral("--version"), &version);
    const std::optional<QString> password = TakePassword(args);
    RejectUnknownOptions(args);
    if (args.size() != 1) throw UsageError(QStringLiteral("show takes one NOTE"));
    // Checked here because the output step treats whatever is neither rtf nor html as plain text;
    // a new format has to be added in both places.
    if (format != QLatin1String("txt") && format != QLatin1String("rtf") && format != QLatin1String("html"))
        throw UsageError(QStringLiteral("unknown format \"%1\" (txt, rtf or html)").arg(format));

    const QString noteId = ResolveNoteId(context, args.first());
    QTextDocument document;
    if (ofVersion) {
        // Nothing found is an error of its own, and the check must precede the dereference of kept
        // in the switch.
        const std::optional<NoteVersion> kept = FindNoteVersion(noteId, version);
        if (!kept) throw Error(QStringLiteral("note %1 has no version %2 (korvel-cli history lists them)").arg(noteId, version));
        QByteArray bytes;
        // Both password cases throw, so bytes is used only after Ok. The password must be the one
        // of that version, which may differ from the note's present one.
        switch (OpenNoteVersion(noteId, *kept, password, &bytes)) {
            case VersionOpen::NeedsPassword:
                throw Error(QStringLiteral("version %1 of note %2 is protected: give its password with --password-file")
                                .arg(version, noteId));
            case VersionOpen::WrongPassword: throw Error(QStringLiteral("wrong password"));
            case VersionOpen::Ok: break;
        }
        // A version is loaded as Rich whatever the user's text mode setting is; no settings store
        // is consulted in this command.
        LoadNoteText(bytes, NoteTextMode::Rich, &document);
    } else switch (ReadNoteDocument(noteId, password, &document)) {
        // The same two refusals as for a version, but here the reader fills the document itself,
        // so no separate load step follows.
        case NoteReadResult::NeedsPassword:
            throw Error(QStringLiteral("note %1 is protected: give its password with --password-file").arg(noteId));
        case NoteReadResult::WrongPassword: throw Error(QStringLiteral("wrong password"));
        case NoteReadResult::Ok: break;
    }
    // RTF goes out as bytes through WriteOutBytes, while the other two are text and go through
    // PrintOut.
    if (format == QLatin1String("rtf"))
        WriteOutBytes(WriteRtf(document));
    else if (format == QLatin1String("html"))
        PrintOut(ToHtml(document));
    else
        PrintOut(ToPlainText(document));
    return 0;
}

// Hooks RunShow into the command list at program start; the function has no other way in, being
// local to this file.
const CliRegistration registration{{
    QStringLiteral("show"),
    QStringLiteral("print one note's text"),
    QStringLiteral("Usage: korvel-cli [--dir DIR] show NOTE [--version TIME] [--password-file F] [--format txt|rtf|html]\n"
                   "\n"
                   "Prints the note's text. NOTE is a NoteId, an absolute index of the catalogue or\n"
                   "a caption path as search prints it (\"Работа / Проекты\").\n"
                   "  txt (default)  plain text, paragraphs ended by \\n, table cells separated by TAB\n"
                   "  rtf            the form the editor writes\n"
                   "  html           an HTML document\n"
                   "A protected note needs its password: --password-file F reads it from the first\n"
                   "line of F (\"-\" for standard input). A wrong password is exit 2, \"wrong password\".\n"
                   "--version TIME shows a version of the note's history instead (TIME as\n"
                   "`korvel-cli history NOTE` prints it); a version kept while the note was\n"
                   "protected needs the password it had then.\n"),
    RunShow,
}};

}  // namespace
}  // namespace korvel::cli
