// The reminder file, the classification of the coming events, the alert
// gate and one scanner pass.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QThread>

#include "platform/app_dir.h"
#include "platform/code_page.h"
#include "i18n/resource_strings.h"
#include "platform/error.h"
#include "reminders/reminder_due.h"
#include "reminders/reminder_file.h"
#include "reminders/reminder_scan.h"
#include "reminders/reminder_scanner.h"
#include "support/fifo.h"
#include "support/file_state.h"
#include "support/small_tmpfs.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

// Feeds fixed local times and hand-made byte images to the reminder code from the bottom up: one
// date and time first, then the alert gate, single files, and at last passes over a whole base
// folder. The gate is a plain int owned by the caller: AdvanceAlertGate moves it once a tick, and
// PassAlerts must then see the moved value. The folder passes are run by direct calls to
// ScanReminders and finally through ReminderScanner, which reports by signals. Strict reading
// throws Error, while a pass turns the same failure into a listed entry and goes on.
QDateTime At(const char* text) { return QDateTime::fromString(QString::fromLatin1(text), "yyyy-MM-dd HH:mm"); }

// Expected bytes go through the program's own code page object, so a Cyrillic title matches a
// written file only if the writer encodes it the same way.
QByteArray Ansi(const QString& text) { return CodePage::ansi().encode(text); }

// The image is built by hand, independent of WriteReminderFile. All fields are text so that a test
// can put in a date or hour that does not read. The monthly flag is the last parameter but comes
// before the title in the file.
QByteArray ReminderBytes(const QString& date, const QString& hour, const QString& minute, const QString& title,
                         const QString& monthly = "0") {
    return Ansi("remind\r\n" + date + "\r\n" + hour + "\r\n" + minute + "\r\n" + monthly + "\r\n" + title + "\r\n");
}

// ---------------------------------------------------------------- classification

