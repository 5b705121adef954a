// Opening a note of about 1 MB (RTF) into the editor, against reading the
// file from disk; and the same for a note of about 10 KB.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextTable>

#include "app/main_window.h"
#include "workspace/workspace.h"
#include "catalogue/catalogue_tree.h"
#include "notes/rtf_writer.h"
#include "platform/app_dir.h"
#include "platform/dialogs.h"
#include "platform/line_file.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"

namespace {

using namespace korvel;

// Mixed Russian and English paragraphs with formats and a table now and then.
QByteArray MakeNote(int targetBytes) {
    // One document grows through all the batches, and paragraph counts on across them.
    QTextDocument doc;
    QTextCursor cursor(&doc);
    QTextCharFormat plain, bold, red;
    bold.setFontWeight(QFont::Bold);
    red.setForeground(QColor(200, 30, 30));
    int paragraph = 0;
    // The size that matters is that of the written RTF, so the whole document is written again
    // before each batch of 50 paragraphs. The result can pass targetBytes by up to one batch,
    // which is why the fixture records the real size.
    while (WriteRtf(doc).size() < targetBytes) {
        for (int i = 0; i < 50; ++i, ++paragraph) {
            cursor.insertText(QStringLiteral("Заметка %1: встреча в пятницу, ").arg(paragraph), plain);
            cursor.insertText(QStringLiteral("important "), bold);
            cursor.insertText(QStringLiteral("notes about the project and its plans. "), red);
            cursor.insertText(QStringLiteral("Проверить расписание и список задач."), plain);
            cursor.insertBlock();
            // A table follows paragraphs 39, 79, 119 and so on. The first batch already reaches
            // 39, so the small note has a table too.
            if (paragraph % 40 == 39) {
                QTextTable* table = cursor.insertTable(3, 3);
                // Cells are filled row by row: c = 5 is row 1, column 2.
                for (int c = 0; c < 9; ++c) table->cellAt(c / 3, c % 3).firstCursorPosition().insertText(QStringLiteral("ячейка %1").arg(c));
                // insertTable leaves the cursor in the first cell; without this move the following
                // paragraphs would be typed into the table.
                cursor.movePosition(QTextCursor::End);
            }
        }
    }
    return WriteRtf(doc);
}

struct Fixture {
    // Lays out a data folder with two notes, then opens the main window over it. The application
    // folder is set and the files are written and closed before the window is made, so that it
    // finds them when it loads the catalogue.
    Fixture() {
        dir = temp.path() + QLatin1Char('/');
        SetAppDir(dir);
        // Each id serves three times, as the folder's name, as the second line of setup.kvl and as
        // a line of test.ids, and must be the same in all of them.
        const QString ids[] = {QStringLiteral("11111111111111111111111111111111"), QStringLiteral("22222222222222222222222222222222")};
        // Index 0 is the large note and index 1 the small one; the benchmarks' arguments rely on
        // this order.
        const int sizes[] = {1024 * 1024, 10 * 1024};
        QByteArray tre, idsFile;
        for (int i = 0; i < 2; ++i) {
            const QString folder = dir + QStringLiteral("base/") + ids[i] + QLatin1Char('/');
            QDir().mkpath(folder);
            QFile text(folder + QStringLiteral("start.kvl"));
            text.open(QIODevice::WriteOnly);
            const QByteArray note = MakeNote(sizes[i]);
            text.write(note);
            text.close();
            bytes[i] = note.size();
            WriteLineFile(folder + QStringLiteral("setup.kvl"),
                          {QStringLiteral("unlock"), ids[i], "8", "0", "0", "0", "0", "0", ".jpg", ".jpg", ".jpg"});
            paths[i] = folder + QStringLiteral("start.kvl");
            // The caption and the id are added in the same pass, so line i of test.tre and line i
            // of test.ids belong to the same note.
            tre += "Note " + QByteArray::number(i) + "\r\n";
            idsFile += ids[i].toLatin1() + "\r\n";
        }
        QFile t(dir + "test.tre");
        t.open(QIODevice::WriteOnly);
        t.write(tre);
        t.close();
        QFile d(dir + "test.ids");
        d.open(QIODevice::WriteOnly);
        d.write(idsFile);
        d.close();
        // The file is created but left empty: no icons are given for the two notes.
        QFile m(dir + "test.ims");
        m.open(QIODevice::WriteOnly);
        m.close();
        store = std::make_unique<SettingsStore>(temp.path() + QStringLiteral("/settings.json"));
        settings::WriteFirstRunDefaults(*store, QStringLiteral("/opt/korvel/korvel"), temp.path() + QStringLiteral("/autostart"));
        AppServices services;
        services.settings = store.get();
        window = std::make_unique<MainWindow>(services);
        window->show();
        // The benchmarks pick nodes 0 and 1, so a catalogue that loaded otherwise stops the run
        // here instead of giving figures for the wrong thing.
        if (window->tree().count() != 2) qFatal("the catalogue did not load");
    }
    // Members are destroyed in reverse order: the window goes first, then the settings store it
    // was given a plain pointer to, and the folder on disk last.
    QTemporaryDir temp;
    QString dir;
    QString paths[2];
    qsizetype bytes[2] = {};
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<MainWindow> window;
};

// The first call creates a window, so it must come after main has made the QApplication. It
// happens ahead of a timed loop, which keeps the building of the notes out of the figures.
Fixture& Data() {
    static Fixture fixture;
    return fixture;
}

// The file was written shortly before and is read again and again, so the system's file cache will
// normally serve it: the figure is mostly the cost of opening and copying.
void BM_ReadFileBaseline(benchmark::State& state) {
    const QString path = Data().paths[state.range(0)];
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(file.readAll());
    }
    // Shows the size really written, which may be above the 1 MB or 10 KB asked for.
    state.SetLabel(QStringLiteral("%1 bytes").arg(Data().bytes[state.range(0)]).toStdString());
}
BENCHMARK(BM_ReadFileBaseline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_OpenNoteIntoEditor(benchmark::State& state) {
    MainWindow& window = *Data().window;
    // The argument is the note's place in the tree, which matches its index in paths and bytes
    // because the fixture listed the notes in that order.
    CatalogueNode* node = window.tree().nodeAt(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        window.workspace().OpenNote(node);
        // The loop itself runs no events, so work that the opening leaves posted, such as a
        // repaint, is not waited for here.
        benchmark::DoNotOptimize(window.editor().document()->characterCount());
    }
    state.SetLabel(QStringLiteral("%1 bytes").arg(Data().bytes[state.range(0)]).toStdString());
}
BENCHMARK(BM_OpenNoteIntoEditor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform when the QApplication is constructed, so this has to be set before it.
    // A value already in the environment is kept, which allows a run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    // Points the configuration folder at a temporary one, so the run stays away from the user's
    // own settings; home is declared before app and so outlives it.
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
