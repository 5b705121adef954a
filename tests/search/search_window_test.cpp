// Search across all notes in the main window: the dialog, its results, the
// chosen note opened with its first hit selected, the index after a save.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTextDocument>

#include "app/main_window.h"
#include "workspace/note_session.h"
#include "workspace/workspace.h"
#include "notes/note_plain_text.h"
#include "notes/rtf_reader.h"
#include "notes/text_export.h"
#include "app/recording_dialogs.h"
#include "platform/code_page.h"
#include "search/note_index.h"
#include "search/ui/search_window.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

QString U(const char* s) { return QString::fromUtf8(s); }
// Writes n in base 16, padded with zeros to 32 characters: Id(3) ends in 3, Id(100) ends in 64.
QString Id(int n) { return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0')); }

// SetUp() fills the folder but opens no window, so a test can still change notes or the catalogue
// before it calls Start().
class SearchWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Tabs give the depth, and line n of the tree belongs to line n of the ids: Id(2) is
        // Korvel at "Работа / Проекты / Korvel", Id(3) is Дом at the top.
        dir.write("test.tre", CodePage::ansi().encode(U("Работа\r\n\tПроекты\r\n\t\tKorvel\r\nДом\r\n")));
        dir.write("test.ids", (Id(0) + "\r\n" + Id(1) + "\r\n" + Id(2) + "\r\n" + Id(3) + "\r\n").toLatin1());
        dir.write("test.ims", "0\r\n0\r\n0\r\n0\r\n");
        // "release" stands in the third and fourth notes, while the Cyrillic "релиза", written as
        // cp1251 escapes, stands in the third alone. The result counts below rest on this.
        const char* texts[] = {"{\\rtf1\\ansi first page\\par}", "{\\rtf1\\ansi nothing here\\par}",
                               "{\\rtf1\\ansi\\ansicpg1251 Intro line\\par \\'cf\\'eb\\'e0\\'ed \\'f0\\'e5\\'eb\\'e8\\'e7\\'e0 release\\par}",
                               "{\\rtf1\\ansi release notes at home\\par}"};
        for (int i = 0; i < 4; ++i) {
            dir.write("base/" + Id(i) + "/start.kvl", texts[i]);
            dir.write("base/" + Id(i) + "/setup.kvl",
                      "unlock\r\n" + Id(i).toLatin1() + "\r\n8\r\n0\r\n0\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n");
        }
        store = std::make_unique<SettingsStore>(dir.file("settings.json"));
        // The defaults are written before a window exists, with the autostart folder inside the
        // test folder, so the user's own one is not touched.
        settings::WriteFirstRunDefaults(*store, "/opt/korvel/korvel", dir.file("autostart"));
    }
    void Start() {
        AppServices services;
        // The window gets a plain pointer; the fixture keeps the ownership, so the store has to
        // outlive the window.
        services.settings = store.get();
        services.trayAvailable = [] { return true; };
        window = std::make_unique<MainWindow>(services);
        window->show();
        controller = window->features().search;
        ASSERT_TRUE(controller);
    }
    // Types the query and waits for its answer.
    void Search(const QString& query) {
        // wait() counts signals that arrive while it runs. The answer must therefore come through
        // the event loop, after setText() has returned.
        QSignalSpy done(controller, &SearchController::searched);
        SearchWindow& w = controller->searchWindow();
        // Setting the text is what starts the search. QLineEdit reports no change when the text is
        // the same, so two calls in a row need different queries.
        w.queryEdit().setText(query);
        ASSERT_TRUE(done.wait(20000));
    }
    QStringList Results() {
        QStringList out;
        QListWidget& list = controller->searchWindow().resultList();
        for (int i = 0; i < list.count(); ++i) out << list.item(i)->text();
        return out;
    }

    // Members are destroyed from the last to the first: the window goes before the settings store
    // it points to, and the folder goes last.
    test::TempProgramDir dir;
    test::RecordingDialogs dialogs;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<MainWindow> window;
    // Borrowed from the window by Start(); null until then.
    SearchController* controller = nullptr;
};

