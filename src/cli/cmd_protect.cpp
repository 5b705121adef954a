// korvel-cli protect and unprotect: a note's folder switched to its protected
// form and back, as the window program does it.
#include <QDir>
#include <QFileInfo>

#include "cli/cli_catalogue.h"
#include "notes/note_conflict.h"
#include "cli/cli_command.h"
#include "notes/note_files.h"
#include "platform/error.h"
#include "platform/instance_lock.h"
#include "platform/line_file.h"
#include "protection/note_cipher.h"
#include "notes/note_protection.h"
#include "search/note_index.h"

namespace korvel::cli {
namespace {

struct NoteOnDisk {
    std::unique_ptr<InstanceLock> folderLock;  // held until the command ends
    QString noteId;
    NoteFiles files;
    LineList settings;
};

// NOTE and the password of the command line; the note's settings as they
// are once a switch a crash cut short is finished.
NoteOnDisk TakeNote(const QString& command, QStringList& args, const CliContext& context, QString* password) {
    QString passwordFile;
    const bool given = TakeOption(args, QStringLiteral("--password-file"), &passwordFile);
    RejectUnknownOptions(args);
    if (args.size() != 1) throw UsageError(QStringLiteral("%1 takes one NOTE").arg(command));
    if (!given) throw UsageError(QStringLiteral("%1 needs the note's password: --password-file F").arg(command));
    NoteOnDisk note;
    // Before the password is read: a refusal comes before it is asked for.
    note.folderLock = HoldFolderForWriting(context);
    *password = ReadPasswordFile(passwordFile);

    note.noteId = ResolveNoteId(context, args.first());
    note.files = NoteFiles::For(note.noteId);
    if (!QFileInfo(note.files.folder).isDir())
        throw Error(QStringLiteral("%1: the note's folder is missing").arg(QDir::toNativeSeparators(note.files.folder)));
    note.settings = ReadNoteSettingsFile(note.files.settings);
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
    // Its clear words must not outlive the command in the search cache.
    try {
        NoteIndex::ForgetNote(context.dataDir, note.noteId);
    } catch (const Error& e) {
        throw Error(QStringLiteral("note %1 is protected, but the search index still holds its words (%2); remove %3")
                        .arg(note.noteId, e.message(), QDir::toNativeSeparators(NoteIndex::DefaultFile(context.dataDir))));
    }
    return 0;
}

int RunUnprotect(const QStringList& argsIn, const CliContext& context) {
    QStringList args = argsIn;
    QString password;
    const NoteOnDisk note = TakeNote(QStringLiteral("unprotect"), args, context, &password);
    const QStringList& lines = note.settings.lines;
    if (!IsProtected(lines))
        throw Error(QStringLiteral("note %1 is not protected (%2)").arg(note.noteId, QDir::toNativeSeparators(note.files.settings)));
    if (lines.size() < 2 || !NoteVerifierOpens(note.noteId, lines, password))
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
                   "whose text or pictures cannot be read. A failure leaves the note as it was.\n"
                   "The folder is held for the whole command: refused (exit 2) while the window\n"
                   "program runs on it; another writing command is waited for up to 10 s.\n"),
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
                   "note protected as it was. The folder is held as by protect.\n"),
    RunUnprotect,
    false,
}};

}  // namespace
}  // namespace korvel::cli