TEST(ReminderDue, TheWorkedExamples) {
    struct Case {
        const char* now;
        const char* date;
        const char* hour;
        const char* minute;
        // Other values are those of DueState: 1 days, 2 hours and 3 minutes ahead, then 4 minutes,
        // 5 hours and 6 days overdue.
        int state;  // 0: not listed
        const char* text;
        bool dueNow;
    };
    // Hours are counted between the hour numbers, not from the elapsed time: 13:50 seen at 14:10
    // is one hour overdue after only 20 minutes, and 24:00 seen at 22:59 is two hours ahead. When
    // the next hour number is meant, the minutes decide: 14:05 to 15:50 gives 105 minutes, but
    // exactly 60, as from 14:10 to 15:10, reads as one hour.
    const Case cases[] = {
        {"2026-03-10 14:50", "10.03.2026", "15", "10", 3, "T через 20 мин.", false},
        {"2026-03-10 14:10", "10.03.2026", "15", "10", 2, "T через 1 ч.", false},
        {"2026-03-10 14:00", "10.03.2026", "15", "0", 2, "T через 1 ч.", false},
        {"2026-03-10 14:05", "10.03.2026", "15", "50", 3, "T через 105 мин.", false},
        {"2026-03-10 13:00", "10.03.2026", "16", "0", 2, "T через 3 ч.", false},
        {"2026-03-10 14:10", "10.03.2026", "13", "50", 5, "T просрочено на 1 ч.", false},
        {"2026-03-10 14:10", "10.03.2026", "14", "10", 3, "T через 0 мин.", true},
        {"2026-03-10 14:30", "10.03.2026", "14", "10", 4, "T просрочено на 20 мин.", false},
        {"2026-03-10 14:10", "09.03.2026", "14", "10", 6, "T просрочено на 1 д.", false},
        {"2026-03-10 14:10", "13.03.2026", "9", "0", 1, "T через 3 д.", false},
        {"2026-03-10 14:10", "14.03.2026", "9", "0", 0, "", false},
        {"2026-03-10 14:10", "11.03.2026", "x", "y", 1, "T через 1 д.", false},
        // Hour 24 is ahead all day, in minutes in the day's last hour.
        {"2026-03-10 00:00", "10.03.2026", "24", "0", 2, "T через 24 ч.", false},
        {"2026-03-10 22:59", "10.03.2026", "24", "0", 2, "T через 2 ч.", false},
        {"2026-03-10 23:00", "10.03.2026", "24", "0", 2, "T через 1 ч.", false},
        {"2026-03-10 23:59", "10.03.2026", "24", "0", 3, "T через 1 мин.", false},
        {"2026-03-11 00:00", "10.03.2026", "24", "0", 6, "T просрочено на 1 д.", false},
        {"2026-12-31 23:00", "01.01.2027", "1", "0", 1, "T через 1 д.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.now) + " / " + c.date + " " + c.hour + ":" + c.minute);
        const QDate date = QDate::fromString(QString::fromLatin1(c.date), "dd.MM.yyyy");
        // A mistyped date in the table stops the test here instead of showing up as a wrong
        // classification.
        ASSERT_TRUE(date.isValid());
        // Hour and minute are passed as raw text. On another day the date alone decides, so x and
        // y do no harm there, and 1:00 on 1 January seen at 23:00 the evening before is one day
        // ahead, not two hours. Three days ahead is still listed, four is not.
        const std::optional<DueInfo> due = ClassifyReminder(date, c.hour, c.minute, At(c.now));
        if (c.state == 0) {
            EXPECT_FALSE(due.has_value());
            continue;
        }
        ASSERT_TRUE(due.has_value());
        EXPECT_EQ(int(due->state), c.state);
        EXPECT_EQ(DueText("T", *due), QString::fromUtf8(c.text));
        EXPECT_EQ(due->dueNow, c.dueNow);
        EXPECT_EQ(due->overdue(), c.state >= 4);
    }
}

// The counterpart of the x and y row above: once the date is today, the hour is needed to place
// the reminder, and text that is not a number throws instead of falling back to a default.
TEST(ReminderDue, OnItsOwnDayTheHourAndMinuteMustBeNumbers) {
    EXPECT_THROW(ClassifyReminder(QDate(2026, 3, 10), "x", "0", At("2026-03-10 10:00")), Error);
    EXPECT_THROW(ClassifyReminder(QDate(2026, 3, 10), "10", "", At("2026-03-10 10:00")), Error);
    // The minute is not needed two hours ahead.
    EXPECT_EQ(ClassifyReminder(QDate(2026, 3, 10), "12", "", At("2026-03-10 10:00"))->state, DueState::HoursAhead);
}

TEST(ReminderDue, Colours) {
    const int expected[] = {0xC9CBFF, 0x7092FF, 0x3456FF, 0x14DD, 0xAB, 0x89};
    // States are numbered from 1, hence the shift by one into the array.
    for (int s = 1; s <= 6; ++s) EXPECT_EQ(DueColour(DueState(s)), expected[s - 1]) << s;
}

// ---------------------------------------------------------------- alert gate

ScanResult Entries(std::initializer_list<std::pair<const char*, int>> titlesAndStates) {
    ScanResult result;
    for (auto [title, state] : titlesAndStates) {
        ScanEntry e;
        e.title = title;
        e.state = DueState(state);
        e.overdue = state >= 4;
        e.dueNow = state == 0;
        // The flag on the line before needs the original 0, so the state is replaced only
        // afterwards. The result matches a real reminder at its minute, which is MinutesAhead with
        // dueNow set.
        if (state == 0) e.state = DueState::MinutesAhead;
        result.entries << e;
    }
    return result;
}

// Ticks of the scan timer, each followed by its pass: the tick advances the
// gate, the pass sees that value.
std::vector<std::pair<int, QString>> RunTicks(const ScanResult& pass, int ticks, int gate = 0) {
    std::vector<std::pair<int, QString>> alerts;
    for (int tick = 1; tick <= ticks; ++tick) {
        gate = AdvanceAlertGate(gate);
        for (const QString& title : PassAlerts(pass, gate)) alerts.emplace_back(tick, title);
    }
    return alerts;
}

TEST(AlertGate, TwoOverdueRemindersGiveOneAlertPerCycleForTheFirst) {
    // Announcing an overdue reminder puts the gate back to 0 within the same pass, so the next one
    // follows 36 ticks later: 36, 72, 108. Only the first overdue entry of the list is announced;
    // the second does not get a turn in a later cycle either.
    const auto alerts = RunTicks(Entries({{"ahead", 1}, {"first", 6}, {"second", 4}}), 110);
    const std::vector<std::pair<int, QString>> expected{{36, "first"}, {72, "first"}, {108, "first"}};
    EXPECT_EQ(alerts, expected);
}

TEST(AlertGate, ADueMinuteAlertsAtEveryPassWhateverTheGate) {
    // From 33 the three ticks bring the gate to 34, 35 and 36, so the overdue entry joins only at
    // the third pass, while the due one is announced at all three.
    const auto alerts = RunTicks(Entries({{"now", 0}, {"late", 5}}), 3, 33);
    const std::vector<std::pair<int, QString>> expected{{1, "now"}, {2, "now"}, {3, "now"}, {3, "late"}};
    EXPECT_EQ(alerts, expected);
}

TEST(AlertGate, ACycleWithoutOverdueRemindersLasts37Ticks) {
    int gate = 0;
    const ScanResult empty;
    for (int tick = 1; tick <= 36; ++tick) {
        gate = AdvanceAlertGate(gate);
        EXPECT_TRUE(PassAlerts(empty, gate).isEmpty());
    }
    // With nothing overdue to announce, PassAlerts leaves the gate where it is; only an overdue
    // alert resets it.
    EXPECT_EQ(gate, 36);
    // The gate stays open; the next tick puts it back to 0.
    gate = AdvanceAlertGate(gate);
    EXPECT_EQ(gate, 0);
    const ScanResult overdue = Entries({{"late", 6}});
    int firstAlert = 0;
    // Tick 37 left the gate at 0, so it is at 36 again on tick 37 + 36 = 73, one later than after
    // a cycle that ended in an alert. The bound of 80 ends the loop if no alert comes, and
    // firstAlert then stays 0.
    for (int tick = 38; tick <= 80 && !firstAlert; ++tick) {
        gate = AdvanceAlertGate(gate);
        if (!PassAlerts(overdue, gate).isEmpty()) firstAlert = tick;
    }
    EXPECT_EQ(firstAlert, 73);
}

// ---------------------------------------------------------------- one month on

TEST(ReminderFile, OneMonthOn) {
    // The day is kept where the next month has it and cut to that month's last day otherwise. A
    // cut day is not restored: 31 January 2027 gives 28 February, and that gives 28 March.
    const std::pair<QDate, QDate> cases[] = {
        {QDate(2027, 1, 31), QDate(2027, 2, 28)}, {QDate(2027, 2, 28), QDate(2027, 3, 28)},
        {QDate(2028, 1, 31), QDate(2028, 2, 29)}, {QDate(2028, 2, 29), QDate(2028, 3, 29)},
        {QDate(2026, 12, 15), QDate(2027, 1, 15)}, {QDate(2026, 12, 31), QDate(2027, 1, 31)},
        {QDate(2026, 3, 31), QDate(2026, 4, 30)}, {QDate(2026, 5, 10), QDate(2026, 6, 10)},
    };
    for (const auto& [from, to] : cases) EXPECT_EQ(OneMonthOn(from), to) << from.toString().toStdString();
}

// ---------------------------------------------------------------- the file

TEST(ReminderFile, WritesSixLinesInTheShortDateAndReadsThemBack) {
    test::TempProgramDir dir;
    QDir().mkpath(dir.file("base/n1"));
    ReminderRecord r{QDate(2026, 3, 5), "9", "5", true, QString::fromUtf8("Встреча")};
    WriteReminderFile(dir.file("base/n1/remind.kvl"), r);
    // The raw bytes are checked before reading back, since a reader and a writer sharing the same
    // mistake would still agree with each other. The date is padded to two digits, but hour and
    // minute are stored as given.
    EXPECT_EQ(dir.read("base/n1/remind.kvl"), ReminderBytes("05.03.2026", "9", "5", QString::fromUtf8("Встреча"), "1"));
    const ReminderRecord back = ReadReminderFile(dir.file("base/n1/remind.kvl"));
    EXPECT_EQ(back.date, r.date);
    EXPECT_EQ(back.hour, "9");
    EXPECT_EQ(back.minute, "5");
    EXPECT_TRUE(back.monthly);
    EXPECT_EQ(back.title, r.title);
}

TEST(ReminderFile, ReadsTheOtherDateFormsAndOnlyAOneIsMonthly) {
    const std::pair<const char*, QDate> dates[] = {
        {"5.3.2026", QDate(2026, 3, 5)}, {"05.03.26", QDate(2026, 3, 5)}, {"2026-03-05", QDate(2026, 3, 5)}};
    for (const auto& [text, date] : dates) {
        // The seventh line is ignored, and the flag is compared as text: 01 is not 1, so the
        // reminder is not monthly.
        const ReminderRecord r = ParseReminderLines({"remind", text, "1", "2", "01", "t", "extra"});
        EXPECT_EQ(r.date, date) << text;
        EXPECT_FALSE(r.monthly);
    }
    EXPECT_FALSE(ParseReminderLines({"remind", "05.03.2026", "1", "2", "", "t"}).monthly);
    // Strict reading needs all six lines and a real calendar date in an accepted form. The first
    // list lacks its title, the second names 31 February, the third uses slashes.
    EXPECT_THROW(ParseReminderLines({"remind", "05.03.2026", "1", "2", "1"}), Error);
    EXPECT_THROW(ParseReminderLines({"remind", "31.02.2026", "1", "2", "1", "t"}), Error);
    EXPECT_THROW(ParseReminderLines({"remind", "03/05/2026", "1", "2", "1", "t"}), Error);
}

TEST(ReminderFile, AFullDiskKeepsTheOldReminder) {
    test::SmallTmpfs disk;
    // The small disk has to be mounted, which not every environment allows; the test is then
    // skipped with the reason, not failed.
    if (!disk.mounted()) GTEST_SKIP() << disk.skipReason().toStdString();
    test::TempProgramDir dir;
    // The program directory moves onto the small disk for this test and goes back to the ordinary
    // temporary one at the end.
    SetAppDir(disk.path());
    QDir().mkpath(disk.file("base/n1"));
    const QByteArray old = ReminderBytes("05.03.2026", "9", "5", "old");
    QFile f(disk.file("base/n1/remind.kvl"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(old);
    f.close();
    // Fill can fail an assertion of its own, which would only return from Fill; the wrapper ends
    // this test as well, so that it does not go on with room left on the disk.
    ASSERT_NO_FATAL_FAILURE(disk.Fill());
    // The title is long enough to need space on the full disk yet far below the file size limit,
    // so the Error comes from the disk and not from the size check.
    const ReminderRecord r{QDate(2026, 3, 6), "10", "0", false, QString(5000, 'x')};
    EXPECT_THROW(WriteReminderFile(disk.file("base/n1/remind.kvl"), r), Error);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), old);
    // Hidden files are listed too, so a temporary file left behind by the failed write would show
    // up even under a name starting with a dot.
    EXPECT_EQ(QDir(disk.file("base/n1")).entryList(QDir::Files | QDir::Hidden), QStringList{"remind.kvl"});
    SetAppDir(dir.path());
}

// A reminder is six short lines: a larger file is refused unread, with its
// name, and the program never writes one.
TEST(ReminderFile, ALargerFileThanAReminderHoldsIsRefusedAndNeverWritten) {
    test::TempProgramDir dir;
    QDir().mkpath(dir.file("base/n1"));
    const QString path = dir.file("base/n1/remind.kvl");
    const QByteArray atLimit = ReminderBytes("05.03.2026", "9", "5", "t");
    // The limit is inclusive: a file of exactly kFileLimit bytes reads, one byte more does not.
    const std::pair<qint64, bool> sizes[] = {{remind::kFileLimit, true}, {remind::kFileLimit + 1, false}, {qint64(1) << 30, false}};
    for (const auto& [size, reads] : sizes) {
        SCOPED_TRACE(size);
        // A reminder padded with blank lines after the sixth, or a sparse gigabyte.
        if (size < (1 << 20)) {
            // The padding is what is missing after the six real lines, so the file comes out at
            // exactly the wanted size.
            dir.write("base/n1/remind.kvl", atLimit + QByteArray(size - atLimit.size(), '\n'));
        } else {
            ASSERT_TRUE(test::MakeSparse(path, size));
        }
        if (reads) {
            EXPECT_EQ(ReadReminderFile(path).title, "t");
            continue;
        }
        try {
            ReadReminderFile(path);
            // The error has to be caught by hand because its message is examined below; reaching
            // this line means that nothing was thrown.
            ADD_FAILURE() << "read";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(path))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8("64 КБ"))) << e.message().toStdString();
        }
    }

    // The sparse gigabyte from the last round is still at this path, so the write also shows that
    // an unreadable old file does not stand in the way of a new one.
    WriteReminderFile(path, ReminderRecord{QDate(2026, 3, 5), "9", "5", false, "kept"});
    const QByteArray kept = dir.read("base/n1/remind.kvl");
    // The title alone already has kFileLimit characters, so the other five lines push the file
    // over the limit. The refusal must leave the earlier file byte for byte as it was.
    EXPECT_THROW(WriteReminderFile(path, ReminderRecord{QDate(2026, 3, 6), "9", "5", false, QString(remind::kFileLimit, 'x')}), Error);
    EXPECT_EQ(dir.read("base/n1/remind.kvl"), kept);
}

