// The quick access panel on a real X server under a real window manager
// (tests/support/with_openbox.sh starts both): where the window manager puts
// it, its stacking, the focus, dragging with the real pointer, and a slot
// pressed while the main window is hidden.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>
#include <QWindow>

#include "workspace/workspace.h"
#include "app/sample_window.h"
#include "quickpanel/ui/quick_panel.h"

inline void PrintTo(const QPoint& p, std::ostream* os) { *os << '(' << p.x() << ", " << p.y() << ')'; }

namespace korvel {
namespace {

std::string Str(QPoint p) { return std::to_string(p.x()) + ", " + std::to_string(p.y()); }

// Runs an X client tool and returns what it printed.
QString Tool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(5000) || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(' ').toStdString() << ": "
                      << process.readAllStandardError().toStdString();
        return QString();
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

QString Id(const QWidget& w) { return QString::number(w.winId()); }

// Where the X server has the window, as xwininfo reports it.
QPoint ServerPosition(const QWidget& w) {
    const QString info = Tool("xwininfo", {"-id", Id(w)});
    const auto x = QRegularExpression("Absolute upper-left X:\\s+(-?\\d+)").match(info);
    const auto y = QRegularExpression("Absolute upper-left Y:\\s+(-?\\d+)").match(info);
    return QPoint(x.captured(1).toInt(), y.captured(1).toInt());
}

bool Viewable(const QWidget& w) { return Tool("xwininfo", {"-id", Id(w)}).contains("IsViewable"); }

// The client windows the window manager keeps, bottom to top.
QList<quint64> Stacking() {
    QList<quint64> ids;
    const QString out = Tool("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
    for (const auto& m : QRegularExpression("0x[0-9a-f]+").globalMatch(out)) ids << m.captured(0).toULongLong(nullptr, 16);
    return ids;
}

// Counts the mouse presses a widget receives.
class PressCounter : public QObject {
public:
    int presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) ++presses;
        return false;
    }
};

class QuickPanelX11Test : public test::SampleWindow {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run through tests/support/with_openbox.sh";
        SampleWindow::SetUp();
        window = Start();
        QuickPanel& panel = window->quickPanel();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The window manager has framed the main window: one is really there.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->frameGeometry() != window->geometry(); }, 3000));
    }
    QPoint Corner() const {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        return QPoint(screen.right() + 1 - 186, screen.top());
    }
    // Moves the real pointer to a point of the panel.
    void PointAt(QPoint local) {
        const QPoint at = window->quickPanel().mapToGlobal(local);
        Tool("xdotool", {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
    }
    void Click(QPoint local) {
        PointAt(local);
        Tool("xdotool", {"click", "1"});
        QTest::qWait(300);
    }

    std::unique_ptr<MainWindow> window;
};

TEST_F(QuickPanelX11Test, InTheCornerOnTopWithoutTakingTheFocusAndBackInTheCornerAfterADrag) {
    QuickPanel& panel = window->quickPanel();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ServerPosition(panel) == Corner(); }, 2000)) << Str(ServerPosition(panel));
    EXPECT_TRUE(Tool("xprop", {"-id", Id(panel), "_NET_WM_STATE"}).contains("_NET_WM_STATE_ABOVE"));

    // The user works in the main window; the panel stays above it.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->raise();
    QTest::qWait(200);
    const QList<quint64> stacking = Stacking();
    ASSERT_TRUE(stacking.contains(panel.winId()) && stacking.contains(window->winId()));
    EXPECT_GT(stacking.indexOf(panel.winId()), stacking.indexOf(window->winId()));

    // A click on the panel (an empty slot) leaves the focus where it was.
    Click(QPoint(92, 20));
    EXPECT_EQ(QGuiApplication::focusWindow(), window->windowHandle());
    EXPECT_FALSE(panel.isActiveWindow());
    EXPECT_EQ(Tool("xdotool", {"getactivewindow"}).trimmed(), Id(*window));

    // Dragged by the background as by a title bar.
    PressCounter counter;
    panel.installEventFilter(&counter);
    PointAt(QPoint(100, 39));
    Tool("xdotool", {"mousedown", "1"});
    // The move starts where the panel took the press.
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.presses == 1; }, 3000));
    QTest::qWait(100);
    const QPoint start = panel.mapToGlobal(QPoint(100, 39));
    for (int step = 1; step <= 10; ++step) {
        const QPoint to = start + QPoint(-30 * step, 20 * step);
        Tool("xdotool", {"mousemove", "--sync", QString::number(to.x()), QString::number(to.y())});
        QTest::qWait(20);
    }
    Tool("xdotool", {"mouseup", "1"});
    const QPoint moved = Corner() + QPoint(-300, 200);
    EXPECT_TRUE(QTest::qWaitFor([&] { return (ServerPosition(panel) - moved).manhattanLength() <= 4; }, 2000))
        << Str(ServerPosition(panel));
    EXPECT_TRUE(QTest::qWaitFor([&] { return (panel.pos() - moved).manhattanLength() <= 4; }, 1000));

    // The next showing puts it back in the corner.
    panel.hide();
    QTest::qWait(100);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ServerPosition(panel) == Corner(); }, 2000)) << Str(ServerPosition(panel));
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.pos() == Corner(); }, 2000)) << Str(panel.pos());
}

TEST_F(QuickPanelX11Test, StaysOnViewWhileTheMainWindowIsAwayAndASlotBringsItBackWithTheNote) {
    QuickPanel& panel = window->quickPanel();
    ASSERT_TRUE(window->workspace().SelectByIndex(3));
    window->findChild<QMenu*>("PopupMenu1")->findChild<QAction*>("D1")->trigger();
    ASSERT_TRUE(window->workspace().SelectByIndex(1));

    // Minimised through the window manager: the main window goes to the
    // tray, the panel stays.
    Tool("xdotool", {"windowminimize", Id(*window)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 3000));
    QTest::qWait(200);
    EXPECT_TRUE(Viewable(panel));
    EXPECT_FALSE(Viewable(*window));

    Click(QPoint(56, 20));  // slot 1
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible() && Viewable(*window); }, 3000));
    EXPECT_EQ(window->tree().absoluteIndexOf(window->workspace().selectedNode()), 3);
    EXPECT_EQ(window->state().NoteId, test::NoteIdOf(3));
    EXPECT_EQ(window->editor().toPlainText(), "note 3");
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == &window->treeView(); }, 2000));
    EXPECT_TRUE(Viewable(panel));

    // The hide button sends it away again; the panel stays.
    Click(QPoint(20, 27));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 2000));
    EXPECT_TRUE(Viewable(panel));
}

}  // namespace
}  // namespace korvel
