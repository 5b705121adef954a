// korvel-cli langpack: what a language pack holds, read as the window
// program reads it.
#include "cli/cli_command.h"
#include "i18n/lcf.h"
#include "platform/error.h"

namespace korvel::cli {
namespace {

// One record per line: a text's own line ends and tabs are written as
// escapes.
QString OneLine(QString text) {
    // The backslash must be escaped first. Done last, it would double the backslashes the other
    // steps add, and a tab would come out as two backslashes and a t.
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    text.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    return text;
}

// Base 0 lets the prefix decide: 1049 and 0x419 are the same language, and a leading 0 means
// octal, so 010 is 8.
quint32 ParseLcid(const QString& text) {
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok, 0);
    // The number is parsed in 64 bits so that one too large for an LCID is refused and not cut
    // down: 4294967296 would otherwise become 0.
    if (!ok || value > 0xFFFFFFFFull) throw UsageError(QStringLiteral("--lcid takes a number, got \"%1\"").arg(text));
    return quint32(value);
}

// Without --message or --form it lists the languages; otherwise it prints one message or the
// translated records of one class. All arguments are checked before the pack is opened.
int RunLangPack(const QStringList& argsIn, const CliContext&) {
    QStringList args = argsIn;
    QString lcidText, messageText, form;
    const bool hasLcid = TakeOption(args, QStringLiteral("--lcid"), &lcidText);
    const bool hasMessage = TakeOption(args, QStringLiteral("--message"), &messageText);
    const bool hasForm = TakeOption(args, QStringLiteral("--form"), &form);
    RejectUnknownOptions(args);
    if (args.size() != 1) throw UsageError(QStringLiteral("langpack takes one FILE"));
    if ((hasMessage || hasForm) && !hasLcid) throw UsageError(QStringLiteral("--message and --form need --lcid"));
    if (hasMessage && hasForm) throw UsageError(QStringLiteral("give either --message or --form"));
    int message = 0;
    if (hasMessage) {
        bool ok = false;
        // toInt() reads decimal only, so a form such as 0x10, which --lcid accepts, is refused
        // here.
        message = messageText.toInt(&ok);
        if (!ok) throw UsageError(QStringLiteral("--message takes a number, got \"%1\"").arg(messageText));
    }
    // The 0 used without --lcid can only reach the language listing, because the other two modes
    // have been refused without that option.
    const quint32 lcid = hasLcid ? ParseLcid(lcidText) : 0;

    TLcf pack;
    // A negative result means the file is unusable, with the reason in failure(). 0 means the pack
    // is usable but lacks the language, and 1 that the language was found.
    const int loaded = pack.LoadLib(args.first(), lcid);
    if (loaded < 0) throw Error(QStringLiteral("%1: not a usable language pack: %2").arg(args.first(), pack.failure()));

    // --lcid alone also ends here and does not narrow the list; a language the pack lacks is no
    // error in this mode.
    if (!hasMessage && !hasForm) {
        QString line = QStringLiteral("languages");
        for (quint32 l : pack.languages()) line += QLatin1Char('\t') + QString::number(l);
        PrintOut(line + QLatin1Char('\n'));
        return 0;
    }
    // Window texts have no built-in substitute here, so a lacking language is an error for --form,
    // while --message goes on to its fallback.
    if (loaded == 0 && hasForm)
        throw Error(QStringLiteral("%1: the pack has no language %2").arg(args.first()).arg(lcid));
    // The fallback asks a fresh TLcf into which no pack was loaded, so its answer cannot come from
    // the file.
    if (hasMessage) {
        // A language the pack lacks leaves the program with its own texts.
        PrintOut(OneLine(loaded == 1 ? pack.GetResString(message) : TLcf().GetResString(message)) + QLatin1Char('\n'));
        return 0;
    }
    const auto records = pack.ClassRecords(form, pack.iPropLangIndex());
    // No table at all is an error. A table in which no record is translated is not: it prints
    // nothing and returns 0.
    if (!records) throw Error(QStringLiteral("%1: the pack has no table for the class %2").arg(args.first(), form.toUpper()));
    for (const TProp& record : *records)
        if (record.isTranslated) PrintOut(OneLine(record.key) + QLatin1Char('\t') + OneLine(record.wTranslation) + QLatin1Char('\n'));
    return 0;
}

const CliRegistration registration{{
    QStringLiteral("langpack"),
    QStringLiteral("show a language pack's languages, messages and window texts"),
    QStringLiteral("Usage: korvel-cli langpack FILE [--lcid N] [--message ID | --form CLASS]\n"
                   "\n"
                   "FILE is a language pack (a resource-only PE image such as korvel.lng).\n"
                   "Without options: \"languages\" and the pack's LCIDs in pack order, tab-separated.\n"
                   "--lcid N --message ID: the text of message ID in language N, as the window\n"
                   "  program shows it (its built-in Russian text when the pack has no\n"
                   "  translation, or lacks language N).\n"
                   "--lcid N --form CLASS: the window-text records of the table of CLASS (for\n"
                   "  example TFORM2) that carry a translation in language N, in entry order,\n"
                   "  one \"key<TAB>translation\" line each.\n"
                   "Backslashes, tabs and line ends inside texts are written as \\\\, \\t, \\n, \\r.\n"
                   "\n"
                   "Exit 2 with the reason when FILE is not a usable pack (missing, not a PE\n"
                   "image, no LCHEADE3 header, larger than 64 MB), when --form names a class\n"
                   "without a table, or when --form asks for a language the pack lacks.\n"),
    RunLangPack,
    false,
}};

}  // namespace
}  // namespace korvel::cli