TEST_F(SearchWindowTest, TheMenuOpensTheWindowAndResultsShowPathAndSnippet) {
    Start();
    QAction* action = window->findChild<QAction*>("SearchNotes1");
    ASSERT_TRUE(action);
    EXPECT_EQ(action->text(), U("Поиск по всем заметкам"));
    action->trigger();
    SearchWindow& w = controller->searchWindow();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), U("Поиск по всем заметкам"));
    EXPECT_EQ(w.findChild<QLineEdit*>("SearchAllEdit"), &w.queryEdit());
    EXPECT_EQ(w.findChild<QListWidget*>("SearchResults"), &w.resultList());
    // The query is in capitals and lacks the last letter of "релиза", so this hit needs both case
    // folding and matching by the start of a word. In the snippet the paragraph break has become a
    // space.
    Search(U("РЕЛИЗ"));
    EXPECT_EQ(Results(), QStringList{U("Работа / Проекты / Korvel\nIntro line План релиза release")});
    EXPECT_EQ(w.statusLabel().text(), U("Найдено заметок: 1"));
    Search("release");
    EXPECT_EQ(Results().size(), 2);
    Search("nowhere");
    EXPECT_TRUE(Results().isEmpty());
    EXPECT_EQ(w.statusLabel().text(), U("Ничего не найдено"));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();
}

