// korvel-cli export: the whole catalogue as folders and files.
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTextDocument>
#include <map>

#include "catalogue/note_id.h"
#include "cli/cli_catalogue.h"
#include "cli/cli_command.h"
#include "notes/note_reader.h"
#include "notes/text_export.h"
#include "platform/atomic_file.h"
#include "platform/error.h"
#include "platform/safe_name.h"

namespace korvel::cli {
namespace {

// The page shows the pictures written beside it, after the note's text.
QString WithPictures(QString html, const std::vector<NotePicture>& pictures) {
    if (pictures.empty()) return html;
    QString images;
    // A single arg() fills both %1 places, so the file name serves as source and as alternative
    // text. It is escaped because it stands inside quoted attributes.
    for (const NotePicture& picture : pictures)
        images += QStringLiteral("<p><img src=\"%1\" alt=\"%1\" style=\"max-width:100%\"></p>\n").arg(picture.fileName.toHtmlEscaped());
    // The search runs from the end to find the closing tag of the page: in "<body>x</body>" it
    // gives 7 and the pictures go in there. Without such a tag the result is -1 and they are
    // appended at the end.
    const qsizetype end = html.lastIndexOf(QLatin1String("</body>"));
    html.insert(end >= 0 ? end : html.size(), images);
    return html;
}

// A note that cannot be read costs a warning and the walk goes on, but a folder that cannot be
// created, or a link in its place, ends the whole export.
int RunExport(const QStringList& argsIn, const CliContext& context) {
    QStringList args = argsIn;
    QString format;
    if (!TakeOption(args, QStringLiteral("--to"), &format)) throw UsageError(QStringLiteral("--to txt|html is required"));
    if (format != QLatin1String("txt") && format != QLatin1String("html"))
        throw UsageError(QStringLiteral("unknown format \"%1\" (txt or html)").arg(format));
    const std::optional<QString> password = TakePassword(args);
    RejectUnknownOptions(args);
    if (args.size() != 1) throw UsageError(QStringLiteral("export takes one OUTDIR"));
    const QString outDir = QDir(args.first()).absolutePath();
    // Every check of the arguments comes before this, so a mistyped command creates no folder.
    if (!QDir().mkpath(outDir)) throw Error(QStringLiteral("%1: cannot create the folder").arg(outDir));

    CatalogueTree tree;
    LoadCatalogue(context, tree);

    // Each node's folder sits in its parent's; siblings with the same name
    // get " (2)", " (3)"...
    std::map<const CatalogueNode*, QString> folders;
    // Holds the names given out in this run for each parent folder, in lower case, so that "Trip"
    // and "trip" stay apart on file systems that ignore case. Folders left by an earlier export
    // are not counted and are used again.
    std::map<QString, QSet<QString>> taken;
    int exported = 0, skipped = 0, missing = 0, done = 0;
    tree.forEach([&](const CatalogueNode& node) {
        // A node whose parent has no parent itself sits directly under the root, and so goes into
        // outDir. Deeper nodes look up their parent's folder, which requires forEach to visit a
        // parent before its children; otherwise the lookup would give an empty path.
        const QString parentFolder = node.parent && node.parent->parent ? folders[node.parent] : outDir;
        const QString base = SafeFileName(node.caption);
        QString name = base;
        // Siblings "Trip", "trip" and "Trip" become "Trip", "trip (2)" and "Trip (3)": the third
        // finds both "trip" and "trip (2)" taken.
        for (int n = 2; taken[parentFolder].contains(name.toLower()); ++n) name = QStringLiteral("%1 (%2)").arg(base).arg(n);
        taken[parentFolder].insert(name.toLower());
        const QString folder = parentFolder + QLatin1Char('/') + name;
        // Recorded before any of the returns below, so the children of a skipped note still find
        // their place.
        folders[&node] = folder;
        // Everything is written under OUTDIR: a link already there is never followed.
        if (QFileInfo(folder).isSymLink())
            throw Error(QStringLiteral("%1: is a symbolic link; export writes only inside OUTDIR").arg(folder));
        if (!QDir().mkpath(folder)) throw Error(QStringLiteral("%1: cannot create the folder").arg(folder));

        // Counts every node visited, skipped ones included: 250 nodes give a line at 100 and at
        // 200.
        if (++done % 100 == 0) PrintErr(QStringLiteral("%1 of %2 notes\n").arg(done).arg(tree.count()));
        if (!IsValidNoteId(node.noteId)) {
            PrintErr(QStringLiteral("warning: \"%1\" has no readable NoteId, skipped\n").arg(node.caption));
            ++missing;
            // Leaves only the lambda; the walk continues with the next node.
            return;
        }
        QTextDocument document;
        NoteReadResult result;
        try {
            result = ReadNoteDocument(node.noteId, password, &document);
        } catch (const Error& e) {
            PrintErr(QStringLiteral("warning: \"%1\": %2\n").arg(node.caption, e.message()));
            ++missing;
            return;
        }
        // Whatever is neither Ok nor an exception is treated as protected. WrongPassword only adds
        // the words about the password.
        if (result != NoteReadResult::Ok) {
            PrintErr(QStringLiteral("warning: \"%1\" is protected%2, skipped\n")
                         .arg(node.caption, result == NoteReadResult::WrongPassword ? QStringLiteral(" and the password does not open it") : QString()));
            ++skipped;
            return;
        }
        // A picture that cannot be read costs the note its pictures, not the export.
        std::vector<NotePicture> pictures;
        try {
            // If this throws, pictures stays empty, so the note is still written and WithPictures
            // returns its page unchanged.
            pictures = ReadNotePictures(node.noteId, password);
        } catch (const Error& e) {
            PrintErr(QStringLiteral("warning: \"%1\": its pictures cannot be read: %2\n").arg(node.caption, e.message()));
        }
        // The pictures are written before the page, so note.html does not appear ahead of the
        // files it shows.
        for (const NotePicture& picture : pictures)
            WriteFileAtomically(folder + QLatin1Char('/') + picture.fileName, picture.bytes);
        const bool html = format == QLatin1String("html");
        WriteFileAtomically(folder + (html ? QStringLiteral("/note.html") : QStringLiteral("/note.txt")),
                            (html ? WithPictures(ToHtml(document, node.caption), pictures) : ToPlainText(document)).toUtf8());
        ++exported;
    });
    // The last figure adds up notes without a valid NoteId and notes whose reading failed. Neither
    // these nor the protected ones change the exit code, so this summary is where a partial export
    // shows.
    PrintErr(QStringLiteral("exported %1 notes to %2; %3 protected skipped, %4 unreadable\n")
                 .arg(exported).arg(outDir).arg(skipped).arg(missing));
    return 0;
}

const CliRegistration registration{{
    QStringLiteral("export"),
    QStringLiteral("write the whole catalogue as folders and files"),
    QStringLiteral("Usage: korvel-cli [--dir DIR] export --to txt|html OUTDIR [--password-file F]\n"
                   "\n"
                   "Writes one folder per node under OUTDIR, nested as the tree is, named after\n"
                   "its caption (made safe for the file system), holding the note as note.txt or\n"
                   "note.html and its pictures, which note.html shows after the text. Protected\n"
                   "notes are skipped with a warning unless the password of --password-file\n"
                   "opens them. A progress line per 100 notes and a summary go to stderr.\n"),
    RunExport,
}};

}  // namespace
}  // namespace korvel::cli
