#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QEventLoop>
#include <QTextEdit>
#include <QTextCursor>
#include <functional>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QSet>
#include <QStatusBar>
#include <QTimer>
#include <QTreeView>

#include "app/main_window.h"
#include "workspace/note_session.h"
#include "workspace/workspace.h"
#include "app/recording_dialogs.h"
#include "catalogue/catalogue_model.h"
#include "catalogue/catalogue_store.h"
#include "notes/note_recovery.h"
#include "platform/app_dir.h"
#include "platform/code_page.h"
#include "platform/audio_output.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"
#include "support/small_tmpfs.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

QByteArray Ansi(const char* utf8) { return CodePage::ansi().encode(QString::fromUtf8(utf8)); }

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("test.tre", Ansi("Работа\r\n\tПроекты\r\n\t\tKorvel\r\n\tВстречи\r\nДом\r\n"));
        dir.write("test.ids",
                  "00000000000000000000000000000000\r\n00000000000000000000000000000001\r\n"
                  "00000000000000000000000000000002\r\n00000000000000000000000000000003\r\n"
                  "00000000000000000000000000000004\r\n");
        dir.write("test.ims", "1\r\n2\r\n3\r\n4\r\n44\r\n");
        for (int i = 0; i < 5; ++i) {
            const QString id = QStringLiteral("0000000000000000000000000000000%1").arg(i);
            dir.write("base/" + id + "/start.kvl", "");
            dir.write("base/" + id + "/setup.kvl", "unlock\r\n" + id.toLatin1() + "\r\n8\r\n0\r\n0\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n");
        }
        store = std::make_unique<SettingsStore>(dir.file("settings.json"));
        settings::WriteFirstRunDefaults(*store, "/opt/korvel/korvel", dir.file("autostart"));
        QDir(RecoveryFolder()).removeRecursively();  // shared by the tests of this program
    }
    std::unique_ptr<MainWindow> Start(AudioOutput* audio = nullptr, bool tray = true) {
        AppServices services;
        services.settings = store.get();
        services.audio = audio;
        services.trayAvailable = [tray] { return tray; };
        auto window = std::make_unique<MainWindow>(services);
        window->show();
        return window;
    }
    QStringList Captions(MainWindow& w) {
        QStringList out;
        w.tree().forEach([&](const CatalogueNode& n) { out << QString(n.depth(), '-') + n.caption; });
        return out;
    }
    // Edits node 3's note, whose file then cannot be replaced: a folder
    // stands in its place.
    void EditWithTheNoteFileBlocked(MainWindow& w, const QString& id, const QString& text) {
        ASSERT_TRUE(w.workspace().SelectByIndex(3));
        w.editor().setPlainText(text);
        QFile::remove(dir.file("base/" + id + "/start.kvl"));
        QDir().mkpath(dir.file("base/" + id + "/start.kvl"));
    }
    static QStringList MenuTexts(const QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions()) out << (a->isSeparator() ? "-" : a->text());
        return out;
    }

    test::TempProgramDir dir;
    test::RecordingDialogs dialogs;
    std::unique_ptr<SettingsStore> store;
};

TEST_F(MainWindowTest, FirstShowingLoadsTheCatalogueAndShowsTheHomePanel) {
    auto w = Start();
    EXPECT_EQ(w->windowTitle(), "Korvel v1.17 beta");
    EXPECT_EQ(Captions(*w), (QStringList{QString::fromUtf8("Работа"), QString::fromUtf8("-Проекты"), "--Korvel",
                                         QString::fromUtf8("-Встречи"), QString::fromUtf8("Дом")}));
    EXPECT_EQ(w->tree().nodeAt(4)->icon, 44);
    EXPECT_EQ(w->tree().nodeAt(2)->noteId, "00000000000000000000000000000002");
    EXPECT_FALSE(w->state().FirstShow);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();

    auto* home = w->findChild<QWidget*>("sPanel3");
    ASSERT_TRUE(home);
    EXPECT_TRUE(home->isVisible());
    EXPECT_FALSE(w->findChild<QWidget*>("sRichEdit1")->isVisible());
    QStringList labels;
    for (QLabel* l : home->findChildren<QLabel*>()) labels << l->text();
    for (const char* text : {"Заметок:", "С напоминаниями:", "Ближайшие события: ", "Выберите или создайте заметку", "..."})
        EXPECT_TRUE(labels.contains(QString::fromUtf8(text))) << text;

    QStringList menus;
    for (QAction* a : w->menuBar()->actions()) menus << a->text();
    EXPECT_EQ(menus, (QStringList{QString::fromUtf8("Настройки"), QString::fromUtf8("Категории"), QString::fromUtf8("Заметка"),
                                  QString::fromUtf8("Инструменты"), QString::fromUtf8("Информация"), "Language",
                                  QString::fromUtf8("Доступна новая версия Korvel !")}));
    EXPECT_FALSE(w->findChild<QAction*>("Y2")->isVisible());
    EXPECT_EQ(MenuTexts(w->menuBar()->actions()[0]->menu()),
              (QStringList{QString::fromUtf8("Глобальные"), "-", QString::fromUtf8("Выход")}));
    auto* treeMenu = w->findChild<QMenu*>("PopupMenu1");
    ASSERT_TRUE(treeMenu);
    // Seventeen entries with the separators, the move to the top level and the trash.
    EXPECT_EQ(MenuTexts(treeMenu).size(), 19);
    EXPECT_TRUE(MenuTexts(treeMenu).contains(QString::fromUtf8("Корзина")));
    EXPECT_TRUE(MenuTexts(treeMenu).contains(QString::fromUtf8("Переместить на верхний уровень")));
    EXPECT_EQ(MenuTexts(treeMenu).last(), QString::fromUtf8("В быстрое меню-4"));
    EXPECT_EQ(MenuTexts(w->findChild<QMenu*>("PopupMenu3")),
              (QStringList{QString::fromUtf8("Показать программу"), "-", QString::fromUtf8("Выход")}));

    // The timers of the shell, switched as the first showing leaves them.
    const std::tuple<const char*, int, bool> timers[] = {
        {"SaveTimer1", 10000, false}, {"Timer1", 1000, false},     {"UpdTimer2", 35000, true}, {"locktimer", 350000, false},
        {"remindthreat", 50000, true}, {"savetree", 10000, false}, {"updatefile", 20000, true},
    };
    for (auto [name, interval, active] : timers) {
        // By object name: language packs and the window's table know them so.
        const QTimer* t = w->workspace().findChild<QTimer*>(name, Qt::FindDirectChildrenOnly);
        ASSERT_TRUE(t) << name;
        EXPECT_EQ(t->interval(), interval) << name;
        EXPECT_EQ(t->isActive(), active) << name;
    }
}