// A note past the size limit is searched by its beginning, and the window
// says which one.
TEST_F(SearchWindowTest, AHugeNoteIsNamedUnderTheResults) {
    {
        // ReadWrite keeps the RTF that is already there, where WriteOnly would empty the file. The
        // resize adds zeros up to 1 GiB, sixteen times the 64 MB limit, and "release" stays within
        // the part that is searched.
        QFile f(dir.file("base/" + Id(3) + "/start.kvl"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(qint64(1) << 30));  // sparse: costs no disk
    }
    Start();
    controller->ShowSearch();
    Search("release");
    EXPECT_EQ(Results().size(), 2);
    EXPECT_EQ(controller->searchWindow().statusLabel().text(),
              U("Найдено заметок: 2 Заметки больше 64 МБ, в которых искалось только их начало: Дом"));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();
}

TEST_F(SearchWindowTest, ChoosingAResultOpensTheNoteWithTheFirstHitSelected) {
    Start();
    controller->ShowSearch();
    Search(U("рел"));
    QListWidget& list = controller->searchWindow().resultList();
    ASSERT_EQ(list.count(), 1);
    // The signal is emitted by hand, and the checks follow without running the event loop, so the
    // note has to be open and selected by the time emit returns.
    emit list.itemActivated(list.item(0));
    ASSERT_TRUE(window->workspace().selectedNode());
    EXPECT_EQ(window->workspace().selectedNode()->noteId, Id(2));
    // The query has three letters, but the selection covers the whole word that they begin.
    EXPECT_EQ(window->editor().textCursor().selectedText(), U("релиза"));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();
}

TEST_F(SearchWindowTest, ADamagedIndexFileIsBuiltAgainWithoutAnErrorBox) {
    Start();
    Search("release");
    ASSERT_EQ(Results().size(), 2);
    // An answer can arrive while the controller still has work to do. Waiting until it is idle
    // keeps that work from meeting the overwrite below.
    QTRY_VERIFY_WITH_TIMEOUT(!controller->busy(), 20000);
    QFile index(NoteIndex::DefaultFile(dir.path()));
    ASSERT_TRUE(index.exists());
    ASSERT_TRUE(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(index.write(QByteArray(8192, 'x')), 8192);
    index.close();

    // One letter shorter than the last query, so the field really changes, and as the start of
    // "release" it still finds both notes.
    Search("releas");
    EXPECT_EQ(Results().size(), 2);
    EXPECT_EQ(controller->searchWindow().statusLabel().text(), U("Найдено заметок: 2"));  // no "(без индекса: …)"
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    // The header ends in a zero byte, hence the explicit length of 16. Finding it shows that the
    // file on disk was built again, not merely that the search managed without it.
    EXPECT_EQ(index.read(16), QByteArray("SQLite format 3\0", 16));
}

TEST_F(SearchWindowTest, ASavedNoteIsFoundByItsNewText) {
    Start();
    Search("first");
    EXPECT_EQ(Results().size(), 1);
    // Index 3 is Дом. It must be selected before the editor's text is replaced, so that the save
    // goes to that note.
    ASSERT_TRUE(window->workspace().SelectByIndex(3));
    window->editor().setPlainText("brand new words");
    window->state().EditorMode = QStringLiteral("EDIT");
    window->workspace().session().Save();
    // The save starts a refresh of its own; the search waits behind it.
    Search("brand");
    EXPECT_EQ(Results(), QStringList{U("Дом\nbrand new words")});
    Search("release");
    // Дом has lost its old words, which leaves the Korvel note as the one hit.
    EXPECT_EQ(Results().size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!controller->busy(), 20000);
}

TEST_F(SearchWindowTest, TheFirstBuildRunsOnTheWorkerWithProgressInTheStatusBar) {
    // Many notes: the build takes several batches.
    QByteArray tre, ids;
    // The ids start at Id(100), clear of the four notes from SetUp(), which drop out of the
    // catalogue when the files are replaced below.
    for (int i = 0; i < 700; ++i) {
        tre += "Note " + QByteArray::number(i) + "\r\n";
        ids += Id(100 + i).toLatin1() + "\r\n";
        dir.write("base/" + Id(100 + i) + "/start.kvl", "{\\rtf1\\ansi bulk text " + QByteArray::number(i) + "\\par}");
        dir.write("base/" + Id(100 + i) + "/setup.kvl", "unlock\r\n" + Id(100 + i).toLatin1() + "\r\n8\r\n0\r\n0\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n");
    }
    dir.write("test.tre", tre);
    dir.write("test.ids", ids);
    dir.write("test.ims", "");
    Start();
    ASSERT_EQ(window->tree().count(), 700);
    // Every showing of the progress, with its text at that moment.
    struct ShowLog : QObject {
        QStringList texts;
        bool eventFilter(QObject* watched, QEvent* event) override {
            // The text is read at the moment of showing, so the label must have its text before it
            // becomes visible. Returning false lets the label handle the event as usual.
            if (event->type() == QEvent::Show) texts << static_cast<QLabel*>(watched)->text();
            return false;
        }
    } log;
    QLabel& progress = controller->progressLabel();
    // Installed before the refresh so that the first showing is caught too. The log dies before
    // the window does, and Qt drops a destroyed filter by itself.
    progress.installEventFilter(&log);
    controller->RefreshIndex();
    // Still busy when the call returns: the build was started, not carried out on the spot.
    EXPECT_TRUE(controller->busy());
    QTRY_VERIFY_WITH_TIMEOUT(!controller->busy(), 30000);
    EXPECT_TRUE(log.texts.contains(U("Индексация заметок: 256 из 700"))) << log.texts.join('|').toStdString();
    EXPECT_FALSE(progress.isVisible());
    // Every note has "bulk", but 699 is in the last one alone, so a single result shows that both
    // words are required and that the final batch was indexed.
    Search("bulk 699");
    EXPECT_EQ(Results(), QStringList{"Note 699\nbulk text 699"});
}

// The index reads notes without building a document; it must see the words
// a reader sees, for every RTF the tests and the fuzzer know. The document's
// own text, not the export's: list numbers and bullets are no words.
TEST(PlainTextReader, GivesTheWordsOfTheDocumentReader) {
    // Spacing and punctuation may differ between the two readers; the order of the words and their
    // repeats may not.
    auto words = [](const QString& text) {
        return text.toCaseFolded().split(QRegularExpression(QStringLiteral("[^\\p{L}\\p{N}]+")), Qt::SkipEmptyParts);
    };
    int files = 0;
    for (const QString& folder : {QStringLiteral(KORVEL_TEST_DATA "/rtf"), QStringLiteral(KORVEL_TEST_DATA "/../../fuzz/corpus/rtf")}) {
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            QTextDocument document;
            ReadNoteText(bytes, &document);
            EXPECT_EQ(words(NotePlainText(bytes)), words(document.toPlainText())) << file.fileName().toStdString();
            ++files;
        }
    }
    // A folder that is missing gives the iterator nothing to walk, and the loop would then pass
    // without comparing anything.
    EXPECT_GT(files, 50);
}

}  // namespace
}  // namespace korvel
