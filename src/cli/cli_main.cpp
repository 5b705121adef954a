// korvel-cli: reads, exports and checks a Korvel data folder from a shell.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>

#include "cli/cli_command.h"
#include "platform/app_dir.h"
#include "platform/error.h"
#include "base/messages.h"

namespace korvel::cli {

namespace {
// A static inside the function is made on first use. Registrations run during static
// initialisation, in no fixed order between source files, so a plain global might not exist yet
// when the first one arrives.
std::vector<CliCommand>& registry() {
    static std::vector<CliCommand> commands;
    return commands;
}

QString generalUsage() {
    QString text = QStringLiteral(
        "Usage: korvel-cli [--dir DIR] COMMAND [ARGS...]\n"
        "\n"
        "Reads, exports and checks a Korvel data folder (the folder that holds\n"
        "test.tre and base/). DIR defaults to the folder of korvel-cli itself.\n"
        "\nCommands:\n");
    // Sorts a copy; the registry keeps its order, and pointers into it stay valid.
    auto commands = registry();
    std::sort(commands.begin(), commands.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    // The width -14 pads the name on the right: a name of 4 letters gets 10 blanks, so the
    // summaries line up. A longer name is not cut.
    for (const auto& c : commands) text += QStringLiteral("  %1%2\n").arg(c.name, -14).arg(c.summary);
    text += QStringLiteral(
        "\n`korvel-cli COMMAND --help` describes a command.\n"
        "Exit codes: 0 success, 1 wrong usage, 2 data could not be read or written.\n");
    return text;
}
}  // namespace

// Registering during static initialisation also means the list is complete before main looks for a
// command. Adding one later could move the vector's storage and break the pointer NamedCommand
// returned.
CliRegistration::CliRegistration(CliCommand command) { registry().push_back(std::move(command)); }

const std::vector<CliCommand>& RegisteredCommands() { return registry(); }

QString OneField(QString text) {
    // Replaces one character by one blank, so the length stays the same and CR LF becomes two
    // blanks.
    for (QChar& c : text)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) c = QLatin1Char(' ');
    return text;
}

void PrintOut(const QString& text) {
    QByteArray bytes = text.toUtf8();
    // Writes by length, not up to a zero byte, so a NUL inside the text does not cut it short.
    fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
}

void PrintErr(const QString& text) {
    QByteArray bytes = text.toUtf8();
    fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
}

void WriteOutBytes(const QByteArray& bytes) { fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout); }

// Takes the first match out of args and leaves the rest in order: "--dir X list" gives the value X
// and leaves "list". Without a match, value is left untouched, so a caller's default survives.
bool TakeOption(QStringList& args, const QString& name, QString* value) {
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == name) {
            // The next argument is taken as the value whatever it looks like; an error is raised
            // just when there is none.
            if (i + 1 >= args.size()) throw UsageError(QStringLiteral("%1 needs a value").arg(name));
            *value = args[i + 1];
            args.remove(i, 2);
            return true;
        }
        // The sign is part of the comparison, so "--dirs=X" does not match "--dir". "--dir=" is
        // accepted and gives an empty value.
        if (args[i].startsWith(name + QLatin1Char('='))) {
            *value = args[i].mid(name.size() + 1);
            args.remove(i);
            return true;
        }
    }
    return false;
}

// Removes every repetition, so a flag given twice does not turn up later as an unknown option.
bool TakeFlag(QStringList& args, const QString& name) { return args.removeAll(name) > 0; }

// Meant to run after a command has taken its own options, since anything left that starts with two
// dashes is refused. A bare "--" and single-dash words pass.
void RejectUnknownOptions(const QStringList& args) {
    for (const QString& a : args)
        if (a.startsWith(QLatin1String("--")) && a.size() > 2) throw UsageError(QStringLiteral("unknown option %1").arg(a));
}