// At the default size every tool bar control gets the room its text needs:
// the whole placeholder of the tree search, the whole autosave indicator.
TEST_F(MainWindowTest, TheToolBarAndTheAutosaveIndicatorFitTheDefaultSize) {
    auto w = Start();
    w->SetStatusPath(QString(300, 'x'));  // a long path must not push the indicator out
    w->autosavePanel().show();
    QCoreApplication::processEvents();
    ASSERT_EQ(w->width(), w->minimumWidth());

    auto* search = w->findChild<QLineEdit*>("sEdit1");
    ASSERT_TRUE(search);
    QStyleOptionFrame option;
    option.initFrom(search);
    option.rect = search->contentsRect();
    option.lineWidth = search->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, search);
    option.state |= QStyle::State_Sunken;
    // As the edit paints its placeholder: the contents less the text margins and 2 pixels a side.
    const QRect text = search->style()->subElementRect(QStyle::SE_LineEditContents, &option, search).marginsRemoved(search->textMargins());
    EXPECT_GE(text.width() - 4, search->fontMetrics().horizontalAdvance(search->placeholderText()))
        << "the field is " << search->width() << " pixels wide";

    auto* bar = w->findChild<QWidget*>("sPanel2");
    for (QWidget* child : bar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isHidden()) continue;
        SCOPED_TRACE(child->objectName().toStdString());
        EXPECT_TRUE(bar->rect().contains(child->geometry())) << child->x() << "+" << child->width();
        // A label is cut below its size hint; the rest below their minimum.
        EXPECT_GE(child->width(), qobject_cast<QLabel*>(child) ? child->sizeHint().width() : child->minimumSizeHint().width());
    }

    QLabel& autosave = w->autosavePanel();
    EXPECT_GE(autosave.width(), autosave.sizeHint().width());
    EXPECT_LE(autosave.mapTo(w.get(), QPoint(autosave.width(), 0)).x(), w->width());
}

TEST_F(MainWindowTest, ChangeWatchFollowsTheSetting) {
    store->WriteBool(settings::kSection, "ChangeUP", false);
    auto w = Start();
    EXPECT_FALSE(w->timers().changeWatch.isActive());
}

TEST_F(MainWindowTest, CloseHidesAndStoresThePlacementExitWritesTheCatalogue) {
    auto w = Start();
    w->setGeometry(40, 50, 900, 700);
    EXPECT_TRUE(w->close() == false || !w->isVisible());
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(store->ReadBool(settings::kWindowState, "Saved", false));
    EXPECT_EQ(store->ReadInteger(settings::kWindowState, "Left", 0), 40);
    EXPECT_EQ(store->ReadInteger(settings::kWindowState, "Right", 0), 940);
    // Hiding wrote nothing of the catalogue.
    EXPECT_EQ(dir.read("test.ims"), QByteArray("1\r\n2\r\n3\r\n4\r\n44\r\n"));

    w->ShowProgram();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->geometry().left(), 40);

    w->tree().nodeAt(1)->icon = 9;
    ASSERT_TRUE(w->workspace().SelectByIndex(3));
    // "Выход" ends the running program: its event loop returns.
    QTimer::singleShot(0, w.get(), [&] { w->Exit(); });
    QTimer::singleShot(5000, w.get(), [] { QCoreApplication::exit(99); });  // gone with the window
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(dir.read("test.ims"), QByteArray("1\r\n9\r\n3\r\n4\r\n44\r\n"));
    EXPECT_EQ(store->ReadInteger(settings::kSection, "Aindex", 0), 3);
    EXPECT_FALSE(w->timers().reminderScan.isActive());
}

TEST_F(MainWindowTest, ExitWithFirstNodeSelectedKeepsAindex) {
    store->WriteInteger(settings::kSection, "Aindex", 2);
    auto w = Start();
    ASSERT_TRUE(w->workspace().SelectByIndex(0));
    w->Exit();
    EXPECT_EQ(store->ReadInteger(settings::kSection, "Aindex", 0), 2);
}

TEST_F(MainWindowTest, ExitWithAnEmptyTreeWritesNoFile) {
    dir.write("test.tre", "");
    dir.write("test.ids", "");
    dir.write("test.ims", "");
    QFile::remove(dir.file("test.ids"));
    auto w = Start();  // the missing test.ids is reported; the tree is empty
    QFile::remove(dir.file("test.tre"));
    QFile::remove(dir.file("test.ims"));
    w->Exit();
    for (const char* f : {"test.tre", "test.ids", "test.ims"}) EXPECT_FALSE(QFile::exists(dir.file(f))) << f;
}

