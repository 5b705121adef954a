// The reminder editor and the list of coming events, through the real main
// window offscreen.
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QCheckBox>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyleHints>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include "reminders/reminder_service.h"
#include "workspace/workspace.h"
#include "app/main_window.h"
#include "workspace/workspace.h"
#include "app/recording_dialogs.h"
#include "catalogue/catalogue_tree.h"
#include "platform/audio_output.h"
#include "platform/clock.h"
#include "platform/code_page.h"
#include "reminders/ui/coming_events.h"
#include "reminders/ui/reminder_editor.h"
#include "reminders/reminder_file.h"
#include "reminders/reminder_scanner.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

// Catalogue, reminder files and expected captions are written here as UTF-8 literals, while the
// program keeps them in the ANSI code page; a Cyrillic caption written without this conversion
// would read back as other characters.
QByteArray Ansi(const QString& text) { return CodePage::ansi().encode(text); }
// A fixed run of zeros with i at the end, so ids have equal length only for one-digit i; the
// fixture needs 0 to 4.
QString Id(int i) { return QStringLiteral("0000000000000000000000000000000%1").arg(i); }

// Time stands still unless a test assigns now, so distances such as "через 20 мин." come out the
// same however long a pass or a wait takes.
class FixedClock : public Clock {
public:
    QDateTime now;
    QDateTime Now() const override { return now; }
};

// Nothing is sounded; the paths given to PlayFile are kept in order, so a test can compare the
// whole list and see a missing or repeated sound.
class RecordingAudio : public AudioOutput {
public:
    bool Start() override { return true; }
    void PlayFile(const QString& path) override { played << path; }
    QStringList played;
};

// Each test works on its own temporary program folder with a catalogue of five notes. SetUp only
// prepares files, settings and the clock; the window is made by Start, so a test can still change
// the time or write reminders before the program first looks at them.
class ReminderWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The base moment for the expected texts: 15:10 on this day is 20 minutes ahead, 13:50 is
        // one hour overdue.
        clock.now = QDateTime(QDate(2026, 3, 10), QTime(14, 50));
        SetProgramClock(&clock);
        // Tabs give the depth. In reading order the nodes are 0 Работа, 1 Проекты, 2 Korvel (child
        // of 1), 3 Встречи, 4 Дом, and the ids file below has one line for each in the same order,
        // so the node at index i has the note Id(i).
        dir.write("test.tre", Ansi(QString::fromUtf8("Работа\r\n\tПроекты\r\n\t\tKorvel\r\n\tВстречи\r\nДом\r\n")));
        QByteArray ids;
        for (int i = 0; i < 5; ++i) ids += Id(i).toLatin1() + "\r\n";
        dir.write("test.ids", ids);
        dir.write("test.ims", "1\r\n2\r\n3\r\n4\r\n44\r\n");
        for (int i = 0; i < 5; ++i) {
            dir.write("base/" + Id(i) + "/start.kvl", "");
            dir.write("base/" + Id(i) + "/setup.kvl", "unlock\r\n" + Id(i).toLatin1() + "\r\n8\r\n0\r\n0\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n");
        }
        store = std::make_unique<SettingsStore>(dir.file("settings.json"));
        settings::WriteFirstRunDefaults(*store, "/opt/korvel/korvel", dir.file("autostart"));
        store->WriteBool(settings::kSection, QStringLiteral("FRTF"), false);  // plain text notes: easy to read back
    }
    // Runs before the members are destroyed, so the program does not keep a pointer to a clock
    // that is about to go.
    void TearDown() override { SetProgramClock(nullptr); }

    // Call once per test, before w, events, list or editor is used. The ASSERT inside leaves only
    // this function, not the test that called it.
    void Start() {
        AppServices services;
        services.settings = store.get();
        services.audio = &audio;
        services.trayAvailable = [] { return true; };
        w = std::make_unique<MainWindow>(services);
        w->show();
        events = w->features().events;
        ASSERT_TRUE(events);
        // Balloons are caught as "title: text" instead of reaching the desktop, in the order they
        // were raised.
        events->showBalloon = [this](const QString& title, const QString& text) { balloons << title + ": " + text; };
        list = w->findChild<QListWidget*>("sListBox1");
        editor = &events->editor();
    }
    // Runs one pass of the scanner and waits until the window shows it.
    void Pass() {
        // The spy must exist before Tick, or the signal could come before anyone listens. wait()
        // counts only a signal that arrives while it runs the event loop, so this relies on the
        // pass being applied through that loop and not inside Tick. Ten seconds is only the upper
        // limit.
        QSignalSpy applied(events, &ComingEvents::passApplied);
        w->workspace().reminders().Tick();
        // A failed ASSERT returns from Pass alone; callers that must not go on with an old list
        // wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(applied.wait(10000));
    }
    QStringList Entries() const {
        QStringList out;
        for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
        return out;
    }
    // Writes the file directly, past the program, as another copy of it would. Six lines: the word
    // remind, the date as dd.MM.yyyy, hour, minute, "1" for monthly or "0", and the title. Hour
    // and minute carry no leading zeros, and the one arg() call fills all the places at once, so a
    // percent sign in a title is not taken for a place to fill.
    void Remind(int note, const char* date, const char* hour, const char* minute, const char* title, const char* monthly = "0") {
        dir.write("base/" + Id(note) + "/remind.kvl",
                  Ansi(QString::fromUtf8("remind\r\n%1\r\n%2\r\n%3\r\n%4\r\n%5\r\n").arg(date, hour, minute, monthly, QString::fromUtf8(title))));
    }
    QString ReminderFile(int note) const { return CodePage::ansi().decode(dir.read("base/" + Id(note) + "/remind.kvl")); }
    bool HasReminder(int note) const { return QFile::exists(dir.file("base/" + Id(note) + "/remind.kvl")); }
    // Controls are found by object name and type together, so a control that changed its class is
    // reported as missing too. ASSERT cannot be used in a function that returns a value, so the
    // failure is only recorded here and the caller receives null.
    template <typename T>
    T* Control(const char* name) {
        T* control = editor->findChild<T*>(name);
        EXPECT_TRUE(control) << name;
        return control;
    }
    // click() runs the connected handlers before it returns, so files, dialogs and the editor's
    // result can be checked on the very next line.
    void Click(const char* button) { Control<QPushButton>(button)->click(); }
    // Opens the editor from the reminder button on the note at index; the
    // steps run while it would be on screen.
    void OpenOnNote(int index, const std::function<void()>& steps) {
        // The node must be selected first: the reminder button works on the note on view, and the
        // check below makes sure that a note is on view at all.
        ASSERT_TRUE(w->workspace().SelectByIndex(index));
        ASSERT_TRUE(w->editor().isVisible());
        // The recorder calls this in place of a modal loop, so steps runs with the editor already
        // filled for the note, and the result it leaves is handed back to the program as the
        // answer of exec().
        dialogs.onDialog = [&](QDialog& d) {
            EXPECT_EQ(&d, editor);
            // The same editor object serves every opening. Without this an Accepted from the last
            // opening would still stand, and checks for Rejected inside steps would fail.
            d.setResult(0);  // as exec() starts
            steps();
            return d.result();
        };
        w->findChild<QToolButton*>("sSpeedButton17")->click();
        // The handler refers to the local steps, which is gone after this call, so it must not
        // stay installed for a later dialog.
        dialogs.onDialog = nullptr;
    }
    // The image number of the button on the note's toolbar: the tests expect 3 while the note has
    // a reminder and 2 once it is switched off.
    int ReminderImage() const { return w->findChild<QToolButton*>("sSpeedButton17")->property("image").toInt(); }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // window goes before the audio, the settings, the dialogs, the folder and the clock that it
    // was given or works with.
    FixedClock clock;
    test::TempProgramDir dir;
    test::RecordingDialogs dialogs;
    std::unique_ptr<SettingsStore> store;
    RecordingAudio audio;
    std::unique_ptr<MainWindow> w;
    // This and the two pointers below are owned by the window; they are null before Start and must
    // not be used after w is reset.
    ComingEvents* events = nullptr;
    QListWidget* list = nullptr;
    ReminderEditor* editor = nullptr;
    QStringList balloons;
};

