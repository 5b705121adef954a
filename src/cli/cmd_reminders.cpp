// korvel-cli reminders: one pass of the reminder scanner, without alerts.
#include <QDateTime>

#include "cli/cli_command.h"
#include "platform/clock.h"
#include "reminders/reminder_scan.h"

namespace korvel::cli {
namespace {

// Runs one scan of the reminders under the data folder for a given moment and prints what it
// found. The moment is the program's clock or the one from --now, and it is fixed before the scan,
// so all entries are judged against the same time. Entries and totals go to standard output first,
// then the skipped files to standard error, and those decide the exit code.
int RunReminders(const QStringList& argsIn, const CliContext& context) {
    QStringList args = argsIn;
    QString nowText;
    const bool nowGiven = TakeOption(args, QStringLiteral("--now"), &nowText);
    RejectUnknownOptions(args);
    if (!args.isEmpty()) throw UsageError(QStringLiteral("reminders takes no arguments"));
    QDateTime now = ProgramClock().Now();
    if (nowGiven) {
        // Without a time zone in the format Qt reads local time, with the seconds at 0. A day that
        // does not exist, such as the 30th of February, gives an invalid value and is refused
        // below.
        now = QDateTime::fromString(nowText.trimmed(), QStringLiteral("yyyy-MM-dd HH:mm"));
        if (!now.isValid()) throw UsageError(QStringLiteral("--now takes \"YYYY-MM-DD HH:MM\", not \"%1\"").arg(nowText));
    }

    const ScanResult result = ScanReminders(context.dataDir + QStringLiteral("base/"), now);
    QString out;
    for (const ScanEntry& entry : result.entries)
        out += QStringLiteral("%1\t%2\t%3\n").arg(int(entry.state)).arg(entry.noteId, entry.text);
    out += QStringLiteral("notes\t%1\nreminders\t%2\n").arg(result.noteCount).arg(result.reminderCount);
    PrintOut(out);
    for (const SkippedReminder& skipped : result.skipped)
        PrintErr(QStringLiteral("base/%1/remind.kvl: %2\n").arg(skipped.noteId, skipped.reason));
    // A skipped reminder does not stop the listing; it only turns the exit code into 2.
    return result.skipped.isEmpty() ? 0 : 2;
}

const CliRegistration registration{{
    QStringLiteral("reminders"),
    QStringLiteral("list the coming events as the reminder scanner sees them"),
    QStringLiteral("Usage: korvel-cli [--dir DIR] reminders [--now \"YYYY-MM-DD HH:MM\"]\n"
                   "\n"
                   "Runs one pass of the reminder scanner over DIR/base/*/remind.kvl, without\n"
                   "alerts, and prints one line per listed entry in list order (note folders in\n"
                   "name order):\n"
                   "  state<TAB>noteid<TAB>entry text\n"
                   "with state 1 to 6: 1 days ahead (1 to 3), 2 hours ahead, 3 minutes ahead,\n"
                   "4 minutes overdue, 5 hours overdue, 6 days overdue. Reminders more than\n"
                   "three days ahead are counted but not listed. Then:\n"
                   "  notes<TAB>N        every entry of DIR/base/\n"
                   "  reminders<TAB>M    the note folders holding a remind.kvl\n"
                   "\n"
                   "--now replaces the clock (local time).\n"
                   "A reminder file that cannot be read is listed as \"<noteid>: напоминание не\n"
                   "читается\" with state 6, named on stderr with the reason, and the pass goes\n"
                   "on; the exit code is then 2, after the full listing.\n"),
    RunReminders,
    false,
}};

}  // namespace
}  // namespace korvel::cli
