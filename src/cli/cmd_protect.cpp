// korvel-cli protect and unprotect: a note's folder switched to its protected
// form and back, as the window program does it.
#include <QDir>
#include <QFileInfo>

#include "cli/cli_catalogue.h"
#include "cli/cli_command.h"
#include "notes/note_files.h"
#include "platform/error.h"
#include "platform/instance_lock.h"
#include "platform/line_file.h"
#include "protection/note_cipher.h"
#include "protection/note_protection.h"

namespace korvel::cli {
namespace {

// The window program keeps the note it shows in memory and writes it back:
// a change made under it would be overwritten, or would overwrite its work.
void RefuseWhileWindowProgramRuns(const CliContext& context) {
    if (IsProgramRunningOn(context.dataDir)) throw Error(QStringLiteral("Korvel is running on this folder; close it first"));
}

struct NoteOnDisk {
    QString noteId;
    NoteFiles files;
    LineList settings;
};

// NOTE and the password of the command line; the note's settings as they
// are once a switch a crash cut short is finished.
NoteOnDisk TakeNote(const QString& command, QStringList& args, const CliContext& context, QString* password) {
    const std::optional<QString> given = TakePassword(args);
    RejectUnknownOptions(args);
    if (args.size() != 1) throw UsageError(QStringLiteral("%1 takes one NOTE").arg(command));
    if (!given) throw UsageError(QStringLiteral("%1 needs the note's password: --password-file F").arg(command));
    *password = *given;
    RefuseWhileWindowProgramRuns(context);

    NoteOnDisk note;
    note.noteId = ResolveNoteId(context, args.first());
    note.files = NoteFiles::For(note.noteId);
    if (!QFileInfo(note.files.folder).isDir())
        throw Error(QStringLiteral("%1: the note's folder is missing").arg(QDir::toNativeSeparators(note.files.folder)));
    note.settings = ReadLineFile(note.files.settings);
    return note;
}

int RunProtect(const QStringList& argsIn, const CliContext& context) {
    QStringList args = argsIn;
    QString password;
    const NoteOnDisk note = TakeNote(QStringLiteral("protect"), args, context, &password);
    if (IsProtected(note.settings.lines))
        throw Error(QStringLiteral("note %1 is already protected (%2)")
                        .arg(note.noteId, QDir::toNativeSeparators(note.files.settings)));
    NoteCipher cipher;
    ProtectNoteFolder(note.noteId, {note.settings.lines, note.settings.encoding}, password, cipher);
    return 0;
}

int RunUnprotect(const QStringList& argsIn, const CliContext& context) {
    QStringList args = argsIn;
    QString password;
    const NoteOnDisk note = TakeNote(QStringLiteral("unprotect"), args, context, &password);
    const QStringList& lines = note.settings.lines;
    if (!IsProtected(lines))
        throw Error(QStringLiteral("note %1 is not protected (%2)").arg(note.noteId, QDir::toNativeSeparators(note.files.settings)));
    if (lines.size() < 2 || !CheckVerifier(lines[setup::kCheck], note.noteId, password))
        throw Error(QStringLiteral("wrong password"));
    NoteCipher cipher;
    // Every sealed picture must open before anything is written.
    for (int slot = 1; slot <= 3; ++slot) {
        const QString name = SlotPictureName(lines, slot);
        const QString sealed = note.files.folder + name + QStringLiteral(".prt");
        if (name.isEmpty() || !QFileInfo::exists(sealed)) continue;
        try {
            cipher.OpenPicture(ReadWholeFile(sealed), password);
        } catch (const SealedPictureError&) {
            throw Error(QStringLiteral("%1: the sealed picture does not open (the file is damaged)")
                            .arg(QDir::toNativeSeparators(sealed)));
        }
    }
    // The clear text is the sealed one opened, byte for byte as it was written.
    const QByteArray clearText = OpenSealedNoteText(note.noteId, password, cipher);
    RemoveNoteProtection(note.noteId, {lines, note.settings.encoding}, clearText, password, cipher);
    return 0;
}

const CliRegistration protectRegistration{{
    QStringLiteral("protect"),
    QStringLiteral("protect a note with a password"),
    QStringLiteral("Usage: korvel-cli [--dir DIR] protect NOTE --password-file F\n"
                   "\n"
                   "Protects an unprotected note as the window program does: its text is sealed\n"
                   "with the password, setup.kvl gets \"lock\" and the verifier, the picture of\n"
                   "each slot in use is sealed into pic<k><ext>.prt and the plain one removed.\n"
                   "NOTE is a NoteId or an absolute index of the catalogue. --password-file F\n"
                   "reads the password from the first line of F (\"-\" for standard input).\n"
                   "A note that is already protected is exit 2 and stays as it is; so does a note\n"
                   "whose text or pictures cannot be read. A failure leaves the note as it was.\n"),
    RunProtect,
    false,
}};

const CliRegistration unprotectRegistration{{
    QStringLiteral("unprotect"),
    QStringLiteral("remove a note's password protection"),
    QStringLiteral("Usage: korvel-cli [--dir DIR] unprotect NOTE --password-file F\n"
                   "\n"
                   "Removes the protection as the window program does: start.kvl gets the opened\n"
                   "text, setup.kvl \"unlock\" and the NoteId, and each sealed picture is opened\n"
                   "beside its .prt file, which stays. NOTE is a NoteId or an absolute index of\n"
                   "the catalogue. --password-file F reads the password from the first line of F\n"
                   "(\"-\" for standard input). A wrong password is exit 2, \"wrong password\", and\n"
                   "nothing is changed; so is a note that is not protected. A failure leaves the\n"
                   "note protected as it was.\n"),
    RunUnprotect,
    false,
}};

}  // namespace
}  // namespace korvel::cli