// Pins the object names, captions and starting values that the other tests rely on when they reach
// for a control by name.
TEST_F(ReminderWindowTest, TheEditorHasEveryControl) {
    Start();
    EXPECT_EQ(editor->windowTitle(), QString::fromUtf8("Напоминание к записи"));
    EXPECT_EQ(editor->size(), QSize(385, 382));
    const std::pair<const char*, const char*> buttons[] = {{"sBitBtn3", "Сделано"}, {"sBitBtn1", "Сохранить"}, {"sBitBtn2", "Отмена"}};
    for (auto [name, text] : buttons) EXPECT_EQ(Control<QPushButton>(name)->text(), QString::fromUtf8(text));
    EXPECT_EQ(Control<QCheckBox>("sCheckBox1")->text(), QString::fromUtf8("Включить"));
    EXPECT_TRUE(Control<QCheckBox>("sCheckBox1")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>("sCheckBox3")->isChecked());
    // Hours run from 1 to 24, not from 0 to 23, so a zero hour cannot be entered.
    EXPECT_EQ(Control<QSpinBox>("sSpinEdit1")->minimum(), 1);
    EXPECT_EQ(Control<QSpinBox>("sSpinEdit1")->maximum(), 24);
    EXPECT_EQ(Control<QSpinBox>("sSpinEdit1")->value(), 12);
    EXPECT_EQ(Control<QSpinBox>("sSpinEdit2")->maximum(), 59);
    EXPECT_EQ(Control<QCalendarWidget>("sMonthCalendar1")->selectedDate(), QDate(2026, 3, 10));
    EXPECT_EQ(Control<QLabel>("sLabel2")->text(), "TYPE");
    // The editor is not on screen here, so isVisible() would be false for every control;
    // isVisibleTo asks whether the label would show if the editor did.
    EXPECT_FALSE(Control<QLabel>("sLabel2")->isVisibleTo(editor));
}