// The open branches come back at the next start by NoteId, wherever another
// copy moved them meanwhile; an id no node has any more is passed over.
TEST_F(MainWindowTest, OpenBranchesComeBackAtTheNextStart) {
    auto w = Start();
    w->treeView().expand(w->model().indexFor(w->tree().nodeAt(0)));  // Работа
    w->treeView().expand(w->model().indexFor(w->tree().nodeAt(1)));  // Проекты
    w->Exit();
    w.reset();
    EXPECT_EQ(settings::Read(*store, settings::kExpandedNodes),
              "00000000000000000000000000000000,00000000000000000000000000000001");

    // Another copy put Проекты at the top level and removed Работа's id.
    dir.write("test.tre", Ansi("Работа\r\n\tВстречи\r\nДом\r\nПроекты\r\n\tKorvel\r\n"));
    dir.write("test.ids",
              "00000000000000000000000000000009\r\n00000000000000000000000000000003\r\n"
              "00000000000000000000000000000004\r\n00000000000000000000000000000001\r\n"
              "00000000000000000000000000000002\r\n");
    auto next = Start();
    QTreeView& view = next->treeView();
    EXPECT_FALSE(view.isExpanded(next->model().indexFor(next->tree().nodeAt(0))));
    EXPECT_TRUE(view.isExpanded(next->model().indexFor(next->tree().nodeAt(3))));
}

// "Переместить на верхний уровень" takes the selected node out of its branch;
// the catalogue is written as after any move.
TEST_F(MainWindowTest, AMoveToTheTopLevelIsWrittenLikeAnyMove) {
    auto w = Start();
    ASSERT_TRUE(w->workspace().SelectByIndex(2));  // Korvel
    w->findChild<QAction*>("MoveToTop2")->trigger();
    EXPECT_TRUE(w->timers().saveTree.isActive());
    w->workspace().SaveCatalogueNow();
    EXPECT_EQ(dir.read("test.tre"), Ansi("Работа\r\n\tПроекты\r\n\tВстречи\r\nДом\r\nKorvel\r\n"));
    EXPECT_EQ(w->workspace().selectedNode()->caption, "Korvel");
}

TEST_F(MainWindowTest, LastNoteIsReselectedAtStart) {
    struct Case {
        int aindex;
        const char* selected;  // caption, or "" for none
    };
    for (const Case& c : {Case{3, "Встречи"}, Case{0, ""}, Case{99, ""}}) {
        store->WriteBool(settings::kSection, "LlastZ", true);
        store->WriteInteger(settings::kSection, "Aindex", c.aindex);
        dialogs.shown.clear();
        auto w = Start();
        CatalogueNode* node = w->workspace().selectedNode();
        EXPECT_EQ(node ? node->caption : QString(), QString::fromUtf8(c.selected)) << c.aindex;
        EXPECT_TRUE(dialogs.shown.isEmpty());
    }
}

TEST_F(MainWindowTest, ReopeningTheLastNoteFailsQuietly) {
    store->WriteBool(settings::kSection, "LlastZ", true);
    store->WriteInteger(settings::kSection, "Aindex", 2);
    QFile::remove(dir.file("base/00000000000000000000000000000002/start.kvl"));
    auto w = Start();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();
    EXPECT_FALSE(w->state().FirstShow);
    EXPECT_TRUE(w->homeShown());
}

// Notes without a tree file: that is damage, said once. The first showing
// runs once, so hiding and showing never loads the catalogue over what the
// user did since.
TEST_F(MainWindowTest, MissingTreeFileBesideNotesIsReportedOnceAndTheFirstShowingRunsOnce) {
    QFile::remove(dir.file("test.tre"));
    auto w = Start();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].startsWith("error: ")) << dialogs.shown[0].toStdString();
    EXPECT_TRUE(dialogs.shown[0].contains("test.tre"));
    EXPECT_FALSE(w->state().FirstShow);
    EXPECT_TRUE(w->tree().isEmpty());

    w->findChild<QAction*>("NewCategory1")->trigger();
    dir.write("test.tre", "A\r\nB\r\n");
    w->hide();
    w->show();
    EXPECT_EQ(dialogs.shown.size(), 1) << dialogs.shown.join('\n').toStdString();
    EXPECT_EQ(Captions(*w), QStringList{QString::fromUtf8("Новая категория")});
}

// A data folder used for the first time: no error, and the first note made
// there survives hiding and showing the window and reaches the files.
TEST_F(MainWindowTest, ANewFolderStartsEmptyAndKeepsItsFirstNote) {
    for (const char* name : {"test.tre", "test.ids", "test.ims"}) QFile::remove(dir.file(name));
    QDir(dir.file("base")).removeRecursively();
    auto w = Start();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();
    EXPECT_TRUE(w->tree().isEmpty());

    w->findChild<QAction*>("NewCategory1")->trigger();
    ASSERT_EQ(w->tree().count(), 1);
    const QString id = w->tree().nodeAt(0)->noteId;
    w->editor().insertPlainText("first note");
    w->hide();
    w->show();
    w->workspace().CatalogueWatch();
    ASSERT_EQ(w->tree().count(), 1);
    EXPECT_EQ(w->tree().nodeAt(0)->noteId, id);
    QMetaObject::invokeMethod(&w->timers().saveTree, "timeout", Qt::DirectConnection);
    QMetaObject::invokeMethod(&w->timers().autosave, "timeout", Qt::DirectConnection);
    EXPECT_EQ(dir.read("test.ids"), id.toLatin1() + "\r\n");
    EXPECT_EQ(dir.read("test.tre"), Ansi("Новая категория\r\n"));
    EXPECT_TRUE(dir.read("base/" + id + "/start.kvl").contains("first note"));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();
}

