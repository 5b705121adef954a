// The history window over the main window, offscreen: the versions a save
// kept, the side-by-side comparison, a restore by keys.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTreeWidget>

#include "app/main_window.h"
#include "app/recording_dialogs.h"
#include "base/message_ids.h"
#include "base/messages.h"
#include "catalogue/catalogue_store.h"
#include "notes/note_history.h"
#include "platform/clock.h"
#include "platform/code_page.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"
#include "support/temp_program_dir.h"
#include "workspace/note_session.h"
#include "workspace/workspace.h"

namespace korvel {
namespace {

// This id appears in test.ids, names the note's folder under base and is the second line of its
// setup.kvl. The three places must agree for the window to find the note.
const QString kNote = "00000000000000000000000000000000";

class SettableClock : public Clock {
public:
    // Time moves only when a test changes now, so the date of each kept version can be foretold to
    // the second.
    QDateTime Now() const override { return now; }
    QDateTime now{QDate(2026, 3, 14), QTime(9, 0, 0)};
};

// The words a view shows highlighted (with a background).
QStringList Highlighted(QTextEdit& view) {
    QStringList out;
    // A fragment is a run of characters with one format. Two highlighted words with plain text
    // between them therefore come out as two entries, in document order.
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().hasProperty(QTextFormat::BackgroundBrush)) out << it.fragment().text();
    return out;
}

class HistoryWindowTest : public ::testing::Test {
protected:
    // The folder and settings must be complete before the window is built over them. The closing
    // asserts stop a test whose note did not open, before it can type into the wrong place.
    void SetUp() override {
        dir.write("test.tre", "Note\r\n");
        dir.write("test.ids", kNote.toLatin1() + "\r\n");
        dir.write("test.ims", "0\r\n");
        dir.write("base/" + kNote + "/start.kvl", "the quick brown fox");
        dir.write("base/" + kNote + "/setup.kvl",
                  "unlock\r\n" + kNote.toLatin1() + "\r\n8\r\n0\r\n16777215\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n");
        store = std::make_unique<SettingsStore>(dir.file("settings.json"));
        settings::WriteFirstRunDefaults(*store, "/opt/korvel/korvel", dir.file("autostart"));
        // Plain mode makes start.kvl hold the bare text, so the tests can compare the file and its
        // versions with simple strings.
        store->WriteBool(settings::kSection, "FRTF", false);
        SetProgramClock(&clock);
        AppServices services;
        services.settings = store.get();
        w = std::make_unique<MainWindow>(services);
        w->show();
        ASSERT_TRUE(w->workspace().SelectByIndex(0));
        ASSERT_EQ(w->editor().toPlainText(), "the quick brown fox");
    }
    void TearDown() override {
        // The window goes first, while the clock and the settings store it was given still exist.
        // The clock is a fixture member, so the program must let go of it before the fixture dies.
        w.reset();
        SetProgramClock(nullptr);
    }
    // Replaces the whole text and saves it at once. The clock moves first so that the save carries
    // the new time, and the direct connection means the file is written when this returns.
    void typeAndSave(const QString& text, int minutesLater) {
        clock.now = clock.now.addSecs(minutesLater * 60);
        w->editor().selectAll();
        w->editor().insertPlainText(text);
        QMetaObject::invokeMethod(&w->timers().autosave, "timeout", Qt::DirectConnection);
    }

