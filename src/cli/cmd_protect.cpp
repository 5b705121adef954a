// korvel-cli protect and unprotect: a note's folder switched to its protected
// form and back, as the window program does it.
#include <QDir>
#include <QFileInfo>

#include "cli/cli_catalogue.h"
#include "notes/note_conflict.h"
#include "cli/cli_command.h"
#include "notes/note_files.h"
#include "notes/note_history.h"
#include "platform/error.h"
#include "platform/instance_lock.h"
#include "platform/line_file.h"
#include "protection/note_cipher.h"
#include "protection/note_seal.h"
#include "notes/note_protection.h"
#include "search/note_index.h"

namespace korvel::cli {
namespace {

// Switches one note between its clear, protected and strongly protected forms, by three commands
// that share their start. TakeNote parses the arguments, takes the folder lock, reads the password
// and then the note's settings, and returns them in a NoteOnDisk, whose lock lasts as long as the
// caller keeps the struct. Each command tests the settings for the state it starts from, and the
// two that work on a protected note prove the password before they open its contents. Refusals are
// thrown, so a command returns 0 only after its whole switch has run.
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
    // Taken out of args before unknown options are rejected, or it would be rejected itself. For
    // the same reason a caller with a flag of its own, such as --strong, must take it before
    // calling here.
    const bool given = TakeOption(args, QStringLiteral("--password-file"), &passwordFile);
    RejectUnknownOptions(args);
    if (args.size() != 1) throw UsageError(QStringLiteral("%1 takes one NOTE").arg(command));
    if (!given) throw UsageError(QStringLiteral("%1 needs the note's password: --password-file F").arg(command));
    // The lock is a unique_ptr, so the struct can be moved but not copied: the caller becomes the
    // one holder, and an exception thrown below releases the folder.
    NoteOnDisk note;
    // Before the password is read: a refusal comes before it is asked for.
    note.folderLock = HoldFolderForWriting(context);
    *password = ReadPasswordFile(passwordFile);

