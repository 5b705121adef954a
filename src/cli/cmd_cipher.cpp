// seal, open, seal-picture, open-picture: the note cipher from the shell.
#include <QDir>
#include <QFile>

#include "cli/cli_command.h"
#include "platform/error.h"
#include "protection/note_cipher.h"

namespace korvel::cli {

namespace {

// Offers the note cipher as four commands: two turn standard input into standard output, and two
// work on picture files. Each run function first has takePassword remove the password option and
// then passes the remaining arguments to takePositionals. That order matters, because an option
// still in the list would be rejected as unknown. The text commands need standard input for their
// data and so refuse it as the password source, while the picture commands allow it. Failures
// leave as exceptions, so a run function that returns gives 0.
const QString kPasswordHelp = QStringLiteral(
    "  --password-file F  read the password from the first line of F (UTF-8,\n"
    "                     without its line end); never give it on the command line\n");

// The password of --password-file. Standard input is allowed for it only
// when the command does not read its data from there.
QString takePassword(QStringList& args, bool stdinIsFree) {
    QString path;
    // A missing option is refused outright, so these commands do not go on to the cipher without a
    // password.
    if (!TakeOption(args, QStringLiteral("--password-file"), &path))
        throw UsageError(QStringLiteral("--password-file is required"));
    // One stream cannot supply both the password and the data, so "-" is turned down before
    // anything is read from it.
    if (path == QLatin1String("-") && !stdinIsFree)
        throw UsageError(QStringLiteral("--password-file - is not possible here: standard input carries the data"));
    QString password = ReadPasswordFile(path);
    // An empty password would quietly seal under the program's built-in key.
    if (password.isEmpty()) throw Error(QStringLiteral("%1: the password file holds no password").arg(path));
    return password;
}

// Call this after every known option has been taken out. The result has exactly count entries, so
// callers may index it without a check; a count of 0 serves just to refuse extra arguments.
QStringList takePositionals(QStringList& args, int count) {
    RejectUnknownOptions(args);
    if (args.size() < count) throw UsageError(QStringLiteral("missing arguments"));
    // at(count) is the first argument too many: with a count of 1 and "a.png b.png" the message
    // names b.png.
    if (args.size() > count) throw UsageError(QStringLiteral("unexpected argument %1").arg(args.at(count)));
    return args;
}

QByteArray readStdin() {
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) throw Error(QStringLiteral("cannot read standard input"));
    QByteArray bytes = in.readAll();
    // readAll() returns what it got before a failure. Without this test, input cut short would be
    // sealed or opened as if it were complete.
    if (in.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("cannot read standard input: %1").arg(in.errorString()));
    return bytes;
}

int runSeal(QStringList args, const CliContext&) {
    const QString password = takePassword(args, false);
    takePositionals(args, 0);
    // The cipher takes text, not bytes, so the input has to be UTF-8; invalid sequences turn into
    // replacement characters in this conversion.
    const QString text = QString::fromUtf8(readStdin());
    PrintOut(ProgramNoteCipher().EncryptText(text, password) + QLatin1Char('\n'));
    return 0;
}

int runOpen(QStringList args, const CliContext&) {
    const QString password = takePassword(args, false);
    takePositionals(args, 0);
    const QString sealed = QString::fromUtf8(readStdin());
    // Written as bytes with nothing appended, so the output is exactly the opened text and a line
    // end appears only if the text has one.
    WriteOutBytes(ProgramNoteCipher().DecryptText(sealed, password).toUtf8());
    return 0;
}

int runSealPicture(QStringList args, const CliContext&) {
    const QString password = takePassword(args, true);
    const QString picture = takePositionals(args, 1).at(0);
    ProgramNoteCipher().EncryptPictureFile(picture, password);
    return 0;
}

int runOpenPicture(QStringList args, const CliContext&) {
    const QString password = takePassword(args, true);
    const QStringList paths = takePositionals(args, 2);
    // Only SealedPictureError is reworded, to name the sealed file; other exceptions pass through
    // unchanged.
    try {
        ProgramNoteCipher().DecryptPictureFile(paths.at(0), password, paths.at(1));
    } catch (const SealedPictureError& e) {
        const QString prt = QDir::toNativeSeparators(paths.at(0));
        // Conversion has its own message, and any other kind gets the second one. A kind added
        // later would fall there too.
        throw Error(e.kind() == SealedPictureError::Kind::Conversion
                        ? QStringLiteral("%1: wrong password or damaged sealed picture; nothing written").arg(prt)
                        : QStringLiteral("%1: the sealed picture holds no picture; nothing written").arg(prt));
    }
    return 0;
}

// The help text is joined with kPasswordHelp when this object is built. Objects at namespace scope
// in one file are initialised from top to bottom, so kPasswordHelp must stay above the four
// registrations.
const CliRegistration sealCommand({
    QStringLiteral("seal"),
    QStringLiteral("seal standard input under a password (one line of text)"),
    QStringLiteral("Usage: korvel-cli seal --password-file F\n"
                   "\n"
                   "Seals standard input (UTF-8, taken whole, nothing stripped) as a protected\n"
                   "note stores its text, and prints the sealed text as one line.\n"
                   "\n") + kPasswordHelp,
    runSeal,
    false,
});

const CliRegistration openCommand({
    QStringLiteral("open"),
    QStringLiteral("open a sealed text from standard input"),
    QStringLiteral("Usage: korvel-cli open --password-file F\n"
                   "\n"
                   "Reads a sealed text from standard input (a trailing line end is ignored)\n"
                   "and prints it opened, as UTF-8, without adding a line end. The format has\n"
                   "no check of its own: a wrong password prints meaningless text.\n"
                   "\n") + kPasswordHelp,
    runOpen,
    false,
});

// The extra help line about "-" belongs to the two picture commands, which call takePassword with
// stdinIsFree set.
const CliRegistration sealPictureCommand({
    QStringLiteral("seal-picture"),
    QStringLiteral("write PICTURE.prt, the sealed form of a picture"),
    QStringLiteral("Usage: korvel-cli seal-picture --password-file F PICTURE\n"
                   "\n"
                   "Writes the sealed picture file PICTURE.prt beside PICTURE (replacing it),\n"
                   "exactly as a protected note stores a picture. PICTURE stays in place.\n"
                   "\n") + kPasswordHelp + QStringLiteral("                     (F may be - for standard input)\n"),
    runSealPicture,
    false,
});

const CliRegistration openPictureCommand({
    QStringLiteral("open-picture"),
    QStringLiteral("open a sealed picture file (.prt) into OUT"),
    QStringLiteral("Usage: korvel-cli open-picture --password-file F PRT OUT\n"
                   "\n"
                   "Opens the sealed picture file PRT and writes the picture bytes to OUT\n"
                   "(replacing it). A wrong password or a damaged file is exit 2 and OUT\n"
                   "is left as it was.\n"
                   "\n") + kPasswordHelp + QStringLiteral("                     (F may be - for standard input)\n"),
    runOpenPicture,
    false,
});

}  // namespace

}  // namespace korvel::cli