QString ReadPasswordFile(const QString& path) {
    QFile file;
    bool ok = path == QLatin1String("-") ? file.open(stdin, QIODevice::ReadOnly) : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    if (!ok) throw Error(QStringLiteral("%1: cannot read the password file: %2").arg(path, file.errorString()));
    // An empty input gives an empty password, not an error. CR and LF are cut from the end, so
    // "abc" followed by CR LF gives "abc"; blanks are kept as part of the password.
    QByteArray line = file.readLine();
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    return QString::fromUtf8(line);
}

}  // namespace korvel::cli

namespace {
// The command named on the command line (after --dir DIR); nullptr for none,
// an option or a command this program does not have.
const korvel::cli::CliCommand* NamedCommand(int argc, char** argv) {
    // Looks at the raw arguments because the application object, which main uses to read them, is
    // made from this answer.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "--dir") {
            // Skips the folder as well, so a folder named like a command is not mistaken for one.
            ++i;
            continue;
        }
        if (arg.starts_with("--dir=")) continue;
        for (const auto& command : korvel::cli::RegisteredCommands())
            if (command.name.toStdString() == arg) return &command;
        // The first word other than --dir decides: if it is an option or unknown, later words are
        // not searched.
        return nullptr;
    }
    return nullptr;
}

// Qt's own chatter (a missing XDG_RUNTIME_DIR, font notes) is not ours to
// print: the command's output and its one error line are all a script sees.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "korvel-cli: %s\n", qPrintable(message));
}
}  // namespace

int main(int argc, char** argv) {
    using namespace korvel::cli;
    // Installed before the application object is made, so that messages from its start-up are
    // filtered too.
    qInstallMessageHandler(QuietQtMessages);
    korvel::SetMessageLanguage(korvel::MessageLanguage::English);
    std::unique_ptr<QCoreApplication> app = StartApplication(argc, argv, NamedCommand(argc, argv));
    // Drops the program's own name, so that the first argument left after --dir is the command.
    QStringList args = app->arguments().mid(1);
    try {
        QString dir;
        // Takes --dir from anywhere on the line, also after the command, so a command never sees
        // it among its own arguments.
        if (!TakeOption(args, QStringLiteral("--dir"), &dir)) dir = QCoreApplication::applicationDirPath();
        CliContext context;
        // The trailing slash is part of what dataDir promises: file names are appended to it
        // directly.
        context.dataDir = QDir(dir).absolutePath() + QLatin1Char('/');
        korvel::SetAppDir(context.dataDir);

        // Without a command it is a usage error; asked for, the usage is the output.
        if (args.isEmpty()) throw UsageError(QStringLiteral("no command given"));
        if (args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h") || args.first() == QLatin1String("help")) {
            PrintOut(generalUsage());
            return 0;
        }
        const QString name = args.takeFirst();
        const auto& commands = RegisteredCommands();
        auto it = std::find_if(commands.begin(), commands.end(), [&](const CliCommand& c) { return c.name == name; });
        if (it == commands.end()) {
            PrintErr(QStringLiteral("korvel-cli: unknown command \"%1\"\n\n").arg(name) + generalUsage());
            return 1;
        }
        // Asked for anywhere among the arguments, help wins over running the command, even if the
        // other arguments are wrong.
        if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
            PrintOut(it->usage);
            return 0;
        }
        // This inner handler knows which command ran and prints that command's usage. Other errors
        // pass through to the handlers below.
        try {
            return it->run(args, context);
        } catch (const UsageError& e) {
            PrintErr(QStringLiteral("korvel-cli %1: %2\n\n").arg(name, e.message()) + it->usage);
            return 1;
        }
    } catch (const UsageError& e) {
        // UsageError derives from std::runtime_error, so this handler has to stand before the one
        // for std::exception, or wrong usage would end with 2 instead of 1.
        PrintErr(QStringLiteral("korvel-cli: %1\n\n").arg(e.message()) + generalUsage());
        return 1;
    } catch (const korvel::Error& e) {
        PrintErr(QStringLiteral("korvel-cli: %1\n").arg(e.message()));
        return 2;
    } catch (const std::exception& e) {
        // Catches what the libraries throw, such as std::bad_alloc, so it too ends with a message
        // and exit code 2.
        PrintErr(QStringLiteral("korvel-cli: %1\n").arg(QString::fromUtf8(e.what())));
        return 2;
    }
}
