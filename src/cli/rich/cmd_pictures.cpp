// korvel-cli pictures: the pictures of a note's slots, written out.
#include <QDir>
#include <QFileInfo>

#include "cli/cli_catalogue.h"
#include "notes/note_conflict.h"
#include "cli/cli_command.h"
#include "notes/note_files.h"
#include "notes/note_pictures.h"
#include "notes/note_reader.h"
#include "platform/atomic_file.h"
#include "platform/error.h"
#include "platform/line_file.h"
#include "protection/note_cipher.h"

namespace korvel::cli {
namespace {

// Copies a note's slot pictures to a folder in three stages: check the password, load the pictures
// into memory and compare them with the slots the settings declare, then write. The settings lines
// drive the checks, while the loaded list drives the writing, so a declared slot without a picture
// gives a warning and does not stop the others. Errors up to the end of loading leave OUTDIR
// untouched.
int RunPictures(const QStringList& argsIn, const CliContext& context) {
    QStringList args = argsIn;
    const std::optional<QString> password = TakePassword(args);
    RejectUnknownOptions(args);
    if (args.size() != 2) throw UsageError(QStringLiteral("pictures takes NOTE and OUTDIR"));

    const QString noteId = ResolveNoteId(context, args.at(0));
    // The paths are derived from the NoteId alone, so an id that gives no valid paths is refused
    // before any file is opened.
    const NoteFiles files = NoteFiles::For(noteId);
    if (!files.isValid()) throw Error(QStringLiteral("\"%1\" is not a NoteId").arg(noteId));
    const QStringList settings = ReadNoteSettingsFile(files.settings).lines;
    const bool sealed = IsProtected(settings);
    if (sealed) {
        if (!password) throw Error(QStringLiteral("note %1 is protected: give its password with --password-file").arg(noteId));
        // The size test comes first, so the verifier is not consulted on fewer than two settings
        // lines. Dereferencing password is fine here because the line above has thrown if there
        // was none.
        if (settings.size() < 2 || !NoteVerifierOpens(noteId, settings, *password)) throw Error(QStringLiteral("wrong password"));
    }

    // Everything is read before anything is written.
    std::vector<NotePicture> pictures;
    try {
        // A password given for an unprotected note is dropped here and causes no error.
        pictures = ReadNotePictures(noteId, sealed ? password : std::nullopt);
    } catch (const Error& e) {
        throw Error(QStringLiteral("note %1: a picture cannot be read: %2").arg(noteId, e.message()));
    }
    // Counts slots that are in use but yield no picture, for either of the two reasons below; it
    // only affects the exit code.
    int unreadable = 0;
    for (int slot = 1; slot <= 3; ++slot) {
        if (!SlotInUse(settings, slot)) continue;
        const QString name = SlotPictureName(settings, slot);
        // An empty name means the stored extension was not accepted, so there is no file name to
        // look for and the slot is skipped before the search.
        if (name.isEmpty()) {
            PrintErr(QStringLiteral("warning: slot %1: the extension \"%2\" in %3 is not a plain one, skipped\n")
                         .arg(slot)
                         .arg(SlotExtension(settings, slot), QDir::toNativeSeparators(files.settings)));
            ++unreadable;
            continue;
        }
        bool found = false;
        for (const NotePicture& picture : pictures) found = found || picture.fileName == name;
        if (!found) {
            // The comparison uses the plain name, but the warning names the file as it lies on
            // disk: for a protected note "pic2.jpg" is reported as "pic2.jpg.prt".
            PrintErr(QStringLiteral("warning: slot %1: %2 is missing\n")
                         .arg(slot)
                         .arg(QDir::toNativeSeparators(files.folder + name + (sealed ? QStringLiteral(".prt") : QString()))));
            ++unreadable;
        }
    }

    const QString outDir = QDir(args.at(1)).absolutePath();
    // mkpath also makes missing parents and succeeds when the folder is already there.
    if (!QDir().mkpath(outDir)) throw Error(QStringLiteral("%1: cannot create the folder").arg(outDir));
    for (const NotePicture& picture : pictures) {
        const QString path = outDir + QLatin1Char('/') + picture.fileName;
        WriteFileAtomically(path, picture.bytes);
        // Printed after the write, so each path on stdout is a file that was written. If a later
        // write throws, the earlier files and their lines remain.
        PrintOut(QDir::toNativeSeparators(path) + QLatin1Char('\n'));
    }
    // With slots 1 and 2 in use and 2 missing, picture 1 is written and printed and the exit code
    // is still 2.
    return unreadable == 0 ? 0 : 2;
}

// Registers the command through its constructor; RunPictures is otherwise invisible outside this
// file.
const CliRegistration registration{{
    QStringLiteral("pictures"),
    QStringLiteral("write a note's pictures into a folder"),
    QStringLiteral("Usage: korvel-cli [--dir DIR] pictures NOTE OUTDIR [--password-file F]\n"
                   "\n"
                   "Writes the picture of each slot in use as OUTDIR/pic<k><ext> (made when\n"
                   "missing, files of those names replaced) and prints the path of each.\n"
                   "NOTE is a NoteId or an absolute index of the catalogue. The pictures of a\n"
                   "protected note are written opened; it needs its password: --password-file F\n"
                   "reads it from the first line of F (\"-\" for standard input). A wrong password\n"
                   "is exit 2, \"wrong password\", and nothing is written. A slot in use whose\n"
                   "picture is missing is named on stderr, the others are written, and the exit\n"
                   "code is 2.\n"),
    RunPictures,
}};

}  // namespace
}  // namespace korvel::cli