    test::TempProgramDir dir;
    test::RecordingDialogs dialogs;
    SettableClock clock;
    // The window receives a raw pointer to this store, so the store must outlive it.
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<MainWindow> w;
};

TEST_F(HistoryWindowTest, ComparesAVersionWithTheTextAndRestoresItByKeys) {
    // A save keeps the text it replaces. The 09:00 save keeps "the quick brown fox" and the 09:20
    // save keeps "the slow brown fox", while "the slow brown dog" is the current text and no
    // version yet.
    typeAndSave("the slow brown fox", 0);
    typeAndSave("the slow brown dog", 20);
    ASSERT_EQ(NoteVersions(kNote).size(), 2);
    // Counts the runs of the hook: if the window did not open, the checks inside it would be
    // skipped without a failure.
    int opened = 0;
    dialogs.onDialog = [&](QDialog& dialog) {
        ++opened;
        auto* list = dialog.findChild<QTreeWidget*>("HistoryList");
        auto* version = dialog.findChild<QTextEdit*>("HistoryVersion");
        auto* current = dialog.findChild<QTextEdit*>("HistoryCurrent");
        EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("История заметки «Note»"));
        EXPECT_EQ(list->topLevelItemCount(), 2);
        EXPECT_EQ(list->topLevelItem(0)->text(0), "14.03.2026 09:20:00");
        // The newest version against the text: only the last word differs.
        EXPECT_EQ(version->toPlainText(), "the slow brown fox");
        EXPECT_EQ(current->toPlainText(), "the slow brown dog");
        EXPECT_EQ(Highlighted(*version), QStringList{"fox"});
        EXPECT_EQ(Highlighted(*current), QStringList{"dog"});
        // Down to the oldest, by keys; Enter restores it after asking.
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
        EXPECT_EQ(version->toPlainText(), "the quick brown fox");
        // Against "the slow brown dog" the oldest text differs in two separate words, so two
        // entries are expected.
        EXPECT_EQ(Highlighted(*version), (QStringList{"quick", "fox"}));
        dialogs.answers = {true};
        clock.now = clock.now.addSecs(60);
        QTest::keyClick(list, Qt::Key_Return);
        // Restoring is itself a save: the replaced "the slow brown dog" joins the list as the
        // third version.
        EXPECT_EQ(list->topLevelItemCount(), 3);
        EXPECT_EQ(current->toPlainText(), "the quick brown fox");
        // Tab reaches the views and the buttons.
        QWidget* focus = list;
        QStringList reached;
        // Follows the focus chain without moving the real focus, passing over widgets that Tab
        // would skip. Six stops leave room for widgets other than the four looked for.
        for (int i = 0; i < 6; ++i) {
            focus = focus->nextInFocusChain();
            while (!(focus->focusPolicy() & Qt::TabFocus)) focus = focus->nextInFocusChain();
            reached << focus->objectName();
        }
        for (const char* name : {"HistoryVersion", "HistoryCurrent", "HistoryRestore", "HistoryClose"})
            EXPECT_TRUE(reached.contains(name)) << name << " " << reached.join(',').toStdString();
        return QDialog::Accepted;
    };
    w->menuBar()->findChild<QAction*>("History1")->trigger();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(dir.read("base/" + kNote + "/start.kvl"), "the quick brown fox");
    EXPECT_EQ(w->editor().toPlainText(), "the quick brown fox");
    EXPECT_EQ(ReadVersionBytes(NoteVersions(kNote).first()), "the slow brown dog");
    EXPECT_EQ(dialogs.shown.filter("confirm").size(), 1);
    EXPECT_TRUE(dialogs.shown.filter("error").isEmpty()) << dialogs.shown.join('\n').toStdString();
}

// While "restore this version?" is open another copy removes the note and
// another one takes its place on view: the version never goes into that one.
TEST_F(HistoryWindowTest, AVersionGoesOnlyIntoTheNoteTheWindowWasOpenedOn) {
    typeAndSave("the slow brown fox", 0);
    typeAndSave("the slow brown dog", 20);
    // Written here before: the other copy's removal is not held back by it.
    w->workspace().SaveCatalogueNow();
    const QString other = QString(32, 'b');
    dir.write("base/" + other + "/start.kvl", "another note");
    dir.write("base/" + other + "/setup.kvl", "unlock\r\n" + other.toLatin1() + "\r\n8\r\n0\r\n16777215\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n");
    // Runs while the question is open, so the swap is complete before the answer comes back. The
    // check on NoteId proves that the other note really is on view by then.
    dialogs.onConfirm = [&] {
        const QByteArray tre = "Other\r\n", ids = other.toLatin1() + "\r\n", ims = "0\r\n";
        dir.write("test.tre", tre);
        dir.write("test.ids", ids);
        dir.write("test.ims", ims);
        // The sum is built from the same bytes as the three files just written, so the watch meets
        // a catalogue that agrees with itself.
        dir.write("test.sum", CatalogueSumText(tre, ids, ims, 1));
        w->workspace().CatalogueWatch();
        EXPECT_EQ(w->state().NoteId, other);
    };
    dialogs.onDialog = [&](QDialog& dialog) {
        auto* list = dialog.findChild<QTreeWidget*>("HistoryList");
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
        dialogs.answers = {true};
        QTest::keyClick(list, Qt::Key_Return);
        return QDialog::Accepted;
    };
    w->menuBar()->findChild<QAction*>("History1")->trigger();
    // The error names "Note", the title the window was opened on, although "Other" is on view by
    // now.
    EXPECT_EQ(dialogs.shown.filter("error"), QStringList{"error: " + ResString(msg::kOpenNoteChangedMeanwhile).arg("Note")});
    EXPECT_EQ(dir.read("base/" + other + "/start.kvl"), "another note");
    EXPECT_EQ(w->editor().toPlainText(), "another note");
    // The first note keeps its last saved text: the refused restore did not write there either.
    EXPECT_EQ(dir.read("base/" + kNote + "/start.kvl"), "the slow brown dog");
    // A save over the other note would have left its old text here as a version.
    EXPECT_TRUE(NoteVersions(other).isEmpty());
}

}  // namespace
}  // namespace korvel