// Another copy saves while this one still has a catalogue change to write:
// both trees are merged by NoteId, whether the watch sees the other copy's
// save first or our deferred save does. Nothing of either copy is lost, and
// the status bar says so.
TEST_F(MainWindowTest, AnotherCopysSaveOverUnsavedChangesIsMergedWithThem) {
    for (const bool watchFirst : {true, false}) {
        SCOPED_TRACE(watchFirst ? "the watch" : "the deferred save");
        SetUp();
        dialogs.shown.clear();
        auto w = Start();
        ASSERT_TRUE(w->workspace().SelectByIndex(0));
        w->findChild<QAction*>("NewCategory1")->trigger();
        ASSERT_TRUE(w->timers().saveTree.isActive());
        const QString ours = w->workspace().selectedNode()->noteId;
        w->tree().nodeAt(4)->caption = "Home";  // Дом renamed here, removed there: kept

        // The other copy removed Проекты, Korvel, Встречи and Дом and added Чужая.
        dir.write("test.tre", Ansi("Работа\r\nЧужая\r\n"));
        dir.write("test.ids", "00000000000000000000000000000000\r\n00000000000000000000000000000009\r\n");
        dir.write("test.ims", "0\r\n0\r\n");
        dir.write("test.sum", CatalogueSumText(dir.read("test.tre"), dir.read("test.ids"), dir.read("test.ims"), 2));
        for (const char* name : {"test.tre", "test.sum"}) {
            QFile file(dir.file(name));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(30), QFileDevice::FileModificationTime));
        }
        if (watchFirst) {
            w->workspace().CatalogueWatch();
            EXPECT_TRUE(w->timers().saveTree.isActive());  // ours still to be written
        }
        QMetaObject::invokeMethod(&w->timers().saveTree, "timeout", Qt::DirectConnection);

        // Theirs in their order, ours after their neighbours (docs/catalogue-merge.md).
        const QStringList merged = Captions(*w);
        EXPECT_EQ(QSet<QString>(merged.begin(), merged.end()),
                  (QSet<QString>{QString::fromUtf8("Работа"), QString::fromUtf8("Новая категория"), QString::fromUtf8("Чужая"), "Home"}));
        EXPECT_EQ(merged.first(), QString::fromUtf8("Работа"));
        EXPECT_EQ(CodePage::ansi().decode(dir.read("test.tre")), merged.join("\r\n") + "\r\n");
        EXPECT_TRUE(dir.read("test.ids").contains(ours.toLatin1()));
        EXPECT_TRUE(dir.read("test.ids").contains("00000000000000000000000000000009"));
        EXPECT_TRUE(QDir(dir.file("")).entryList({"*.unsaved-*"}).isEmpty());
        EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();
        EXPECT_TRUE(w->statusBar()->currentMessage().contains(QString::fromUtf8("объединены")))
            << w->statusBar()->currentMessage().toStdString();
    }
}

TEST_F(MainWindowTest, MissingNoteIdLinesAreReportedOnceWithTheNodes) {
    dir.write("test.ids", "00000000000000000000000000000000\r\n");
    auto w = Start();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].contains(QString::fromUtf8("Проекты, Korvel, Встречи, Дом"))) << dialogs.shown[0].toStdString();
    EXPECT_TRUE(w->tree().nodeAt(1)->noteId.isEmpty());
    EXPECT_FALSE(w->state().FirstShow);
}

