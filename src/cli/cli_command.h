#pragma once
// The commands of korvel-cli. Each command lives in its own file and
// registers itself with a static CliRegistration.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>

class QCoreApplication;

namespace korvel::cli {

// Wrong usage: exit 1, the message and the command's usage on stderr.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

struct CliContext {
    QString dataDir;  // with a trailing separator
};

struct CliCommand {
    QString name;
    QString summary;  // one line for `korvel-cli --help`
    QString usage;    // the full text of `korvel-cli COMMAND --help`
    // Returns the exit code; throws UsageError (exit 1) or korvel::Error (exit 2).
    std::function<int(const QStringList& args, const CliContext& context)> run;
    // Commands that never touch rich text or pictures need only QtCore: they
    // run in korvel-cli itself, which never loads QtGui and its libraries
    // (loading them costs more than a quick command itself).
    bool needsGui = true;
};

struct CliRegistration {
    explicit CliRegistration(CliCommand command);
};

const std::vector<CliCommand>& RegisteredCommands();

// Makes the application object for the command named on the command line
// (nullptr when none is named or it is not one of this program's). Each
// program has its own: korvel-cli hands every command it cannot run with
// QtCore alone to korvel-cli-rich beside it and does not return then.
std::unique_ptr<QCoreApplication> StartApplication(int& argc, char** argv, const CliCommand* command);

// Helpers shared by the commands.
void PrintOut(const QString& text);     // UTF-8 to stdout
void PrintErr(const QString& text);     // UTF-8 to stderr
// A field of a TAB-separated line: its own TABs and line ends become blanks.
QString OneField(QString text);
void WriteOutBytes(const QByteArray& bytes);

// Simple option parsing: takes "--name VALUE" out of args.
bool TakeOption(QStringList& args, const QString& name, QString* value);
bool TakeFlag(QStringList& args, const QString& name);
void RejectUnknownOptions(const QStringList& args);

// Reads the password from the first line of F (or stdin for "-"), without
// its line end.
QString ReadPasswordFile(const QString& path);

}  // namespace korvel::cli