// Two savings on one note, the first for 10.03 and the second for 11.03: the reminder file is
// replaced each time, while the text of the note grows by one summary each time.
TEST_F(ReminderWindowTest, SavingWritesTheFileAndAppendsTheSummaryEachTime) {
    Start();
    for (int round = 0; round < 2; ++round) {
        OpenOnNote(2, [&] {
            EXPECT_EQ(editor->kind(), "NOTE");
            EXPECT_EQ(editor->reminderTarget(), Id(2));
            // Checked in the first round only, when the note has no reminder yet; in the second
            // the title comes from the saved file.
            if (round == 0) EXPECT_EQ(Control<QLineEdit>("sEdit1")->text(), "Korvel");  // the node's caption
            Control<QCalendarWidget>("sMonthCalendar1")->setSelectedDate(QDate(2026, 3, 10 + round));
            Control<QSpinBox>("sSpinEdit1")->setValue(9);
            Control<QSpinBox>("sSpinEdit2")->setValue(5);
            Click("sBitBtn1");
        });
        EXPECT_EQ(editor->result(), QDialog::Accepted);
    }
    // Only the second date is left, and 9:05 is stored as the two plain numbers 9 and 5.
    EXPECT_EQ(ReminderFile(2), "remind\r\n11.03.2026\r\n9\r\n5\r\n0\r\nKorvel\r\n");
    EXPECT_EQ(ReminderImage(), 3);
    const QString block = QString::fromUtf8("------------------ Напоминание:\n--------Дата:%1\n--------Время:9:5\n--------Повтор: Нет.\n") +
                          QString(32, '-');
    // The two summaries are parted by a single line break, and the empty note gets none before the
    // first.
    EXPECT_EQ(w->editor().toPlainText(), block.arg("10.03.2026") + "\n" + block.arg("11.03.2026"));
    // The summary is in the note's file at once.
    EXPECT_TRUE(QString::fromUtf8(dir.read("base/" + Id(2) + "/start.kvl")).contains("11.03.2026"));
    // The summary has already been written with the note, so no delayed save may be left waiting.
    EXPECT_FALSE(w->timers().autosave.isActive());
    EXPECT_TRUE(dialogs.shown.filter("error").isEmpty()) << dialogs.shown.join('\n').toStdString();
}

// Each refusal leaves three things alone: the window stays open, the old file keeps its bytes, and
// the note gets no summary.
TEST_F(ReminderWindowTest, ADateBeforeTodayOrNoTitleWritesNothingAndKeepsTheWindowOpen) {
    Start();
    Remind(1, "20.03.2026", "8", "0", "old");
    OpenOnNote(1, [&] {
        EXPECT_EQ(Control<QLineEdit>("sEdit1")->text(), "old");
        Control<QCalendarWidget>("sMonthCalendar1")->setSelectedDate(QDate(2026, 3, 9));
        Click("sBitBtn1");
        EXPECT_EQ(editor->result(), QDialog::Rejected);
        // The reminder's hour is 8 and the clock says 14:50, yet the next refusal is about the
        // title and not the date: only the day is compared with today.
        Control<QCalendarWidget>("sMonthCalendar1")->setSelectedDate(QDate(2026, 3, 10));  // today, an hour already past
        Control<QLineEdit>("sEdit1")->clear();
        Click("sBitBtn1");
        EXPECT_EQ(editor->result(), QDialog::Rejected);
        Click("sBitBtn2");
    });
    // Exactly two errors in this order, so the refused title brought no second message about the
    // date, and Cancel brought none at all.
    EXPECT_EQ(dialogs.shown.filter("error"),
              (QStringList{QString::fromUtf8("error: Дата не верна!"), QString::fromUtf8("error: Какое название напоминаня!")}));
    EXPECT_EQ(ReminderFile(1), "remind\r\n20.03.2026\r\n8\r\n0\r\n0\r\nold\r\n");
    EXPECT_TRUE(w->editor().toPlainText().isEmpty());
}

TEST_F(ReminderWindowTest, SwitchingOffTwiceSaysSoTwiceAndTheWindowStaysOpen) {
    Start();
    Remind(1, "20.03.2026", "8", "0", "old");
    OpenOnNote(1, [&] {
        EXPECT_EQ(ReminderImage(), 3);
        // A real click, not setChecked, because the question hangs on the user's click in either
        // direction.
        Control<QCheckBox>("sCheckBox1")->click();  // clearing asks nothing
        Click("sBitBtn1");
        // The file is already gone at the second saving; that is no error, and the same message
        // comes again.
        Click("sBitBtn1");
        EXPECT_EQ(editor->result(), QDialog::Rejected);
        EXPECT_FALSE(HasReminder(1));
        // Ticking asks; Cancel leaves it clear, OK ticks it.
        dialogs.answers = {false, true};
        Control<QCheckBox>("sCheckBox1")->click();
        EXPECT_FALSE(Control<QCheckBox>("sCheckBox1")->isChecked());
        Control<QCheckBox>("sCheckBox1")->click();
        EXPECT_TRUE(Control<QCheckBox>("sCheckBox1")->isChecked());
        Click("sBitBtn2");
    });
    const QString question = QString::fromUtf8("confirm: Удалятся все напоминания на это событие!?");
    // The whole record is compared, so a question asked on clearing the box, or an error on the
    // second switching off, would show as an extra line.
    EXPECT_EQ(dialogs.shown, (QStringList{"dialog: " + editor->windowTitle(), QString::fromUtf8("plain: Отключено."),
                                          QString::fromUtf8("plain: Отключено."), question, question}));
    // The button on the note's toolbar follows the switching off even though the editor was then
    // left by Cancel.
    EXPECT_EQ(ReminderImage(), 2);
}