// What a damaged reminder still gives the editor: each line that reads.
TEST(ReminderFile, SalvageKeepsTheLinesThatRead) {
    struct Case {
        QStringList lines;
        QDate date;
        const char* hour;
        const char* minute;
        bool monthly;
        const char* title;
    };
    // A line that does not read costs only its own field. Hour 0 and minute 60 come back empty,
    // while 24 and 59 are kept, 24 without the blanks around it. Missing lines give a null date,
    // empty texts and no monthly flag, so even an empty list yields a usable record.
    const Case cases[] = {
        {{"remind", "2026/03/20", "8", "5", "1", "t"}, QDate(), "8", "5", true, "t"},
        {{"remind", "20.03.2026", "8"}, QDate(2026, 3, 20), "8", "", false, ""},
        {{"remind", "31.02.2026", "0", "60", "01", "t"}, QDate(), "", "", false, "t"},
        {{"remind", "x", " 24 ", "59", "1", "t"}, QDate(), "24", "59", true, "t"},
        {{}, QDate(), "", "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.join('|').toStdString());
        const ReminderRecord r = SalvageReminderLines(c.lines);
        EXPECT_EQ(r.date, c.date);
        EXPECT_EQ(r.hour, c.hour);
        EXPECT_EQ(r.minute, c.minute);
        EXPECT_EQ(r.monthly, c.monthly);
        EXPECT_EQ(r.title, c.title);
    }
    test::TempProgramDir dir;
    // Starts out filled to show that a good read clears it.
    QString problem = "old";
    dir.write("base/n1/remind.kvl", ReminderBytes("05.03.2026", "9", "5", "t"));
    EXPECT_EQ(SalvageReminderFile(dir.file("base/n1/remind.kvl"), &problem).date, QDate(2026, 3, 5));
    EXPECT_TRUE(problem.isEmpty());
    // There is no such note: salvage still returns an empty record instead of throwing, and the
    // reason goes into problem.
    EXPECT_EQ(SalvageReminderFile(dir.file("base/n2/remind.kvl"), &problem).title, "");
    EXPECT_FALSE(problem.isEmpty());
}

// The texts of a reminder that does not read come from the message table:
// the shipped pack has them in English.
TEST(ReminderFile, TheUnreadableTextsFollowTheLanguagePack) {
    ASSERT_EQ(OpenLanguagePack(QStringLiteral(KORVEL_LNG), 1033), 1);
    EXPECT_EQ(UnreadableEntryText("aa"), "aa: the reminder does not read");
    try {
        ParseReminderLines({"remind", "2026/03/20", "8", "5", "1", "t"});
        // Records the failure without leaving the test, so the language pack is still closed
        // below.
        ADD_FAILURE() << "read";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "the date \"2026/03/20\" does not read");
    }
    // The open pack is state shared by the whole process, as UnreadableEntryText takes no pack of
    // its own. Once it is closed the built-in Russian text is back, which later tests in the same
    // run start from.
    CloseLanguagePack();
    EXPECT_EQ(UnreadableEntryText("aa"), QString::fromUtf8("aa: напоминание не читается"));
}

