// korvel-cli reminders, run as a user would.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "platform/code_page.h"
#include "support/temp_program_dir.h"
#include "support/cli_run.h"

namespace korvel {
namespace {

using test::CliRun;

// Runs the built program as a separate process, so the tests judge only its exit code, stdout and
// stderr. KORVEL_CLI must be a string literal, since QStringLiteral takes nothing else.
CliRun cli(const QStringList& args) { return test::RunCli(QStringLiteral(KORVEL_CLI), args); }

QByteArray Reminder(const char* date, const char* hour, const char* minute, const char* title) {
    // The file is CRLF lines in the ANSI code page, so Cyrillic titles must be encoded and not
    // written as UTF-8. The four-argument arg() substitutes in one pass: a title containing %1
    // stays as it is.
    return CodePage::ansi().encode(QString::fromUtf8("remind\r\n%1\r\n%2\r\n%3\r\n0\r\n%4\r\n").arg(date, hour, minute, QString::fromUtf8(title)));
}

TEST(RemindersCli, ListsTheEntriesAndTheCounters) {
    test::TempProgramDir dir;
    dir.write("base/aa/remind.kvl", Reminder("10.03.2026", "15", "10", "Звонок"));
    dir.write("base/bb/start.kvl", "");
    // An ISO date is read as well as the dotted form. 8:00 on the 9th is 30 h 50 min before --now,
    // reported as one whole day overdue.
    dir.write("base/cc/remind.kvl", Reminder("2026-03-09", "8", "0", "Отчёт"));
    dir.write("base/dd/remind.kvl", Reminder("30.03.2026", "8", "0", "Далеко"));
    const CliRun r = cli({"--dir", dir.path(), "reminders", "--now", "2026-03-10 14:50"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // dd, twenty days ahead, gets no row yet counts among the 3 reminders; bb has only a
    // start.kvl, so it counts as a note alone.
    EXPECT_EQ(r.out, QString::fromUtf8("3\taa\tЗвонок через 20 мин.\n"
                                       "6\tcc\tОтчёт просрочено на 1 д.\n"
                                       "notes\t4\nreminders\t3\n"));
    EXPECT_TRUE(r.err.isEmpty());
}

TEST(RemindersCli, AnUnreadableFileIsNamedAndThePassGoesOn) {
    test::TempProgramDir dir;
    // 31 February has the right shape but is no real date, so the reminder fails to parse.
    dir.write("base/aa/remind.kvl", "remind\r\n31.02.2026\r\n1\r\n1\r\n0\r\nx\r\n");
    dir.write("base/bb/remind.kvl", Reminder("11.03.2026", "15", "10", "B"));
    const CliRun r = cli({"reminders", "--now", "2026-03-10 14:50", "--dir", dir.path()});
    // Exit code 2 means the listing was finished but some file could not be read; the bad entry
    // keeps its row and its place in both counters.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, QString::fromUtf8("6\taa\taa: напоминание не читается\n1\tbb\tB через 1 д.\n") +
                         "notes\t2\nreminders\t2\n");
    EXPECT_TRUE(r.err.contains("base/aa/remind.kvl")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("31.02.2026")) << r.err.toStdString();
}

// A sparse gigabyte in place of a reminder is refused by its size and named
// in English; the notes around it are listed.
TEST(RemindersCli, AnOversizedFileIsRefusedByName) {
    test::TempProgramDir dir;
    dir.write("base/aa/remind.kvl", Reminder("11.03.2026", "15", "10", "A"));
    // Created empty first because resize() needs an existing file.
    dir.write("base/bb/remind.kvl", "");
    ASSERT_TRUE(QFile(dir.file("base/bb/remind.kvl")).resize(qint64(1) << 30));
    dir.write("base/cc/remind.kvl", Reminder("11.03.2026", "16", "10", "C"));
    const CliRun r = cli({"--dir", dir.path(), "reminders", "--now", "2026-03-10 14:50"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, QString::fromUtf8("1\taa\tA через 1 д.\n6\tbb\tbb: напоминание не читается\n1\tcc\tC через 1 д.\n") +
                         "notes\t3\nreminders\t3\n");
    EXPECT_TRUE(r.err.contains("base/bb/remind.kvl: \"" + dir.file("base/bb/remind.kvl") + "\" is larger than 64 KB; not read")) << r.err.toStdString();
}

TEST(RemindersCli, WrongUsage) {
    test::TempProgramDir dir;
    for (const QStringList& args : {QStringList{"reminders", "--now", "10.03.2026"}, QStringList{"reminders", "extra"},
                                    QStringList{"reminders", "--later"}}) {
        // A valid --dir goes first, so only the arguments under test can cause the failure.
        const CliRun r = cli(QStringList{"--dir", dir.path()} + args);
        EXPECT_EQ(r.exitCode, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

}  // namespace
}  // namespace korvel