// "Сделано" switches a one-off reminder off; the next opening, on another
// note with or without a reminder, starts from that note's own reminder.
TEST_F(ReminderWindowTest, DoneOnAOneOffReminderSwitchesOnlyItOff) {
    Start();
    Remind(1, "20.03.2026", "8", "0", "one-off");
    Remind(3, "21.03.2026", "9", "15", "another", "1");
    OpenOnNote(1, [&] { Click("sBitBtn3"); });
    EXPECT_EQ(editor->result(), QDialog::Accepted);
    // "Сделано" needs no separate saving: the file is gone as soon as the editor closes.
    EXPECT_FALSE(HasReminder(1));
    EXPECT_EQ(ReminderImage(), 2);

    OpenOnNote(3, [&] {
        // The last opening ended with its reminder switched off; the tick here shows that this
        // state is not carried over to the next note.
        EXPECT_TRUE(Control<QCheckBox>("sCheckBox1")->isChecked());
        EXPECT_EQ(Control<QSpinBox>("sSpinEdit1")->value(), 9);
        Click("sBitBtn1");
    });
    // Saved without any change, the file comes back with the same lines, the monthly mark
    // included.
    EXPECT_EQ(ReminderFile(3), "remind\r\n21.03.2026\r\n9\r\n15\r\n1\r\nanother\r\n");

    // A note without a reminder: a fresh one, nothing of the last one kept.
    OpenOnNote(4, [&] {
        EXPECT_TRUE(Control<QCheckBox>("sCheckBox1")->isChecked());
        EXPECT_EQ(Control<QCalendarWidget>("sMonthCalendar1")->selectedDate(), QDate(2026, 3, 10));
        EXPECT_EQ(Control<QSpinBox>("sSpinEdit1")->value(), 12);
        EXPECT_EQ(Control<QSpinBox>("sSpinEdit2")->value(), 0);
        EXPECT_FALSE(Control<QCheckBox>("sCheckBox3")->isChecked());
        Click("sBitBtn1");
    });
    // The caption serves as the title and today's date with 12:00 is accepted, although the clock
    // already says 14:50.
    EXPECT_EQ(ReminderFile(4), QString::fromUtf8("remind\r\n10.03.2026\r\n12\r\n0\r\n0\r\nДом\r\n"));
    EXPECT_EQ(dialogs.shown.filter("plain").size(), 1);
    // The editor ticks its own box when it opens for another note; that must not ask the question
    // meant for the user's click.
    EXPECT_TRUE(dialogs.shown.filter("confirm").isEmpty()) << dialogs.shown.join('\n').toStdString();
}

TEST_F(ReminderWindowTest, DoneOnAMonthlyReminderMovesItOneMonthOn) {
    // Set before Start, so the window is built with this date and not with the one from SetUp.
    clock.now = QDateTime(QDate(2027, 1, 20), QTime(9, 0));
    Start();
    Remind(1, "31.01.2027", "8", "30", "rent", "1");
    OpenOnNote(1, [&] { Click("sBitBtn3"); });
    EXPECT_EQ(ReminderFile(1), "remind\r\n28.02.2027\r\n8\r\n30\r\n1\r\nrent\r\n");
    OpenOnNote(1, [&] { Click("sBitBtn3"); });
    EXPECT_EQ(ReminderFile(1), "remind\r\n28.03.2027\r\n8\r\n30\r\n1\r\nrent\r\n");
    EXPECT_TRUE(w->editor().toPlainText().contains(QString::fromUtf8("--------Повтор: Ежемесячно")));

    // Still before today after a month: refused, the file unchanged.
    Remind(3, "05.11.2026", "8", "0", "late", "1");
    OpenOnNote(3, [&] {
        Click("sBitBtn3");
        EXPECT_EQ(editor->result(), QDialog::Rejected);
        Click("sBitBtn2");
    });
    EXPECT_EQ(dialogs.shown.filter("error"), QStringList{QString::fromUtf8("error: Дата не верна!")});
    EXPECT_EQ(ReminderFile(3), "remind\r\n05.11.2026\r\n8\r\n0\r\n1\r\nlate\r\n");
}