// ---------------------------------------------------------------- one pass

class ScanTest : public ::testing::Test {
protected:
    void Remind(const QString& id, const QByteArray& bytes) { dir.write("base/" + id + "/remind.kvl", bytes); }
    // A note without remind.kvl: it counts as a note but not as a reminder.
    void Note(const QString& id) { dir.write("base/" + id + "/start.kvl", "secret text"); }
    test::TempProgramDir dir;
};

TEST_F(ScanTest, ListsInFolderOrderAndCountsEveryEntry) {
    Remind("a1", ReminderBytes("10.03.2026", "15", "10", "A"));
    Note("a2");
    Remind("a3", ReminderBytes("20.03.2026", "15", "10", "far"));
    Remind("a4", ReminderBytes("08.03.2026", "15", "10", "B"));
    dir.write("base/stray.txt", "x");
    const ScanResult r = ScanReminders(dir.file("base"), At("2026-03-10 14:50"));
    // a3 is ten days ahead, beyond the three days that are listed, so it gets no entry; it is not
    // reported as skipped either.
    ASSERT_EQ(r.entries.size(), 2);
    EXPECT_EQ(r.entries[0].noteId, "a1");
    EXPECT_EQ(r.entries[0].text, QString::fromUtf8("A через 20 мин."));
    EXPECT_EQ(r.entries[1].noteId, "a4");
    EXPECT_EQ(r.entries[1].state, DueState::DaysOverdue);
    EXPECT_TRUE(r.entries[1].overdue);
    // Four note folders plus stray.txt: whatever lies in the base folder is counted, without a
    // check that it is a note. The reminder count of 3 likewise includes the distant a3.
    EXPECT_EQ(r.noteCount, 5);
    EXPECT_EQ(r.reminderCount, 3);
    EXPECT_TRUE(r.skipped.isEmpty());
}

