// The quick access panel on the real main window: its window, pinning from
// the tree menu, opening slots, the hover titles, its place and dragging.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>

#include "workspace/workspace.h"
#include "app/sample_window.h"
#include "catalogue/catalogue_model.h"
#include "i18n/resource_strings.h"
#include "quickpanel/ui/quick_panel.h"
#include "support/small_tmpfs.h"

// GoogleTest finds this overload by argument-dependent lookup, so it stands in the global
// namespace where QPoint lives. Without it a failed comparison of positions would print raw bytes.
inline void PrintTo(const QPoint& p, std::ostream* os) { *os << '(' << p.x() << ", " << p.y() << ')'; }

namespace korvel {
namespace {

const QString s = settings::kSection;

// Each test calls Start() itself rather than leaving it to a SetUp, so it can write settings or
// swap the store before the window exists.
class QuickPanelTest : public test::SampleWindow {
protected:
    // Looks the button up by object name on each call, so the result is right even after a test
    // has replaced the window.
    QToolButton& Button(const char* name) {
        auto* button = window->quickPanel().findChild<QToolButton*>(QString::fromLatin1(name));
        if (!button) ADD_FAILURE() << "no button " << name;
        return *button;
    }
    // Triggers the menu action directly, without opening the menu. The tests below show that D1,
    // N38 and N39 pin to slots 1, 2 and 3. A failed ASSERT here leaves only this helper; the
    // calling test goes on.
    void PinSelected(const char* item) {
        QAction* action = window->findChild<QMenu*>("PopupMenu1")->findChild<QAction*>(QString::fromLatin1(item));
        ASSERT_TRUE(action) << item;
        action->trigger();
    }
    // The panel shows a button's caption as its own window title while the pointer is over the
    // button. sendEvent delivers at once, so the title can be read between Enter and Leave, and
    // each call also checks that Leave clears it.
    QString Hover(const char* name) {
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(&Button(name), &enter);
        const QString title = window->quickPanel().windowTitle();
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&Button(name), &leave);
        EXPECT_EQ(window->quickPanel().windowTitle(), QString());
        return title;
    }
    int SelectedIndex() { return window->tree().absoluteIndexOf(window->workspace().selectedNode()); }
    // QRect::right() is the last column inside the screen, hence the + 1. On a screen 1920 wide
    // starting at 0, that is 1919 + 1 - 186 = 1734, which sets the panel's right edge flush with
    // the screen's.
    QPoint Corner() {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        return QPoint(screen.right() + 1 - 186, screen.top());
    }

