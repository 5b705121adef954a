// The catalogue tree and the note with the real pointer and keyboard on a
// real X server under a real window manager (tests/support/with_openbox.sh
// starts both): where the keyboard goes after a click on a node, and what a
// key pressed there does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QStyleHints>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>

#include "workspace/workspace.h"
#include "app/sample_window.h"
#include "catalogue/catalogue_model.h"

namespace korvel {
namespace {

QString U8(const char* text) { return QString::fromUtf8(text); }

void Tool(const QStringList& arguments) {
    QProcess process;
    process.start("xdotool", arguments);
    if (!process.waitForFinished(5000) || process.exitCode() != 0)
        ADD_FAILURE() << "xdotool " << arguments.join(' ').toStdString() << ": " << process.readAllStandardError().toStdString();
}

class MainWindowX11Test : public test::SampleWindow {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run through tests/support/with_openbox.sh";
        SampleWindow::SetUp();
        window = Start();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->frameGeometry() != window->geometry(); }, 3000));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // A real click on the node at an absolute index, then the time a second
    // click needs to count as a click of its own.
    void ClickNode(int index) {
        QTreeView& tree = window->treeView();
        const QModelIndex at = window->model().indexFor(window->tree().nodeAt(index));
        const QPoint global = tree.viewport()->mapToGlobal(tree.visualRect(at).center());
        // --sync waits for a move, and there is none when the pointer is there.
        if (QCursor::pos() != global) Tool({"mousemove", "--sync", QString::number(global.x()), QString::number(global.y())});
        Tool({"click", "1"});
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 150);
    }
    QPoint NodeCentre(int index) const {
        QTreeView& tree = window->treeView();
        const QModelIndex at = window->model().indexFor(window->tree().nodeAt(index));
        return tree.viewport()->mapToGlobal(tree.visualRect(at).center());
    }
    // A real drag with the left button held, in small steps as a hand moves.
    // One xdotool run does it all: the drag runs an event loop of its own
    // until the button is released, so the test cannot wait between steps.
    void Drag(const QPoint& from, const QPoint& to) {
        QStringList steps{"mousemove", "--sync", QString::number(from.x()), QString::number(from.y()), "mousedown", "1", "sleep", "0.1"};
        for (int step = 1; step <= 10; ++step) {
            const QPoint p = from + (to - from) * step / 10;
            steps << "mousemove" << QString::number(p.x()) << QString::number(p.y()) << "sleep" << "0.05";
        }
        steps << "sleep" << "0.2" << "mouseup" << "1";
        QProcess xdotool;
        xdotool.start("xdotool", steps);
        ASSERT_TRUE(xdotool.waitForStarted(3000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return xdotool.state() == QProcess::NotRunning; }, 10000));
        ASSERT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().toStdString();
        QTest::qWait(400);
    }
    void Keys(const QStringList& keys) {
        Tool(QStringList{"key", "--delay", "30"} + keys);
        QTest::qWait(300);
    }
    QByteArray NoteFile(int i) const { return dir.read("base/" + test::NoteIdOf(i) + "/start.kvl"); }

    std::unique_ptr<MainWindow> window;
};

// After a click on a node the keyboard stays in the tree: letters never land
// in the note, and Delete asks about the node.
TEST_F(MainWindowX11Test, AClickOnANodeLeavesTheKeyboardInTheTree) {
    ClickNode(1);
    ASSERT_EQ(window->state().NoteId, test::NoteIdOf(1));
    ASSERT_TRUE(window->editor().isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == &window->treeView(); }, 2000));

    Keys({"x", "y", "z"});
    dialogs.answers = {false};
    Keys({"Delete"});
    EXPECT_EQ(window->editor().toPlainText(), "note 1");
    EXPECT_NE(window->state().EditorMode, "EDIT");
    EXPECT_EQ(dialogs.shown.filter("confirm").size(), 1) << dialogs.shown.join('\n').toStdString();
    EXPECT_EQ(window->tree().count(), 5);
    QMetaObject::invokeMethod(&window->timers().autosave, "timeout", Qt::DirectConnection);
    EXPECT_EQ(NoteFile(1), "note 1");

    // Enter takes the keyboard to the note.
    ClickNode(2);
    Keys({"Return", "q"});
    EXPECT_EQ(QApplication::focusWidget(), &window->editor());
    EXPECT_TRUE(window->editor().toPlainText().contains("q")) << window->editor().toPlainText().toStdString();
    EXPECT_EQ(window->state().EditorMode, "EDIT");
}

// A click on the selected node edits its caption; Delete empties the field,
// and leaving it keeps the old caption: no node is ever left nameless.
TEST_F(MainWindowX11Test, AnEmptiedCaptionIsNeverCommitted) {
    ClickNode(1);
    ClickNode(1);
    QLineEdit* field = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (field = window->treeView().viewport()->findChild<QLineEdit*>()) && field->isVisible(); }, 3000));
    Keys({"Delete"});
    EXPECT_TRUE(field->text().isEmpty());
    ClickNode(3);  // leaving the field commits it
    EXPECT_EQ(window->tree().nodeAt(1)->caption, QString::fromUtf8("Работа"));
    window->workspace().SaveCatalogueNow();
    EXPECT_FALSE(dir.read("test.tre").contains("\r\n\r\n"));
    EXPECT_TRUE(CodePage::ansi().decode(dir.read("test.tre")).contains(QString::fromUtf8("Работа\r\n")));
}

// A node dragged onto another becomes its last child, and one dropped below
// the last row goes to the top level; the catalogue is written as after
// "Переместить сюда". A node never goes into its own subtree.
TEST_F(MainWindowX11Test, DraggingANodeMovesItAsTheMoveCommandsDo) {
    auto captions = [&] {
        QStringList out;
        window->tree().forEach([&](const CatalogueNode& n) { out << QString(n.depth(), '-') + n.caption; });
        return out;
    };
    window->treeView().expandAll();
    QTest::qWait(200);
    Drag(NodeCentre(4), NodeCentre(0));  // Korvel onto Дом
    EXPECT_EQ(captions(), (QStringList{U8("Дом"), "-Korvel", U8("Работа"), U8("-Встречи"), U8("-Проекты")}));
    EXPECT_TRUE(window->timers().saveTree.isActive());

    // Работа onto its own child Встречи: nothing moves.
    window->treeView().expandAll();
    QTest::qWait(200);
    Drag(NodeCentre(2), NodeCentre(3));
    EXPECT_EQ(captions(), (QStringList{U8("Дом"), "-Korvel", U8("Работа"), U8("-Встречи"), U8("-Проекты")}));

    // Below the last row: the top level.
    QTreeView& tree = window->treeView();
    const QPoint below = tree.viewport()->mapToGlobal(QPoint(40, tree.viewport()->height() - 10));
    Drag(NodeCentre(1), below);
    EXPECT_EQ(captions(), (QStringList{U8("Дом"), U8("Работа"), U8("-Встречи"), U8("-Проекты"), "Korvel"}));
    window->workspace().SaveCatalogueNow();
    EXPECT_TRUE(CodePage::ansi().decode(dir.read("test.tre")).endsWith(QString::fromUtf8("\tПроекты\r\nKorvel\r\n")));
}

}  // namespace
}  // namespace korvel