// One unreadable file hides none of the others and is listed itself.
TEST_F(ScanTest, AnUnreadableFileIsSkippedAndShown) {
    Remind("a1", ReminderBytes("09.03.2026", "15", "10", "A"));
    Remind("a2", ReminderBytes("not a date", "15", "10", "bad"));
    Remind("a3", "remind\r\n10.03.2026\r\n");
    // The date must be that of the pass: the file itself parses, and only classifying it on its
    // own day needs the hour. With another date this note would be listed as an ordinary reminder.
    Remind("a4", ReminderBytes("10.03.2026", "noon", "10", "bad hour"));
    QDir().mkpath(dir.file("base/a5/remind.kvl"));  // a folder in the file's place
    QDir().mkpath(dir.file("base/a6"));
    // Opening a FIFO for reading normally blocks until a writer comes, so the pass has to get past
    // this one without waiting on it.
    ASSERT_TRUE(test::MakeFifo(dir.file("base/a6/remind.kvl")));
    Remind("a7", ReminderBytes("11.03.2026", "15", "10", "C"));
    const ScanResult r = ScanReminders(dir.file("base"), At("2026-03-10 14:50"));
    QStringList texts;
    for (const ScanEntry& e : r.entries) texts << e.text;
    EXPECT_EQ(texts, (QStringList{QString::fromUtf8("A просрочено на 1 д."), UnreadableEntryText("a2"), UnreadableEntryText("a3"),
                                  UnreadableEntryText("a4"), UnreadableEntryText("a5"), UnreadableEntryText("a6"),
                                  QString::fromUtf8("C через 1 д.")}));
    // An unreadable entry takes the DaysOverdue state, but its overdue flag stays off, and it is
    // the flag that the alerts go by.
    EXPECT_EQ(r.entries[1].state, DueState::DaysOverdue);
    EXPECT_FALSE(r.entries[1].overdue);  // never announced
    ASSERT_EQ(r.skipped.size(), 5);
    EXPECT_EQ(r.skipped[0].noteId, "a2");
    // The folder and the FIFO named remind.kvl count as reminders too, so all seven notes are
    // included.
    EXPECT_EQ(r.reminderCount, 7);
    EXPECT_EQ(r.noteCount, 7);
    // With the gate open the overdue A is announced, and none of the five unreadable entries. It
    // is a variable because PassAlerts changes the gate it is given.
    int gate = kAlertGateOpen;
    EXPECT_EQ(PassAlerts(r, gate), QStringList{"A"});
}