// A reminder file that does not read opens the editor with what could be
// read and no date: cancelling leaves the file as it was, byte for byte;
// saving without a day is refused; saving with one writes a whole reminder.
TEST_F(ReminderWindowTest, ADamagedReminderIsMendedInTheEditor) {
    // The values are both what the editor must show on opening and, but for the date, what it must
    // write when saved unchanged.
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* title;  // what the editor shows
        int hour, minute;
        bool monthly;
        bool dateMissing;
        const char* problem;  // in the window's explanation
    };
    // Each field falls back by itself. In the third row 31.02 is no date, 99 is no hour and xx is
    // no minute, so the editor shows 12:00 without a date, yet the monthly mark and the title T
    // after them are still read. In the second row the lines end after the hour, so the date and 8
    // are kept, the minute becomes 0 and the title is the node's caption. The junk needs its
    // length of 8 given, as it holds a zero byte that would end a plain string.
    const Case cases[] = {
        {"date in another format", "remind\r\n2026/03/20\r\n8\r\n5\r\n1\r\nx\r\n", "x", 8, 5, true, true, "2026/03/20"},
        {"cut after the hour", "remind\r\n20.03.2026\r\n8\r\n", "Korvel", 8, 0, false, false, "3"},
        {"numbers out of range", "remind\r\n31.02.2026\r\n99\r\nxx\r\n1\r\nT\r\n", "T", 12, 0, true, true, "31.02.2026"},
        {"binary junk", QByteArray("\x01\xff\xfe\x00junk", 8), "Korvel", 12, 0, false, true, "1"},
        {"larger than a reminder", QByteArray(remind::kFileLimit + 10, 'x'), "Korvel", 12, 0, false, true, "64"},
    };
    Start();
    const QString path = "base/" + Id(2) + "/remind.kvl";
    // All cases use the same note, so each one begins by writing its damage over the whole
    // reminder saved by the last.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write(path, c.bytes);
        // Cleared so that the exact comparison after Cancel covers this case alone.
        dialogs.shown.clear();
        OpenOnNote(2, [&] {
            EXPECT_EQ(editor->kind(), "NOTE");
            EXPECT_EQ(Control<QLineEdit>("sEdit1")->text(), QString::fromUtf8(c.title));
            EXPECT_EQ(Control<QSpinBox>("sSpinEdit1")->value(), c.hour);
            EXPECT_EQ(Control<QSpinBox>("sSpinEdit2")->value(), c.minute);
            EXPECT_EQ(Control<QCheckBox>("sCheckBox3")->isChecked(), c.monthly);
            EXPECT_EQ(editor->dateMissing(), c.dateMissing);
            QLabel* damage = Control<QLabel>("ReminderDamage");
            EXPECT_TRUE(damage->isVisibleTo(editor));
            EXPECT_TRUE(damage->text().contains(QString::fromUtf8(c.problem))) << damage->text().toStdString();
            Click("sBitBtn2");
        });
        EXPECT_EQ(dir.read(path), c.bytes);
        // The damage is told in the editor's own label; no message box comes before it or after
        // it.
        EXPECT_EQ(dialogs.shown, QStringList{"dialog: " + editor->windowTitle()});

        OpenOnNote(2, [&] {
            // Where the date was read, the first saving must succeed as it stands; the refusal and
            // the choice of a day apply only to the cases without one.
            if (c.dateMissing) {
                Click("sBitBtn1");
                EXPECT_EQ(editor->result(), QDialog::Rejected);
                EXPECT_EQ(dir.read(path), c.bytes);
                EXPECT_EQ(dialogs.shown.filter("error"),
                          QStringList{QString::fromUtf8("error: Дата напоминания не прочитана: выберите день в календаре.")});
                // The user picks a day.
                Control<QCalendarWidget>("sMonthCalendar1")->setSelectedDate(QDate(2026, 3, 25));
            }
            Click("sBitBtn1");
        });
        EXPECT_EQ(editor->result(), QDialog::Accepted);
        const QString date = c.dateMissing ? "25.03.2026" : "20.03.2026";
        // Built from the values the editor showed: the third case gives 25.03.2026, 12, 0, 1 and
        // T.
        EXPECT_EQ(ReminderFile(2), QString::fromUtf8("remind\r\n%1\r\n%2\r\n%3\r\n%4\r\n%5\r\n")
                                       .arg(date, QString::number(c.hour), QString::number(c.minute), c.monthly ? "1" : "0",
                                            QString::fromUtf8(c.title)));
        // Hidden files are listed too, so a temporary or spare copy left beside the reminder would
        // be counted.
        EXPECT_TRUE(QDir(dir.file("base/" + Id(2))).entryList(QDir::Files | QDir::Hidden).filter("remind").size() == 1);
        EXPECT_EQ(ReminderImage(), 3);
    }
    // A whole reminder shows no explanation.
    OpenOnNote(2, [&] {
        EXPECT_FALSE(Control<QLabel>("ReminderDamage")->isVisibleTo(editor));
        EXPECT_FALSE(editor->dateMissing());
        Click("sBitBtn2");
    });
}

// Switched off from the editor: the damaged file goes; from the list,
// "Отсрочить" on the unreadable entry opens the same mending.
TEST_F(ReminderWindowTest, ADamagedReminderIsSwitchedOffOrPostponedFromTheList) {
    Start();
    const QByteArray damaged = "remind\r\nbad\r\n9\r\n30\r\n0\r\nDentist\r\n";
    dir.write("base/" + Id(1) + "/remind.kvl", damaged);
    dir.write("base/" + Id(3) + "/remind.kvl", damaged);
    OpenOnNote(1, [&] {
        // Switching off asks for no day, unlike saving, so a reminder without a readable date can
        // be removed at once.
        Control<QCheckBox>("sCheckBox1")->click();
        Click("sBitBtn1");
        Click("sBitBtn2");
    });
    EXPECT_FALSE(HasReminder(1));
    EXPECT_EQ(ReminderImage(), 2);
    EXPECT_EQ(dialogs.shown.filter("plain"), QStringList{QString::fromUtf8("plain: Отключено.")});

    // Leaves the note, so the list of coming events is on view and can take the mouse press below.
    w->Home();
    ASSERT_NO_FATAL_FAILURE(Pass());
    // The title Dentist could be read, but the entry names the note by its id. The other damaged
    // note is missing here because its file was removed above.
    ASSERT_EQ(Entries(), QStringList{Id(3) + QString::fromUtf8(": напоминание не читается")});
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, list->visualItemRect(list->item(0)).center());
    ASSERT_TRUE(events->menu().isVisible());
    // Set by hand because OpenOnNote goes through the note's toolbar; here the editor is opened by
    // the menu, with the kind MAIN.
    dialogs.onDialog = [&](QDialog& d) {
        d.setResult(0);
        EXPECT_EQ(editor->kind(), "MAIN");
        EXPECT_EQ(editor->reminderTarget(), Id(3));
        EXPECT_TRUE(editor->dateMissing());
        EXPECT_EQ(Control<QLineEdit>("sEdit1")->text(), "Dentist");
        Control<QCalendarWidget>("sMonthCalendar1")->setSelectedDate(QDate(2026, 3, 12));
        Click("sBitBtn1");
        return d.result();
    };
    events->menu().findChild<QAction*>("N32")->trigger();
    dialogs.onDialog = nullptr;
    // The hour, minute and title come from the damaged file; only the day is new.
    EXPECT_EQ(ReminderFile(3), "remind\r\n12.03.2026\r\n9\r\n30\r\n0\r\nDentist\r\n");
    ASSERT_NO_FATAL_FAILURE(Pass());
    // The same entry turns into an ordinary one on the next pass, counted from 10.03 to 12.03.
    EXPECT_EQ(Entries(), QStringList{QString::fromUtf8("Dentist через 2 д.")});
}