    std::unique_ptr<MainWindow> window;
};

TEST_F(QuickPanelTest, AFramelessTranslucentTopMostWindowOfItsOwnInTheTopRightCorner) {
    window = Start();
    QuickPanel& panel = window->quickPanel();
    ASSERT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.parentWidget(), nullptr);
    EXPECT_TRUE(panel.isWindow());
    EXPECT_TRUE(panel.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(panel.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(panel.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    // 200/255 is about 0.784. The tolerance is slightly more than one step of 1/255, so an opacity
    // rounded to a byte still passes.
    EXPECT_NEAR(panel.windowOpacity(), 200.0 / 255.0, 0.005);
    EXPECT_EQ(panel.size(), QSize(186, 42));
    EXPECT_EQ(panel.pos(), Corner());
    EXPECT_EQ(panel.objectName(), "Form11");

    const struct {
        const char* name;
        QRect place;
    } buttons[] = {
        {"sSpeedButton24", QRect(4, 2, 33, 16)},  {"sSpeedButton5", QRect(4, 19, 33, 16)},  {"sSpeedButton1", QRect(40, 5, 33, 30)},
        {"sSpeedButton2", QRect(76, 5, 33, 30)},  {"sSpeedButton3", QRect(112, 5, 33, 30)}, {"sSpeedButton4", QRect(147, 5, 33, 30)},
    };
    // Icons are compared as rendered images, both drawn at 22 by 22, because QIcon has no equality
    // of its own.
    const QImage slotPicture = CatalogueIcons()[23].pixmap(22, 22).toImage();
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(Button(b.name).geometry(), b.place);
        EXPECT_FALSE(Button(b.name).icon().isNull());
        // Only the four slot buttons are 30 high; the show and hide buttons are 16 high and carry
        // other pictures.
        if (b.place.height() == 30) EXPECT_EQ(Button(b.name).icon().pixmap(22, 22).toImage(), slotPicture);
    }
}

TEST_F(QuickPanelTest, StartUpShowsThePanelByTheSettingAndExitClosesIt) {
    store->WriteBool(s, "FastPA", false);
    window = Start();
    EXPECT_FALSE(window->quickPanel().isVisible());
    // The first window must be gone before a second one starts on the same store.
    window.reset();

    store->WriteBool(s, "FastPA", true);
    window = Start();
    EXPECT_TRUE(window->quickPanel().isVisible());
    // Runs on the first turn of the event loop, since Exit() has to end a loop that is already
    // running.
    QTimer::singleShot(0, window.get(), [&] { window->Exit(); });
    // A guard against hanging: if Exit() does not end the loop, it ends after five seconds with 99
    // and the comparison with 0 fails.
    QTimer::singleShot(5000, window.get(), [] { QCoreApplication::exit(99); });  // gone with the window
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(window->quickPanel().isVisible());
}

TEST_F(QuickPanelTest, PinningTakesTheSelectedNodeButNeverTheFirst) {
    window = Start();
    ASSERT_EQ(window->workspace().selectedNode(), nullptr);
    PinSelected("D1");  // nothing selected
    ASSERT_TRUE(window->workspace().SelectByIndex(0));
    PinSelected("D1");
    PinSelected("N40");
    // The fallback of -1 differs from the expected 0, so a missing key cannot pass for an empty
    // slot.
    EXPECT_EQ(store->ReadInteger(s, "FastK1", -1), 0);
    EXPECT_EQ(store->ReadString(s, "FastKey1", ""), QString::fromUtf8("Быстрый доступ1"));
    EXPECT_EQ(store->ReadInteger(s, "FastK4", -1), 0);

    // Node 3 goes to slots 1 and 3, then node 4 to slots 2 and 1. That leaves 4, 4 and 3 in FastK1
    // to FastK3, and shows that one node may fill two slots.
    ASSERT_TRUE(window->workspace().SelectByIndex(3));
    PinSelected("D1");
    PinSelected("N39");
    ASSERT_TRUE(window->workspace().SelectByIndex(4));
    PinSelected("N38");
    PinSelected("D1");  // a new pin replaces the old one
    EXPECT_EQ(store->ReadInteger(s, "FastK1", 0), 4);
    EXPECT_EQ(store->ReadString(s, "FastKey1", ""), "Korvel");
    EXPECT_EQ(store->ReadInteger(s, "FastK2", 0), 4);
    EXPECT_EQ(store->ReadInteger(s, "FastK3", 0), 3);
    EXPECT_EQ(store->ReadString(s, "FastKey3", ""), QString::fromUtf8("Проекты"));
    EXPECT_EQ(Hover("sSpeedButton3"), QString::fromUtf8("Проекты"));
    EXPECT_EQ(Hover("sSpeedButton4"), QString::fromUtf8("Быстрый доступ4"));
    EXPECT_EQ(Hover("sSpeedButton24"), QString::fromUtf8("Показать программу"));
    EXPECT_EQ(Hover("sSpeedButton5"), QString::fromUtf8("Скрыть программу"));
    // The refused pins above were silent too: no dialog came up at any point in the test.
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();
}

TEST_F(QuickPanelTest, WithTheEnglishPackTheCaptionsAreEnglishAndTheStoredOnesStayAsWritten) {
    window = Start();
    ASSERT_TRUE(window->workspace().SelectByIndex(3));
    // Pinned before the pack opens, so slot 3 has a caption of the user's while slot 4 keeps its
    // default.
    PinSelected("N39");
    ASSERT_EQ(OpenLanguagePack(QStringLiteral(KORVEL_LNG), 1033), 1);
    // The open pack is global state that would carry over into later tests. The destructor closes
    // it however the test is left.
    struct Close {
        ~Close() { CloseLanguagePack(); }
    } close;
    EXPECT_EQ(Hover("sSpeedButton24"), QStringLiteral("Show the program"));
    EXPECT_EQ(Hover("sSpeedButton5"), QStringLiteral("Hide the program"));
    EXPECT_EQ(Hover("sSpeedButton4"), QStringLiteral("Quick access 4"));
    // A caption the user has is never translated; the settings keep the
    // default in the words the program always wrote.
    EXPECT_EQ(Hover("sSpeedButton3"), QString::fromUtf8("Проекты"));
    EXPECT_EQ(store->ReadString(s, "FastKey4", ""), QString::fromUtf8("Быстрый доступ4"));
}

TEST_F(QuickPanelTest, APinOnAFullDiskSaysSoOnceAndTheSlotStillWorksThisRun) {
    test::SmallTmpfs disk(64);
    if (!disk.mounted()) GTEST_SKIP() << disk.skipReason().toStdString();
    // The store is replaced before Start(), and the defaults are written while the disk still has
    // room, so that only the later pin meets the full disk.
    store = std::make_unique<SettingsStore>(disk.file("settings.json"));
    settings::WriteFirstRunDefaults(*store, "/opt/korvel/korvel", autostartDir());
    window = Start();
    // Yields an empty array when the file cannot be opened, which the next assertion catches;
    // otherwise the last comparison would prove nothing.
    const QByteArray old = [&] {
        QFile f(disk.file("settings.json"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_FALSE(old.isEmpty());
    disk.Fill();
    ASSERT_TRUE(window->workspace().SelectByIndex(3));
    PinSelected("N38");
    // A pin sets both a caption and an index, yet the user gets a single message.
    EXPECT_EQ(dialogs.shown.filter("error").size(), 1) << dialogs.shown.join('\n').toStdString();
    EXPECT_EQ(store->ReadString(s, "FastKey2", ""), QString::fromUtf8("Проекты"));
    EXPECT_EQ(store->ReadInteger(s, "FastK2", 0), 3);
    // Moves the selection off node 3, so the click has to bring it back using the values held in
    // memory.
    ASSERT_TRUE(window->workspace().SelectByIndex(1));
    Button("sSpeedButton2").click();
    EXPECT_EQ(SelectedIndex(), 3);
    QFile f(disk.file("settings.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The failed save must leave the earlier file byte for byte as it was, not cut short.
    EXPECT_EQ(f.readAll(), old);
}

TEST_F(QuickPanelTest, AnEmptySlotOrOnePastTheEndOfTheTreeDoesNothing) {
    window = Start();
    // With the window hidden and nothing selected, a slot that reacted would show at once in
    // either check.
    window->hide();
    store->WriteInteger(s, "FastK3", 5);  // one past the last node
    store->WriteInteger(s, "FastK4", 100000);
    for (const char* slot : {"sSpeedButton1", "sSpeedButton3", "sSpeedButton4"}) {
        Button(slot).click();
        EXPECT_FALSE(window->isVisible()) << slot;
        EXPECT_EQ(window->workspace().selectedNode(), nullptr) << slot;
    }
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();
}

TEST_F(QuickPanelTest, ASlotShowsTheHiddenWindowAndOpensTheNote) {
    window = Start();
    ASSERT_TRUE(window->workspace().SelectByIndex(3));
    PinSelected("N38");
    // Selects another node first; otherwise the slot would find its own node already selected and
    // the check of the index would prove nothing.
    ASSERT_TRUE(window->workspace().SelectByIndex(1));
    window->hide();
    Button("sSpeedButton2").click();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(SelectedIndex(), 3);
    EXPECT_EQ(window->state().NoteId, test::NoteIdOf(3));
    EXPECT_TRUE(window->editor().isVisible());
    EXPECT_EQ(window->editor().toPlainText(), "note 3");
    // QWidget::focusWidget() gives the focus child of this window even when the window is not
    // active, so the check does not depend on a window manager.
    EXPECT_EQ(window->focusWidget(), &window->treeView());
}

// A pin stores an index into the whole tree, so what the slot opens changes when nodes are added
// or sorted above it.
TEST_F(QuickPanelTest, ASlotLeadsToThePositionNotToTheNode) {
    window = Start();
    ASSERT_TRUE(window->workspace().SelectByIndex(3));  // "Проекты"
    PinSelected("D1");
    window->Home();
    // A new node that sorts before it pushes "Проекты" down one place.
    CatalogueNode* work = window->tree().nodeAt(1);
    window->model().appendNode(*work, QString::fromUtf8("Архив"), 0, test::NoteIdOf(9));
    window->model().sortChildren(*work);
    // The children of node 1 are now "Архив" at 2, "Встречи" at 3 and "Проекты" at 4. The
    // selection followed its node to 4, while the slot still holds 3.
    ASSERT_EQ(window->tree().absoluteIndexOf(window->workspace().selectedNode()), 4);

    Button("sSpeedButton1").click();
    EXPECT_EQ(SelectedIndex(), 3);
    EXPECT_EQ(window->workspace().selectedNode()->caption, QString::fromUtf8("Встречи"));
    EXPECT_EQ(window->state().NoteId, test::NoteIdOf(2));
    // The caption stays that of the node pinned.
    EXPECT_EQ(Hover("sSpeedButton1"), QString::fromUtf8("Проекты"));
}

// Home() keeps the tree's selection, so node 2 is still the selected one when its slot is pressed.
// With no change of selection, the note is not opened over the home panel.
TEST_F(QuickPanelTest, TheNodeAlreadySelectedLeavesTheHomePanelOnView) {
    window = Start();
    ASSERT_TRUE(window->workspace().SelectByIndex(2));
    PinSelected("D1");
    window->Home();
    ASSERT_TRUE(window->homeShown());
    Button("sSpeedButton1").click();
    EXPECT_TRUE(window->homeShown());
    EXPECT_EQ(SelectedIndex(), 2);
}

TEST_F(QuickPanelTest, TheShowAndHideButtonsShowAndHideTheMainWindow) {
    window = Start();
    Button("sSpeedButton5").click();
    EXPECT_FALSE(window->isVisible());
    // The panel has no parent widget, so hiding the main window does not take it along.
    EXPECT_TRUE(window->quickPanel().isVisible());
    Button("sSpeedButton24").click();
    EXPECT_TRUE(window->isVisible());
}

TEST_F(QuickPanelTest, DraggingByTheBackgroundMovesItAndEveryShowingPutsItBackInTheCorner) {
    window = Start();
    QuickPanel& panel = window->quickPanel();
    ASSERT_EQ(panel.pos(), Corner());
    // The slot buttons end at y 35 and the panel is 42 high, so y 39 hits the panel itself. A
    // child there would take the press instead.
    const QPoint background(100, 39);  // below the slot buttons
    ASSERT_EQ(panel.childAt(background), nullptr);
    QTest::mousePress(&panel, Qt::LeftButton, {}, background);
    // The local position is the same as at the press and only the global one is shifted by (-300,
    // 200), so the panel must work out its move from global coordinates.
    QMouseEvent move(QEvent::MouseMove, QPointF(background), QPointF(panel.mapToGlobal(background) + QPoint(-300, 200)), Qt::NoButton,
                     Qt::LeftButton, {});
    QCoreApplication::sendEvent(&panel, &move);
    QTest::mouseRelease(&panel, Qt::LeftButton, {}, background);
    EXPECT_EQ(panel.pos(), Corner() + QPoint(-300, 200));

    // The dragged place is not remembered: showing the panel sets its position anew.
    panel.hide();
    panel.show();
    EXPECT_EQ(panel.pos(), Corner());
}

}  // namespace
}  // namespace korvel