// A huge reminder file (a sparse gigabyte) costs the pass nothing: it is
// refused by its size, named, and the notes after it are listed.
TEST_F(ScanTest, AnOversizedFileIsRefusedUnreadAndTheOthersListed) {
    Remind("a1", ReminderBytes("11.03.2026", "15", "10", "A"));
    QDir().mkpath(dir.file("base/a2"));
    ASSERT_TRUE(test::MakeSparse(dir.file("base/a2/remind.kvl"), qint64(1) << 30));
    Remind("a3", ReminderBytes("11.03.2026", "16", "10", "C"));
    const ScanResult r = ScanReminders(dir.file("base"), At("2026-03-10 14:50"));
    QStringList texts;
    for (const ScanEntry& e : r.entries) texts << e.text;
    EXPECT_EQ(texts, (QStringList{QString::fromUtf8("A через 1 д."), UnreadableEntryText("a2"), QString::fromUtf8("C через 1 д.")}));
    ASSERT_EQ(r.skipped.size(), 1);
    EXPECT_EQ(r.skipped[0].noteId, "a2");
    EXPECT_TRUE(r.skipped[0].reason.contains(QDir::toNativeSeparators(dir.file("base/a2/remind.kvl")))) << r.skipped[0].reason.toStdString();
    EXPECT_EQ(r.reminderCount, 3);
}