// Another copy wrote the note's reminder while the editor was open: its
// reminder is kept in a conflict copy of the note right after it, ours is
// written; a reminder the other copy removed is simply replaced.
TEST_F(ReminderWindowTest, AnotherCopysReminderWrittenMeanwhileIsKeptBesideOurs) {
    Start();
    Remind(1, "20.03.2026", "8", "0", "Theirs before");
    OpenOnNote(1, [&] {
        // Written after the editor has read the file and before it saves, which is the moment at
        // which the two copies collide.
        Remind(1, "25.03.2026", "7", "15", "Theirs meanwhile");
        Control<QCalendarWidget>("sMonthCalendar1")->setSelectedDate(QDate(2026, 3, 12));
        Click("sBitBtn1");
    });
    CatalogueTree& tree = w->workspace().tree();
    // Five notes and the conflict copy.
    ASSERT_EQ(tree.count(), 6);
    // Right after the note's node, its subtree between.
    const CatalogueNode* copy = tree.nodeAt(3);
    EXPECT_TRUE(copy->caption.startsWith(QString::fromUtf8("Проекты (конфликт"))) << copy->caption.toStdString();
    EXPECT_EQ(CodePage::ansi().decode(dir.read("base/" + copy->noteId + "/remind.kvl")),
              "remind\r\n25.03.2026\r\n7\r\n15\r\n0\r\nTheirs meanwhile\r\n");
    // The new date was set in the editor; the hour 8 and the title are those it read on opening,
    // not the ones written meanwhile.
    EXPECT_EQ(ReminderFile(1), "remind\r\n12.03.2026\r\n8\r\n0\r\n0\r\nTheirs before\r\n");

    OpenOnNote(1, [&] {
        QFile::remove(dir.file("base/" + Id(1) + "/remind.kvl"));
        Click("sBitBtn1");
    });
    // No second conflict copy: with the file removed there is nothing of the other copy's to keep.
    EXPECT_EQ(tree.count(), 6);
    EXPECT_TRUE(HasReminder(1));
}

// ---------------------------------------------------------------- the list

TEST_F(ReminderWindowTest, APassFillsTheListTheIdsAndTheCounters) {
    Start();
    // Before the first pass the list is not empty: it holds one entry without text, and the labels
    // show dots.
    EXPECT_EQ(Entries(), QStringList{""});
    EXPECT_EQ(w->findChild<QLabel*>("sLabel5")->text(), "...");
    // Five cases against 14:50 on 10.03: 20 minutes ahead, 20 days ahead, one hour overdue, a
    // morning three dates on, and a file that does not read. 13.03 at 9:00 is less than three full
    // days away and is still shown as 3.
    Remind(0, "10.03.2026", "15", "10", "Звонок");
    Remind(1, "30.03.2026", "15", "10", "Далеко");
    Remind(2, "10.03.2026", "13", "50", "Отчёт");
    Remind(3, "13.03.2026", "9", "0", "Встреча");
    dir.write("base/" + Id(4) + "/remind.kvl", "remind\r\nbad\r\n");
    ASSERT_NO_FATAL_FAILURE(Pass());
    // The entries follow the order of the notes, not of time, and the one 20 days ahead is left
    // out.
    EXPECT_EQ(Entries(), (QStringList{QString::fromUtf8("Звонок через 20 мин."), QString::fromUtf8("Отчёт просрочено на 1 ч."),
                                      QString::fromUtf8("Встреча через 3 д."), Id(4) + QString::fromUtf8(": напоминание не читается")}));
    // Runs parallel to the rows: the id at position i belongs to entry i, so the note Id(1), which
    // has no row, must have no id here either.
    EXPECT_EQ(w->state().UpcomingIds, (QStringList{Id(0), Id(2), Id(3), Id(4)}));
    const int colours[] = {0x3456FF, 0xAB, 0xC9CBFF, 0x89};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(list->item(i)->data(Qt::UserRole + 1).toInt(), colours[i]) << i;
    // Five against four rows, so these two labels do not simply count what is listed.
    EXPECT_EQ(w->findChild<QLabel*>("sLabel5")->text(), "5");
    EXPECT_EQ(w->findChild<QLabel*>("sLabel6")->text(), "5");
    EXPECT_TRUE(balloons.isEmpty());  // the gate is closed
    // The timer is on again, a whole interval from the end of the pass.
    EXPECT_TRUE(w->timers().reminderScan.isActive());
    EXPECT_EQ(w->timers().reminderScan.interval(), 50000);
}