    // NOTE may be an index, which means something only for one state of the catalogue, so it is
    // resolved after the folder is held.
    note.noteId = ResolveNoteId(context, args.first());
    note.files = NoteFiles::For(note.noteId);
    if (!QFileInfo(note.files.folder).isDir())
        throw Error(QStringLiteral("%1: the note's folder is missing").arg(QDir::toNativeSeparators(note.files.folder)));
    // Lines and encoding are kept together because the calls that switch the note take both.
    note.settings = ReadNoteSettingsFile(note.files.settings);
    return note;
}

int RunProtect(const QStringList& argsIn, const CliContext& context) {
    QStringList args = argsIn;
    // Has to come before TakeNote, which refuses the options still left in args.
    const bool strong = TakeFlag(args, QStringLiteral("--strong"));
    QString password;
    const NoteOnDisk note = TakeNote(QStringLiteral("protect"), args, context, &password);
    // Checked before any sealing: text that is sealed already must not be sealed a second time as
    // if it were clear.
    if (IsProtected(note.settings.lines))
        throw Error(QStringLiteral("note %1 is already protected (%2)")
                        .arg(note.noteId, QDir::toNativeSeparators(note.files.settings)));
    NoteCipher cipher;
    ProtectNoteFolder(note.noteId, {note.settings.lines, note.settings.encoding}, password, cipher,
                      strong ? SealForm::Strong : SealForm::Compatible);
    // Its clear versions must not outlive the protection either.
    DropNoteHistory(note.noteId);
    // Its clear words must not outlive the command in the search cache.
    try {
        // Comes after the switch, so a failure here cannot undo it. The error therefore says that
        // the note is protected and names the index file to remove, rather than reporting that
        // protect failed.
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
    // The size test must stand first: it keeps a settings file of fewer than two lines away from
    // the verifier and from the lines[setup::kCheck] read below. Such a file gets the same message
    // as a wrong password.
    if (lines.size() < 2 || !NoteVerifierOpens(note.noteId, lines, password))
        throw Error(QStringLiteral("wrong password"));
    NoteCipher cipher;
    // Every sealed picture must open before anything is written.
    for (int slot = 1; slot <= 3; ++slot) {
        // An unused slot has an empty name, which would make the path just ".prt" in the note's
        // folder, so the name is tested as well as the file. A slot whose .prt file is absent is
        // passed over and does not stop the command.
        const QString name = SlotPictureName(lines, slot);
        const QString sealed = note.files.folder + name + QStringLiteral(".prt");
        if (name.isEmpty() || !QFileInfo::exists(sealed)) continue;
        try {
            // The opened picture is thrown away; the call is made for its exception. With pictures
            // in slots 1 and 3 and a damaged third one, the command ends here while the note is
            // still fully protected, instead of halfway through the removal.
            OpenNotePicture(lines[setup::kCheck], ReadWholeFile(sealed), password, cipher);
        } catch (const SealedPictureError&) {
            throw Error(QStringLiteral("%1: the sealed picture does not open (the file is damaged)")
                            .arg(QDir::toNativeSeparators(sealed)));
        }
    }
    // The clear text is the sealed one opened, byte for byte as it was written.
    const QByteArray clearText = OpenSealedNoteText(note.noteId, password, cipher);
    // The first call in this command that changes the note; the steps above read and test, so
    // their errors leave it protected.
    RemoveNoteProtection(note.noteId, {lines, note.settings.encoding}, clearText, password, cipher);
    return 0;
}

int RunUpgrade(const QStringList& argsIn, const CliContext& context) {
    QStringList args = argsIn;
    QString password;
    const NoteOnDisk note = TakeNote(QStringLiteral("upgrade"), args, context, &password);
    const QStringList& lines = note.settings.lines;
    if (!IsProtected(lines))
        throw Error(QStringLiteral("note %1 is not protected (%2)").arg(note.noteId, QDir::toNativeSeparators(note.files.settings)));
    // The password is proved before the form is looked at, so a wrong password on a strong note is
    // reported as wrong, not as "already has strong protection".
    if (lines.size() < 2 || !NoteVerifierOpens(note.noteId, lines, password)) throw Error(QStringLiteral("wrong password"));
    // Reading this line by index relies on the size test above.
    if (SealFormOf(lines[setup::kCheck]) == SealForm::Strong)
        throw Error(QStringLiteral("note %1 already has strong protection").arg(note.noteId));
    NoteCipher cipher;
    const QByteArray clearText = OpenSealedNoteText(note.noteId, password, cipher);
    try {
        // Unlike unprotect, there is no trial loop over the pictures beforehand: a picture that
        // does not open shows up as SealedPictureError from this call. It is turned into an Error
        // that names the note.
        StrengthenNoteProtection(note.noteId, {lines, note.settings.encoding}, clearText, password, cipher);
    } catch (const SealedPictureError& e) {
        throw Error(QStringLiteral("note %1: a sealed picture does not open (the file is damaged): %2; nothing was changed")
                        .arg(note.noteId, e.message()));
    }
    return 0;
}

// Nothing in the code refers to this object by name; its constructor runs during static
// initialisation, before main. The object file must therefore be linked in for its own sake, or
// the command would be lost without a build error.
const CliRegistration protectRegistration{{
    QStringLiteral("protect"),
    QStringLiteral("protect a note with a password"),
    QStringLiteral("Usage: korvel-cli [--dir DIR] protect NOTE --password-file F [--strong]\n"
                   "\n"
                   "Protects an unprotected note as the window program does: its text is sealed\n"
                   "with the password, setup.kvl gets \"lock\" and the verifier, the picture of\n"
                   "each slot in use is sealed into pic<k><ext>.prt and the plain one removed.\n"
                   "--strong seals it in the strong form (Argon2id, XChaCha20-Poly1305; see\n"
                   "docs/sealed-format-v2.md), which copies of the program that know only the\n"
                   "compatible form cannot open; without it the compatible form is used.\n"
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

// Has no --strong flag, since the strong form is the only one it seals to; a --strong given here
// is refused by TakeNote as an unknown option.
const CliRegistration upgradeRegistration{{
    QStringLiteral("upgrade"),
    QStringLiteral("re-seal a protected note in the strong form"),
    QStringLiteral("Usage: korvel-cli [--dir DIR] upgrade NOTE --password-file F\n"
                   "\n"
                   "Re-seals a note protected in the compatible form in the strong one (as\n"
                   "\"Усилить защиту\" in the window program): its text and sealed pictures are\n"
                   "opened in memory and sealed under a fresh key, and start.kvl, setup.kvl and\n"
                   "the .prt files switch as one set, so a crash leaves the note whole in one form\n"
                   "or the other; nothing is written in the clear. NOTE is a NoteId or an absolute\n"
                   "index of the catalogue. --password-file F reads the password from the first\n"
                   "line of F (\"-\" for standard input). A wrong password, a note that is not\n"
                   "protected or is already strong, or a sealed picture that does not open is\n"
                   "exit 2, and nothing is changed. The folder is held as by protect.\n"),
    RunUpgrade,
    false,
}};

}  // namespace
}  // namespace korvel::cli