// Another copy changes the catalogue: the view stays where the user left it,
// and nothing typed into the open note is lost — a node the other copy
// removed while its note was being typed here stays, its folder made again
// when it went too.
TEST_F(MainWindowTest, AReloadKeepsTheSelectedNodeTheOpenBranchesAndTheNote) {
    const QString meeting = "base/00000000000000000000000000000003/start.kvl";
    const QByteArray tre = dir.read("test.tre"), ids = dir.read("test.ids"), ims = dir.read("test.ims");
    const QByteArray threeIds = "00000000000000000000000000000000\r\n00000000000000000000000000000001\r\n"
                                "00000000000000000000000000000002\r\n";
    const QByteArray threeNodes = Ansi("Работа\r\n\tПроекты\r\n\t\tKorvel\r\n");
    struct Case {
        const char* name;
        QByteArray tre, ids;
        QByteArray noteNow;   // what the other copy wrote into the open note; empty: untouched
        bool folderGone;      // the other copy took the open note's folder away too
        const char* typed;    // typed into the open note before the change
        const char* selected; // selected after the reload; "": none
        const char* onView;   // the text on view after the reload
        int kept;             // nodes beyond the other copy's: the open one kept
        const char* keptText; // in the note's file once written
    };
    const Case cases[] = {
        {"a node added above", Ansi("Новый\r\n") + tre, "00000000000000000000000000000009\r\n" + ids, {}, false, " typed",
         "Встречи", "meeting note typed", 0, "meeting note typed"},
        {"its note changed too", Ansi("Новый\r\n") + tre, "00000000000000000000000000000009\r\n" + ids,
         "written by the other copy", false, "", "Встречи", "written by the other copy", 0, "written by the other copy"},
        // Nothing typed: the node at the same place is selected and its note opened.
        {"its node removed", threeNodes + Ansi("Дом\r\n"), threeIds + "00000000000000000000000000000004\r\n", {}, false,
         "", "Дом", "home note", 0, "meeting note"},
        {"no node left at its place", threeNodes, threeIds, {}, false, "", "", "", 0, "meeting note"},
        // Typed here: the node stays, selected, with the text.
        {"its node removed while typed", threeNodes + Ansi("Дом\r\n"), threeIds + "00000000000000000000000000000004\r\n", {},
         false, " typed", "Встречи", "meeting note typed", 1, "meeting note typed"},
        {"its folder gone with it while typed", threeNodes, threeIds, {}, true, " typed", "Встречи", "meeting note typed", 1,
         "meeting note typed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(dir.file("test.sum"));
        dir.write("test.tre", tre);
        dir.write("test.ids", ids);
        dir.write("test.ims", ims);
        dir.write(meeting, "meeting note");
        dir.write("base/00000000000000000000000000000004/start.kvl", "home note");
        QDir(RecoveryFolder()).removeRecursively();
        dialogs.shown.clear();
        auto w = Start();
        QTreeView& view = w->treeView();
        // Проекты is open though the selection is not inside it.
        view.expand(w->model().indexFor(w->tree().nodeAt(1)));
        ASSERT_TRUE(w->workspace().SelectByIndex(3));
        w->editor().moveCursor(QTextCursor::End);
        w->editor().insertPlainText(QString::fromUtf8(c.typed));

        // Another copy of ours: its sidecar names the set it had read.
        dir.write("test.tre", c.tre);
        dir.write("test.ids", c.ids);
        dir.write("test.ims", QByteArray("0\r\n").repeated(int(c.ids.count('\n'))));
        dir.write("test.sum", CatalogueSumText(c.tre, c.ids, dir.read("test.ims"), int(c.ids.count('\n')),
                                               CatalogueSetHash(tre, ids, ims)));
        QStringList changed{"test.tre", "test.sum"};
        if (!c.noteNow.isEmpty()) {
            dir.write(meeting, c.noteNow);
            changed << meeting;
        }
        for (const QString& f : changed) {
            QFile file(dir.file(f));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(30), QFileDevice::FileModificationTime));
        }
        if (c.folderGone) QDir(dir.file("base/00000000000000000000000000000003")).removeRecursively();
        QMetaObject::invokeMethod(&w->timers().changeWatch, "timeout", Qt::DirectConnection);

        EXPECT_EQ(w->tree().count(), int(c.ids.count('\n')) + c.kept);
        const CatalogueNode* selected = w->workspace().selectedNode();
        EXPECT_EQ(selected ? selected->caption : QString(), QString::fromUtf8(c.selected));
        EXPECT_EQ(view.selectionModel()->selectedRows(), selected ? QModelIndexList{view.currentIndex()} : QModelIndexList{});
        EXPECT_EQ(w->state().NoteId, selected ? selected->noteId : QString());
        EXPECT_EQ(w->homeShown(), !selected);
        EXPECT_EQ(w->editor().toPlainText(), QString::fromUtf8(c.onView));
        EXPECT_EQ(w->statusPath().section(" / ", -1), QString::fromUtf8(c.selected));
        CatalogueNode* projects = w->tree().nodeAt(c.tre.startsWith(Ansi("Новый")) ? 2 : 1);
        ASSERT_EQ(projects->caption, QString::fromUtf8("Проекты"));
        EXPECT_TRUE(view.isExpanded(w->model().indexFor(projects)));

        w->workspace().session().FlushIfEditing();
        EXPECT_TRUE(QDir(RecoveryFolder()).entryList({"*.kvl"}).isEmpty());
        EXPECT_TRUE(dir.read(meeting).contains(c.keptText)) << dir.read(meeting).constData();
        EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();
    }
    QDir(RecoveryFolder()).removeRecursively();
}

TEST_F(MainWindowTest, EndOfSessionRunsTheExitPath) {
    auto w = Start();
    w->tree().nodeAt(4)->icon = 7;
    w->EndSession();
    EXPECT_EQ(dir.read("test.ims"), QByteArray("1\r\n2\r\n3\r\n4\r\n7\r\n"));
    EXPECT_TRUE(store->ReadBool(settings::kWindowState, "Saved", false));
}