// "now" matches the clock to the minute and is announced whether the gate is open or not. Overdue
// reminders wait for the gate, and then only the first in the order of the notes is announced:
// "late one" from today, although "later one" from the day before is older.
TEST_F(ReminderWindowTest, AlertsComeAtTheMinuteAndForTheFirstOverdueWhenTheGateIsOpen) {
    Start();
    Remind(0, "10.03.2026", "13", "0", "late one");
    Remind(1, "09.03.2026", "13", "0", "later one");
    Remind(2, "10.03.2026", "14", "50", "now");
    ASSERT_NO_FATAL_FAILURE(Pass());
    EXPECT_EQ(balloons, QStringList{QString::fromUtf8("Напоминание: now")});
    EXPECT_EQ(audio.played, QStringList{dir.file("ding.mp3")});
    balloons.clear();
    // With this value the next pass speaks of an overdue reminder and puts the gate back to 0, so
    // the pass after it would be silent about them again.
    w->state().AlertGate = 36;
    ASSERT_NO_FATAL_FAILURE(Pass());
    EXPECT_EQ(balloons, (QStringList{QString::fromUtf8("Напоминание: late one"), QString::fromUtf8("Напоминание: now")}));
    EXPECT_EQ(w->state().AlertGate, 0);
}

// The list's own handling of the pointer (the real pointer under a window
// manager is tests/reminders/coming_events_x11_test.cpp): a click opens the
// note and no menu follows; a left press held still opens the menu and its
// release is no click; a press that moves, or a release before the delay,
// opens no menu; a right press opens it on the entry under the pointer.
TEST_F(ReminderWindowTest, AClickOpensTheNoteAndAPressHeldStillOpensTheMenu) {
    Start();
    Remind(3, "10.03.2026", "16", "0", "Встреча");
    ASSERT_NO_FATAL_FAILURE(Pass());
    ASSERT_EQ(list->count(), 1);
    QWidget* viewport = list->viewport();
    // Taken once and used to the end of the test; this holds because the list keeps its single
    // entry at the same place.
    const QPoint at = list->visualItemRect(list->item(0)).center();
    // Read from the platform's style hints, so the waits below stay longer than the delay whatever
    // it is set to.
    const int hold = QGuiApplication::styleHints()->mousePressAndHoldInterval();
    QMenu& menu = events->menu();

    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    EXPECT_TRUE(w->editor().isVisible());
    EXPECT_EQ(w->state().NoteId, Id(3));
    // Waits past the delay, so a hold timer started by the press and not stopped by the release
    // would have opened the menu by now.
    QTest::qWait(hold + 200);
    EXPECT_FALSE(menu.isVisible());
    w->Home();

    QTest::mousePress(viewport, Qt::LeftButton, {}, at, 20);
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }, hold + 3000));
    EXPECT_EQ(events->menuNoteId(), Id(3));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    // Gives the event loop a moment, so that an opening of the note put off by the release would
    // show in the checks below.
    QTest::qWait(50);
    EXPECT_TRUE(menu.isVisible());
    EXPECT_FALSE(w->editor().isVisible());
    menu.hide();

    // Moved away while pressed: a drag, no menu.
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    // Four pixels beyond the distance at which Qt takes a movement for a drag; a smaller one could
    // still count as holding still.
    QTest::mouseMove(viewport, at + QPoint(0, QApplication::startDragDistance() + 4));
    QTest::qWait(hold + 200);
    EXPECT_FALSE(menu.isVisible());
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at + QPoint(0, QApplication::startDragDistance() + 4));
    QTest::qWait(hold + 200);
    EXPECT_FALSE(menu.isVisible());

    // A right press below the last entry selects none; the menu then acts on none.
    QTest::mousePress(viewport, Qt::RightButton, {}, QPoint(5, viewport->height() - 3));
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(list->currentRow(), -1);
    EXPECT_TRUE(events->menuNoteId().isEmpty());
    // Both actions are triggered without a note: neither may open the editor or a note.
    menu.findChild<QAction*>("N32")->trigger();
    menu.findChild<QAction*>("R3")->trigger();
    EXPECT_FALSE(w->editor().isVisible());
    EXPECT_EQ(dialogs.shown.filter("dialog"), QStringList{});
    menu.hide();

    // A right press on the entry: "Отсрочить" opens the editor of kind MAIN
    // for its note; no summary goes into a note, as none is on view.
    QTest::mousePress(viewport, Qt::RightButton, {}, at);
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(list->currentRow(), 0);
    dialogs.onDialog = [&](QDialog& d) {
        d.setResult(0);
        EXPECT_EQ(editor->kind(), "MAIN");
        EXPECT_EQ(editor->reminderTarget(), Id(3));
        EXPECT_EQ(Control<QLineEdit>("sEdit1")->text(), QString::fromUtf8("Встреча"));
        EXPECT_EQ(Control<QSpinBox>("sSpinEdit1")->value(), 16);
        Control<QSpinBox>("sSpinEdit1")->setValue(18);
        Click("sBitBtn1");
        return d.result();
    };
    // The action is triggered directly, which does not close the menu as a click on it would; it
    // is hidden by hand.
    menu.findChild<QAction*>("N32")->trigger();
    dialogs.onDialog = nullptr;
    menu.hide();
    EXPECT_EQ(ReminderFile(3), QString::fromUtf8("remind\r\n10.03.2026\r\n18\r\n0\r\n0\r\nВстреча\r\n"));
    EXPECT_FALSE(w->editor().isVisible());
    EXPECT_TRUE(QString::fromUtf8(dir.read("base/" + Id(3) + "/start.kvl")).isEmpty());

    // "К заметке" goes to the note.
    QTest::mousePress(viewport, Qt::RightButton, {}, at);
    menu.findChild<QAction*>("R3")->trigger();
    menu.hide();
    EXPECT_TRUE(w->editor().isVisible());
    EXPECT_EQ(w->state().NoteId, Id(3));
    EXPECT_EQ(w->workspace().selectedNode()->noteId, Id(3));
}

