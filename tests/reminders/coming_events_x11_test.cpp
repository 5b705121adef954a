// The list of coming events with the real pointer on a real X server under
// a real window manager (tests/support/with_openbox.sh starts both): a click
// opens the entry's note and no menu follows, a left press held still opens
// the context menu and a right click does too; an item of that menu picked
// with the pointer acts on the entry.
#include <gtest/gtest.h>

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QTextEdit>

#include "app/sample_window.h"
#include "platform/clock.h"
#include "reminders/reminder_service.h"
#include "reminders/ui/coming_events.h"
#include "reminders/ui/reminder_editor.h"
#include "workspace/workspace.h"

namespace korvel {
namespace {

void Tool(const QStringList& arguments) {
    QProcess process;
    process.start("xdotool", arguments);
    if (!process.waitForFinished(5000) || process.exitCode() != 0)
        ADD_FAILURE() << "xdotool " << arguments.join(' ').toStdString() << ": " << process.readAllStandardError().toStdString();
}

class FixedClock : public Clock {
public:
    QDateTime Now() const override { return QDateTime(QDate(2026, 3, 10), QTime(14, 50)); }
};

class ComingEventsX11Test : public test::SampleWindow {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run through tests/support/with_openbox.sh";
        SetProgramClock(&clock);
        SampleWindow::SetUp();
        dir.write("base/" + test::NoteIdOf(1) + "/remind.kvl", "remind\r\n12.03.2026\r\n9\r\n0\r\n0\r\nCall\r\n");
        dir.write("base/" + test::NoteIdOf(3) + "/remind.kvl", "remind\r\n11.03.2026\r\n9\r\n0\r\n0\r\nMeeting\r\n");
        window = Start();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->frameGeometry() != window->geometry(); }, 3000));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        events = window->features().events;
        ASSERT_TRUE(events);
        list = window->findChild<QListWidget*>("sListBox1");
        ASSERT_TRUE(list);
        window->Home();
        QSignalSpy applied(events, &ComingEvents::passApplied);
        window->workspace().reminders().Tick();
        ASSERT_TRUE(applied.wait(10000));
        ASSERT_EQ(list->count(), 2);
        ASSERT_TRUE(list->isVisible());
        QTest::qWait(100);
    }
    void TearDown() override { SetProgramClock(nullptr); }

    void PointAt(QPoint global) {
        // --sync waits for a move, and there is none when the pointer is there.
        if (QCursor::pos() != global) Tool({"mousemove", "--sync", QString::number(global.x()), QString::number(global.y())});
    }
    void PointAtEntry(int row) { PointAt(list->viewport()->mapToGlobal(list->visualItemRect(list->item(row)).center())); }
    // Long enough for a click to have turned into a menu if it were to.
    void WaitPastTheHold() { QTest::qWait(QGuiApplication::styleHints()->mousePressAndHoldInterval() + 400); }
    void Escape() {
        Tool({"key", "Escape"});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !events->menu().isVisible(); }, 2000));
    }

    FixedClock clock;
    std::unique_ptr<MainWindow> window;
    ComingEvents* events = nullptr;
    QListWidget* list = nullptr;
};

TEST_F(ComingEventsX11Test, AClickOpensTheNoteAndNoMenuFollows) {
    PointAtEntry(1);
    // A click as a hand makes it: the button is down for a moment.
    Tool({"mousedown", "1"});
    QTest::qWait(120);
    Tool({"mouseup", "1"});
    WaitPastTheHold();
    EXPECT_FALSE(events->menu().isVisible());
    EXPECT_TRUE(window->editor().isVisible());
    EXPECT_EQ(window->state().NoteId, test::NoteIdOf(3));
    EXPECT_EQ(window->editor().toPlainText(), "note 3");
}

TEST_F(ComingEventsX11Test, APressHeldStillOpensTheMenuWhoseItemActsOnTheEntry) {
    QMenu& menu = events->menu();
    PointAtEntry(0);
    Tool({"mousedown", "1"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }, 5000));
    Tool({"mouseup", "1"});
    QTest::qWait(300);
    // The release leaves the menu open and is no click.
    EXPECT_TRUE(menu.isVisible());
    EXPECT_FALSE(window->editor().isVisible());
    EXPECT_EQ(events->menuNoteId(), test::NoteIdOf(1));

    // "Отсрочить" picked with the pointer: the editor for the entry's note.
    QString target, title;
    dialogs.onDialog = [&](QDialog&) {
        target = events->editor().reminderTarget();
        title = events->editor().findChild<QLineEdit*>("sEdit1")->text();
        return int(QDialog::Rejected);
    };
    QAction* postpone = menu.findChild<QAction*>("N32");
    ASSERT_TRUE(postpone);
    PointAt(menu.mapToGlobal(menu.actionGeometry(postpone).center()));
    Tool({"click", "1"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !target.isEmpty(); }, 3000));
    EXPECT_EQ(target, test::NoteIdOf(1));
    EXPECT_EQ(title, "Call");
    EXPECT_FALSE(menu.isVisible());
    EXPECT_FALSE(window->editor().isVisible());

    // A press that moves off before the delay opens nothing.
    PointAtEntry(0);
    Tool({"mousedown", "1"});
    QTest::qWait(100);
    const QPoint away = list->viewport()->mapToGlobal(list->visualItemRect(list->item(0)).center() + QPoint(40, 0));
    Tool({"mousemove", "--sync", QString::number(away.x()), QString::number(away.y())});
    WaitPastTheHold();
    EXPECT_FALSE(menu.isVisible());
    Tool({"mouseup", "1"});
}

TEST_F(ComingEventsX11Test, ARightClickOpensTheMenuOnTheEntryUnderThePointer) {
    QMenu& menu = events->menu();
    PointAtEntry(1);
    Tool({"click", "3"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }, 2000));
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_EQ(events->menuNoteId(), test::NoteIdOf(3));
    EXPECT_FALSE(window->editor().isVisible());
    ASSERT_NO_FATAL_FAILURE(Escape());
    EXPECT_FALSE(window->editor().isVisible());

    // "К заметке" picked with the pointer opens the note.
    Tool({"click", "3"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }, 2000));
    QAction* toNote = menu.findChild<QAction*>("R3");
    PointAt(menu.mapToGlobal(menu.actionGeometry(toNote).center()));
    Tool({"click", "1"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->editor().isVisible(); }, 3000));
    EXPECT_EQ(window->state().NoteId, test::NoteIdOf(3));
}

}  // namespace
}  // namespace korvel