// A catalogue that loaded only in part never replaces its files unasked:
// not at the deferred save, not at the watch's tick, not at exit.
TEST_F(MainWindowTest, APartialLoadNeverReplacesTheFilesUnasked) {
    const QByteArray tre = dir.read("test.tre"), ids = dir.read("test.ids"), ims = dir.read("test.ims");
    struct Case {
        const char* name;
        std::function<void(test::TempProgramDir&)> damage;
        int nodes;
    };
    const Case cases[] = {
        {"bad level", [](auto& d) { d.write("test.tre", Ansi("Работа\r\n\t\t\tПроекты\r\nДом\r\n")); }, 1},
        {"test.ids missing", [](auto& d) { QFile::remove(d.file("test.ids")); }, 5},
        {"test.ids short", [](auto& d) { d.write("test.ids", "00000000000000000000000000000000\r\n"); }, 5},
        {"test.ims missing", [](auto& d) { QFile::remove(d.file("test.ims")); }, 5},
        {"test.ims short", [](auto& d) { d.write("test.ims", "1\r\n"); }, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("test.tre", tre);
        dir.write("test.ids", ids);
        dir.write("test.ims", ims);
        c.damage(dir);
        const QByteArray before[] = {dir.read("test.tre"), dir.read("test.ids"), dir.read("test.ims")};
        dialogs.shown.clear();
        auto w = Start();
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_TRUE(dialogs.shown[0].contains(".damaged-")) << dialogs.shown[0].toStdString();
        EXPECT_EQ(w->tree().count(), c.nodes);
        EXPECT_FALSE(w->state().FirstShow);  // the user goes on working

        w->tree().nodeAt(0)->caption = "Changed";
        dialogs.answers = {false};
        QMetaObject::invokeMethod(&w->timers().saveTree, "timeout", Qt::DirectConnection);
        w->workspace().CatalogueWatch();
        dialogs.answers = {false};
        w->Exit();
        EXPECT_EQ(dir.read("test.tre"), before[0]);
        EXPECT_EQ(dir.read("test.ids"), before[1]);
        EXPECT_EQ(dir.read("test.ims"), before[2]);
        // The damaged files are kept as they were, the user's tree beside them.
        const QStringList copies = QDir(dir.path()).entryList({"test.tre.damaged-*"});
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(dir.read(copies[0]), before[0]);
        const QStringList unsaved = QDir(dir.path()).entryList({"test.tre.unsaved-*"});
        ASSERT_EQ(unsaved.size(), 1);
        EXPECT_TRUE(dir.read(unsaved[0]).startsWith("Changed\r\n"));
        for (const QString& f : QDir(dir.path()).entryList({"*.damaged-*", "*.unsaved-*"})) QFile::remove(dir.file(f));
    }
}

TEST_F(MainWindowTest, APartialLoadIsWrittenOnceTheUserAgrees) {
    dir.write("test.ids", "00000000000000000000000000000000\r\n");
    auto w = Start();
    const QStringList copies = QDir(dir.path()).entryList({"test.ids.damaged-*"});
    ASSERT_EQ(copies.size(), 1);
    dialogs.answers = {true};
    w->workspace().SaveCatalogueNow();
    EXPECT_EQ(dir.read("test.tre"), Ansi("Работа\r\n\tПроекты\r\n\t\tKorvel\r\n\tВстречи\r\nДом\r\n"));
    EXPECT_EQ(dir.read(copies[0]), "00000000000000000000000000000000\r\n");
    // Asked once: later saves go ahead.
    w->workspace().SaveCatalogueNow();
    EXPECT_EQ(dialogs.shown.filter("confirm").size(), 1);
}

TEST_F(MainWindowTest, DamagedFilesFromAnotherCopyKeepTheTreeAndAreReportedOnce) {
    auto w = Start();
    const QByteArray bad = Ansi("Работа\r\n\t\tПроекты\r\n");
    dir.write("test.tre", bad);
    QFile tre(dir.file("test.tre"));
    ASSERT_TRUE(tre.open(QIODevice::ReadWrite));
    ASSERT_TRUE(tre.setFileTime(QDateTime::currentDateTime().addSecs(30), QFileDevice::FileModificationTime));
    tre.close();
    for (int tick = 0; tick < 3; ++tick) w->workspace().CatalogueWatch();
    EXPECT_EQ(dialogs.shown.size(), 1) << dialogs.shown.join('\n').toStdString();
    EXPECT_EQ(w->tree().count(), 5);
    EXPECT_EQ(w->tree().nodeAt(4)->noteId, "00000000000000000000000000000004");
    const QStringList copies = QDir(dir.path()).entryList({"test.tre.damaged-*"});
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(dir.read(copies[0]), bad);
    // The whole tree in the window is what the next save writes.
    w->workspace().SaveCatalogueNow();
    EXPECT_EQ(dir.read("test.ims"), QByteArray("1\r\n2\r\n3\r\n4\r\n44\r\n"));
}

TEST_F(MainWindowTest, ACaptionWithLeadingBlanksNeverBreaksTheCatalogue) {
    auto w = Start();
    CatalogueNode* renamed = w->tree().nodeAt(3);
    ASSERT_TRUE(w->model().setData(w->model().indexFor(renamed), QString::fromUtf8(" \t Встречи 2")));
    EXPECT_EQ(renamed->caption, QString::fromUtf8("Встречи 2"));
    w->tree().nodeAt(4)->caption = "\tДом";  // however it got there
    w->workspace().SaveCatalogueNow();
    auto again = Start();
    EXPECT_EQ(Captions(*again).last(), QString::fromUtf8("Дом"));
    EXPECT_EQ(again->tree().count(), 5);
}

TEST_F(MainWindowTest, SessionEndWritesTheNoteBeingEditedAndEndsTheProgram) {
    const QString id = "00000000000000000000000000000003";
    auto w = Start();
    ASSERT_TRUE(w->workspace().SelectByIndex(3));
    w->editor().setPlainText("typed just before logout");
    ASSERT_TRUE(w->state().isEditing());
    QTimer::singleShot(0, w.get(), [&] { w->EndSession(); });
    QTimer::singleShot(5000, w.get(), [] { QCoreApplication::exit(99); });  // gone with the window
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(dir.read("base/" + id + "/start.kvl").contains("typed just before logout"));
}

TEST_F(MainWindowTest, SessionEndKeepsANoteThatCannotBeWrittenAndOffersItAtTheNextStart) {
    const QString id = "00000000000000000000000000000003";
    auto w = Start();
    EditWithTheNoteFileBlocked(*w, id, "words that must survive");
    // The session ends while a message box is open: the program still ends.
    dialogs.onError = [&] {
        QTimer::singleShot(0, w.get(), [&] { w->EndSession(); });
        QEventLoop box;
        box.exec();
    };
    QTimer::singleShot(0, w.get(), [] { UserDialogs().Error("a box left open"); });
    QTimer::singleShot(5000, w.get(), [] { QCoreApplication::exit(99); });  // gone with the window
    EXPECT_EQ(QCoreApplication::exec(), 0);
    dialogs.onError = nullptr;
    SetUserDialogs(&dialogs);
    w.reset();
    ASSERT_EQ(QDir(RecoveryFolder()).entryList({"*.kvl"}).size(), 1) << RecoveryFolder().toStdString();

    QDir().rmdir(dir.file("base/" + id + "/start.kvl"));
    dir.write("base/" + id + "/start.kvl", "older text");
    dialogs.shown.clear();
    dialogs.answers = {true};
    auto next = Start();
    ASSERT_EQ(dialogs.shown.filter("confirm").size(), 1) << dialogs.shown.join('\n').toStdString();
    EXPECT_TRUE(dialogs.shown[0].contains(QString::fromUtf8("Встречи"))) << dialogs.shown[0].toStdString();
    EXPECT_TRUE(dir.read("base/" + id + "/start.kvl").contains("words that must survive"));
    const QStringList before = QDir(dir.file("base/" + id)).entryList({"start.kvl.before-recovery-*"});
    ASSERT_EQ(before.size(), 1);
    EXPECT_EQ(dir.read("base/" + id + "/" + before[0]), "older text");
    // Offered once.
    dialogs.shown.clear();
    auto third = Start();
    EXPECT_TRUE(dialogs.shown.filter("confirm").isEmpty());
}

TEST_F(MainWindowTest, ANoteThatCouldNotBeSavedIsTriedAgainNeverDropped) {
    const QString id = "00000000000000000000000000000003";
    auto w = Start();
    EditWithTheNoteFileBlocked(*w, id, "words not yet on disk");
    QMetaObject::invokeMethod(&w->timers().autosave, "timeout", Qt::DirectConnection);
    ASSERT_EQ(dialogs.shown.filter("error").size(), 1);
    EXPECT_TRUE(w->state().isEditing());
    // Switching to another note tries again and keeps the text on view.
    w->workspace().SelectByIndex(4);
    EXPECT_EQ(dialogs.shown.filter("error").size(), 2);
    EXPECT_EQ(w->state().NoteId, id);
    EXPECT_EQ(w->editor().toPlainText(), "words not yet on disk");
    // Once the file can be written, the next autosave writes it.
    QDir().rmdir(dir.file("base/" + id + "/start.kvl"));
    QMetaObject::invokeMethod(&w->timers().autosave, "timeout", Qt::DirectConnection);
    EXPECT_TRUE(dir.read("base/" + id + "/start.kvl").contains("words not yet on disk"));
    EXPECT_FALSE(w->state().isEditing());
}

TEST_F(MainWindowTest, AnExitThatCannotWriteTheNoteSaysSoAndKeepsRunning) {
    const QString id = "00000000000000000000000000000003";
    auto w = Start();
    EditWithTheNoteFileBlocked(*w, id, "unsaved words");
    w->Exit();
    ASSERT_EQ(dialogs.shown.filter("error").size(), 1);
    EXPECT_TRUE(dialogs.shown.filter("error")[0].contains("start.kvl"));
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->state().ExitRequested);
    EXPECT_EQ(w->editor().toPlainText(), "unsaved words");
}