// A pass refills the list while the menu is open: the menu still acts on
// the note it was opened for, and that entry stays selected where it now
// stands.
TEST_F(ReminderWindowTest, TheMenuActsOnItsEntryAfterAPassRefilledTheList) {
    Start();
    Remind(1, "12.03.2026", "9", "0", "B");
    Remind(3, "11.03.2026", "9", "0", "D");
    ASSERT_NO_FATAL_FAILURE(Pass());
    // B is due later than D but comes first, as its note stands earlier in the catalogue.
    ASSERT_EQ(Entries(), (QStringList{QString::fromUtf8("B через 2 д."), QString::fromUtf8("D через 1 д.")}));
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, list->visualItemRect(list->item(1)).center());
    ASSERT_TRUE(events->menu().isVisible());

    // New reminders before both: D moves from row 1 to row 3, B takes row 1.
    Remind(0, "13.03.2026", "9", "0", "A");
    Remind(2, "13.03.2026", "9", "0", "C");
    ASSERT_NO_FATAL_FAILURE(Pass());
    ASSERT_EQ(list->count(), 4);
    // The selection follows the note and not the row number: row 1, where the menu was opened, now
    // belongs to B.
    EXPECT_EQ(list->currentRow(), 3);
    EXPECT_TRUE(list->item(3)->isSelected());
    EXPECT_EQ(list->selectedItems().size(), 1);

    QString target;
    dialogs.onDialog = [&](QDialog& d) {
        target = editor->reminderTarget();
        EXPECT_EQ(Control<QLineEdit>("sEdit1")->text(), "D");
        return d.result();
    };
    events->menu().findChild<QAction*>("N32")->trigger();
    dialogs.onDialog = nullptr;
    // Compared outside the handler, so the test also fails if the editor never opened and target
    // stayed empty.
    EXPECT_EQ(target, Id(3));

    // Another pass with the selected entry gone and the others reordered:
    // "К заметке" still goes to D's note; nothing else is selected.
    QFile::remove(dir.file("base/" + Id(3) + "/remind.kvl"));
    ASSERT_NO_FATAL_FAILURE(Pass());
    EXPECT_EQ(list->currentRow(), -1);
    EXPECT_TRUE(list->selectedItems().isEmpty());
    // The menu keeps the id of its note, so it works even when the list no longer has an entry for
    // it.
    events->menu().findChild<QAction*>("R3")->trigger();
    EXPECT_EQ(w->state().NoteId, Id(3));
    events->menu().hide();
}

TEST_F(ReminderWindowTest, ExitWaitsForARunningPassWhichThenChangesNothing) {
    Start();
    // Folders n0000 to n0399, enough files that the pass is still at work when the lines after
    // Tick look at it.
    for (int i = 0; i < 400; ++i)
        dir.write(QString("base/n%1/remind.kvl").arg(i, 4, 10, QChar('0')), "remind\r\n11.03.2026\r\n1\r\n1\r\n0\r\nx\r\n");
    w->workspace().reminders().Tick();
    EXPECT_TRUE(w->workspace().reminders().passRunning());
    EXPECT_FALSE(w->timers().reminderScan.isActive());  // off while a pass runs
    w->Exit();
    // True directly after Exit, with no waiting in the test: Exit itself does not return before
    // the pass has ended.
    EXPECT_FALSE(w->workspace().reminders().passRunning());
    // Lets the event loop deliver whatever the finished pass had queued; the list and the label
    // must still look as before the first pass.
    QTest::qWait(50);
    EXPECT_EQ(Entries(), QStringList{""});
    EXPECT_EQ(w->findChild<QLabel*>("sLabel6")->text(), "...");
    EXPECT_FALSE(w->timers().reminderScan.isActive());
}

TEST_F(ReminderWindowTest, AnExitThatCannotWriteTheNoteLeavesTheRemindersRunning) {
    Remind(2, "11.03.2026", "15", "10", "call");
    Start();
    ASSERT_TRUE(w->workspace().SelectByIndex(0));
    // Gives the note unsaved text, so leaving has something to write and can fail.
    w->editor().insertPlainText("typed");
    // The note's folder is gone and a file stands in its place: the note cannot be written.
    QDir(dir.file("base/" + Id(0))).removeRecursively();
    dir.write("base/" + Id(0), "not a folder");
    w->Exit();
    EXPECT_FALSE(dialogs.shown.filter("error: ").isEmpty()) << dialogs.shown.join("\n").toStdString();
    EXPECT_TRUE(w->isVisible());
    // The refused exit must not leave the scanner stopped, or a window still in use would show no
    // more reminders.
    EXPECT_TRUE(w->timers().reminderScan.isActive());
    // A full pass still works, although the folder of one note is now a plain file; the entry it
    // finds is the one written before Start.
    Pass();
    EXPECT_EQ(list->count(), 1);
}

}  // namespace
}  // namespace korvel