TEST_F(ScanTest, AMissingBaseFolderIsEmpty) {
    // The fixture does not create base, so the pass meets a folder that is not there and must
    // return an empty result instead of throwing.
    const ScanResult r = ScanReminders(dir.file("base"), At("2026-03-10 14:50"));
    EXPECT_TRUE(r.entries.isEmpty());
    EXPECT_EQ(r.noteCount, 0);
    EXPECT_EQ(r.reminderCount, 0);
}

// The pass opens remind.kvl and nothing else of a note.
TEST_F(ScanTest, ReadsOnlyReminderFiles) {
    Remind("a1", ReminderBytes("11.03.2026", "15", "10", "A"));
    ASSERT_TRUE(test::MakeFifo(dir.file("base/a1/setup.kvl")));  // opening it would hang
    // The pass runs under a helper because a wrong open would block for good and hang the whole
    // test run; an empty optional means that it did not come back by itself.
    const std::optional<int> listed = test::RunAtOnce<int>(
        [&] { return int(ScanReminders(dir.file("base"), At("2026-03-10 14:50")).entries.size()); }, dir.file("base/a1/setup.kvl"));
    ASSERT_TRUE(listed.has_value()) << "the pass opened a note file";
    EXPECT_EQ(*listed, 1);
}

TEST_F(ScanTest, TheScannerHandsThePassBackAndStopsOnRequest) {
    Remind("a1", ReminderBytes("11.03.2026", "15", "10", "A"));
    ReminderScanner scanner;
    // Both spies are attached before the first pass starts, so no signal can be missed.
    QSignalSpy finished(&scanner, &ReminderScanner::passFinished);
    QSignalSpy ended(&scanner, &ReminderScanner::passEnded);
    ASSERT_TRUE(scanner.StartPass(dir.file("base"), At("2026-03-10 14:50")));
    EXPECT_FALSE(scanner.StartPass(dir.file("base"), At("2026-03-10 14:50")));  // one at a time
    // Waiting runs the event loop, which lets the results arrive. By the time passEnded is seen,
    // passFinished must have been delivered as well, and the refused second start must not have
    // added another pass.
    ASSERT_TRUE(ended.wait(10000));
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished[0][0].value<ScanResult>().entries.size(), 1);
    EXPECT_FALSE(scanner.isRunning());

    // A pass asked to stop hands nothing over, and the wait ends with it.
    for (int i = 0; i < 300; ++i) dir.write(QString("base/n%1/remind.kvl").arg(i, 5, 10, QChar('0')), ReminderBytes("11.03.2026", "1", "1", "x"));
    ASSERT_TRUE(scanner.StartPass(dir.file("base"), At("2026-03-10 14:50")));
    // The 300 notes written above lengthen the pass, so that the request can reach it midway.
    scanner.StopAndWait();
    EXPECT_FALSE(scanner.isRunning());
    // Delivers whatever the stopped pass may still have queued; without this a late passFinished
    // would go unnoticed. The counts then show that passEnded comes for a stopped pass too, while
    // passFinished does not.
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(ended.size(), 2);
}

}  // namespace
}  // namespace korvel