// The data folder on a small disk that fills up while a note is edited.
TEST_F(MainWindowTest, AFullDiskKeepsTheOldNoteAndTheCatalogueAndSaysWhy) {
    test::SmallTmpfs disk(256);
    if (!disk.mounted()) GTEST_SKIP() << disk.skipReason().toStdString();
    for (const char* f : {"test.tre", "test.ids", "test.ims"}) ASSERT_TRUE(QFile::copy(dir.file(f), disk.file(f)));
    const QString id = "00000000000000000000000000000003";
    QDir().mkpath(disk.file("base/" + id));
    for (const char* f : {"start.kvl", "setup.kvl"})
        ASSERT_TRUE(QFile::copy(dir.file("base/" + id + "/" + f), disk.file("base/" + id + "/" + f)));
    QFile old(disk.file("base/" + id + "/start.kvl"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the note as it was");
    old.close();
    SetAppDir(disk.path());

    auto w = Start();
    ASSERT_TRUE(w->workspace().SelectByIndex(3));
    ASSERT_FALSE(w->homeShown());
    w->editor().setPlainText(QString(20000, 'x'));
    w->tree().nodeAt(0)->caption = "Renamed";
    disk.Fill();
    dialogs.shown.clear();

    QMetaObject::invokeMethod(&w->timers().autosave, "timeout", Qt::DirectConnection);
    QMetaObject::invokeMethod(&w->timers().saveTree, "timeout", Qt::DirectConnection);
    ASSERT_EQ(dialogs.shown.size(), 2) << dialogs.shown.join('\n').toStdString();
    EXPECT_TRUE(dialogs.shown[0].contains("start.kvl") && dialogs.shown[0].contains(QString::fromUtf8("диск заполнен")))
        << dialogs.shown[0].toStdString();
    EXPECT_TRUE(dialogs.shown[1].contains(QString::fromUtf8("диск заполнен"))) << dialogs.shown[1].toStdString();
    QFile back(disk.file("base/" + id + "/start.kvl"));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), "the note as it was");
    QFile tre(disk.file("test.tre"));
    ASSERT_TRUE(tre.open(QIODevice::ReadOnly));
    EXPECT_EQ(tre.readAll(), dir.read("test.tre"));
    EXPECT_FALSE(QFileInfo::exists(disk.file("test.commit")));
    for (const QString& folder : {disk.path(), disk.file("base/" + id)})
        EXPECT_TRUE(QDir(folder).entryList({".*korvel-tmp*"}, QDir::Files | QDir::Hidden).isEmpty()) << folder.toStdString();

    // The session ends on the full disk: the text goes to the recovered notes.
    w->editor().setPlainText("still typing");
    w->EndSession();
    const QStringList kept = QDir(RecoveryFolder()).entryList({"*.kvl"});
    ASSERT_EQ(kept.size(), 1);
    QFile recovered(RecoveryFolder() + kept[0]);
    ASSERT_TRUE(recovered.open(QIODevice::ReadOnly));
    EXPECT_TRUE(recovered.readAll().contains("still typing"));
    SetUserDialogs(&dialogs);
    w.reset();
    SetAppDir(dir.path());
}

// No sound output: "Error init audio!" comes once the window is up, never
// in its place, in every language as it stands; its check box keeps it away
// at the later starts once ticked.
TEST_F(MainWindowTest, AudioStartFailureIsSaidAfterTheWindowIsUpUntilTheBoxIsTicked) {
    struct FailingAudio : AudioOutput {
        bool Start() override { return false; }
        void PlayFile(const QString&) override {}
    } audio;
    const struct {
        int lang;
        const char* checkBox;
    } languages[] = {{1033, "Don't show again"}, {1049, "Не показывать больше"}};
    for (const auto& language : languages) {
        SCOPED_TRACE(language.lang);
        store = std::make_unique<SettingsStore>(dir.file("settings.json"));
        store->WriteInteger(settings::kSection, "Lang", language.lang);
        store->WriteBool(settings::kSection, "AudioErrHide", false);
        // Each start reads the settings file anew, as the next run would.
        auto start = [&](std::deque<bool> ticks) {
            store = std::make_unique<SettingsStore>(dir.file("settings.json"));
            dialogs.shown.clear();
            dialogs.checkBoxes.clear();
            dialogs.ticks = std::move(ticks);
            AppServices services;
            services.settings = store.get();
            services.audio = &audio;
            services.trayAvailable = [] { return true; };
            services.languagePack = QStringLiteral(KORVEL_LNG);
            auto w = std::make_unique<MainWindow>(services);
            EXPECT_TRUE(dialogs.shown.isEmpty()) << "said before the window is shown";
            struct Seen {
                bool visible = false, loaded = false, home = false;
            } seen;
            dialogs.onPlain = [&] {
                seen = {w->isVisible(), w->tree().count() == 5 && !w->state().FirstShow, w->homeShown()};
            };
            w->show();
            QTest::qWait(50);
            dialogs.onPlain = nullptr;
            return std::make_pair(std::move(w), seen);
        };

        auto [first, seen] = start({false});
        EXPECT_EQ(dialogs.shown, QStringList{"plain: Error init audio!"});
        EXPECT_EQ(dialogs.checkBoxes, QStringList{QString::fromUtf8(language.checkBox)});
        EXPECT_TRUE(seen.visible && seen.loaded && seen.home) << "the box came before the window was up";
        EXPECT_EQ(first->tree().count(), 5);
        // Shown again later (from the tray): nothing more is said.
        first->hide();
        first->show();
        QTest::qWait(20);
        EXPECT_EQ(dialogs.shown.size(), 1);
        first.reset();

        // Left clear: said again at the next start, and ticked there.
        auto [second, seenAgain] = start({true});
        EXPECT_EQ(dialogs.shown, QStringList{"plain: Error init audio!"});
        EXPECT_TRUE(seenAgain.visible && seenAgain.loaded);
        second.reset();
        EXPECT_TRUE(SettingsStore(dir.file("settings.json")).ReadBool(settings::kSection, "AudioErrHide", false));

        // Ticked: the later starts say nothing and work as ever.
        auto third = start({}).first;
        EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();
        EXPECT_EQ(third->tree().count(), 5);
    }
}

TEST_F(MainWindowTest, WithoutATrayCloseAndMinimiseKeepTheWindowReachable) {
    auto w = Start(nullptr, false);
    w->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->isMinimized());
    w->showNormal();
    w->setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->isVisible());
}

TEST_F(MainWindowTest, MinimiseHidesToTheTray) {
    auto w = Start();
    w->setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->windowState() & Qt::WindowMinimized);
    // A second showing does not reload the tree.
    w->tree().nodeAt(0)->caption = "Unsaved";
    w->ShowProgram();
    EXPECT_EQ(w->tree().nodeAt(0)->caption, "Unsaved");
}

TEST_F(MainWindowTest, AboutBoxOpensModally) {
    auto w = Start();
    QString title;
    QStringList texts;
    dialogs.onDialog = [&](QDialog& d) {
        title = d.windowTitle();
        for (QLabel* l : d.findChildren<QLabel*>()) texts << l->text();
        return int(QDialog::Accepted);
    };
    w->findChild<QAction*>("About1")->trigger();
    EXPECT_EQ(title, QString::fromUtf8("О программе"));
    EXPECT_TRUE(texts.contains("Korvel  (free)"));
    EXPECT_TRUE(texts.contains(QString::fromUtf8("Korvel- заметки это просто")));
}

}  // namespace
}  // namespace korvel
