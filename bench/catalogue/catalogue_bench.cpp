// The catalogue at 100,000 nodes, in the running program (a Workspace under
// its main window, offscreen): load and save of the catalogue files, a new
// node, a move, a delete with its archive, the tree's find box and one tick
// of the change watch with nothing changed. The operations a user waits for
// are printed at the end against their 50 ms target.
//
//   build-test/bench/catalogue/catalogue_bench [--benchmark_filter=...]
//
// The data folder (100,000 note folders, made once per run, about 20 s) is
// under TMPDIR; the save is timed there with its flushes, and again on
// /dev/shm, where a flush costs nothing: the difference is the disk's.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThread>
#include <QTreeView>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <map>
#include <unistd.h>

#include "app/main_window.h"
#include "catalogue/catalogue_model.h"
#include "catalogue/catalogue_store.h"
#include "catalogue/ui/catalogue_actions.h"
#include "notes/sync_conflicts.h"
#include "platform/app_dir.h"
#include "platform/atomic_file.h"
#include "platform/dialogs.h"
#include "platform/line_file.h"
#include "platform/note_folder_watch.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"
#include "workspace/note_adoption.h"
#include "workspace/note_session.h"
#include "workspace/workspace.h"

namespace {

using namespace korvel;

constexpr int kNodes = 100000;
constexpr double kTargetMs = 50;

QString Id(int i) { return QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')); }

// As bench/search/make_catalogue.py lays it out: 20 categories of 10
// sections each, the notes spread evenly below them.
CatalogueTree MakeTree() {
    CatalogueTree tree;
    constexpr int kTops = 20, kSubs = 10;
    const int leaves = kNodes - kTops - kTops * kSubs;
    int made = 0;
    for (int t = 0; t < kTops; ++t) {
        CatalogueNode* top = tree.append(tree.root(), QStringLiteral("Категория %1").arg(t + 1), 1, Id(made++));
        for (int s = 0; s < kSubs; ++s) {
            CatalogueNode* sub = tree.append(*top, QStringLiteral("Раздел %1.%2").arg(t + 1).arg(s + 1), 2, Id(made++));
            const int slot = t * kSubs + s;
            const int count = leaves / (kTops * kSubs) + (slot < leaves % (kTops * kSubs) ? 1 : 0);
            for (int n = 0; n < count; ++n)
                tree.append(*sub, QStringLiteral("Заметка %1.%2.%3").arg(t + 1).arg(s + 1).arg(n + 1), 0, Id(made++));
        }
    }
    return tree;
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write %s", qPrintable(path));
}

// The catalogue files, and with notes = true a note folder for every node
// (a short text and its settings lines: the operations never read more).
void MakeDataFolder(const QString& dir, bool notes) {
    const CatalogueTree tree = MakeTree();
    SaveCatalogue(tree, CatalogueFiles::In(dir));
    if (!notes) return;
    QDir().mkpath(dir + QStringLiteral("base"));
    tree.forEach([&](const CatalogueNode& node) {
        const QString folder = dir + QStringLiteral("base/") + node.noteId;
        QDir().mkdir(folder);
        WriteBytes(folder + QStringLiteral("/start.kvl"), "{\\rtf1\\ansi " + node.caption.toUtf8() + "\\par}");
        WriteBytes(folder + QStringLiteral("/setup.kvl"),
                   "unlock\r\n" + node.noteId.toLatin1() + "\r\n8\r\n13027525\r\n2170653\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n");
    });
}

// The delete asks twice: whether to delete (yes) and whether to make a
// backup first (no). Anything else shown is a fault of the benchmark.
class BenchDialogs : public Dialogs {
public:
    void Error(const QString& text) override { qFatal("error shown: %s", qPrintable(text)); }
    bool Confirm(const QString&) override {
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void Information(const QString&) override {}
    void Plain(const QString&) override {}
    bool PlainWithCheckBox(const QString&, const QString&) override { return true; }
    int ExecModal(QDialog&) override { return 0; }
    std::deque<bool> answers;
};

struct Program {
    Program() {
        if (!temp.isValid()) qFatal("no temporary folder");
        dir = temp.path() + QLatin1Char('/');
        QElapsedTimer made;
        made.start();
        MakeDataFolder(dir, true);
        std::fprintf(stderr, "data folder of %d notes made in %.1f s\n", kNodes, made.elapsed() / 1000.0);
        SetAppDir(dir);
        SetUserDialogs(&dialogs);
        store = std::make_unique<SettingsStore>(config.path() + QStringLiteral("/settings.json"));
        settings::WriteFirstRunDefaults(*store, QStringLiteral("/opt/korvel/korvel"), config.path() + QStringLiteral("/autostart"));
        store->WriteBool(settings::kSection, QString::fromLatin1(settings::kHideAudioError.name), true);
        workspace = std::make_unique<Workspace>(*store, nullptr);
        AppServices services;
        services.settings = store.get();
        services.trayAvailable = [] { return false; };
        services.autostartDir = config.path() + QStringLiteral("/autostart");
        window = std::make_unique<MainWindow>(*workspace, services);
        window->show();
        Settle();
    }
    ~Program() { SetUserDialogs(nullptr); }

    // Events the operation posted (the view's layout, its repaint) are part
    // of it; the timers stay out of the measurements.
    void Settle() {
        ShellTimers& t = workspace->timers();
        for (QTimer* timer : {&t.autosave, &t.autosaveShown, &t.updateCheck, &t.relock, &t.reminderScan, &t.saveTree,
                              &t.changeWatch})
            timer->stop();
        QCoreApplication::processEvents();
    }
    CatalogueActions& actions() { return *window->features().catalogue; }
    CatalogueNode& node(int t, int s, int n) {
        CatalogueNode& top = *workspace->tree().root().children[size_t(t)];
        CatalogueNode& sub = *top.children[size_t(s)];
        return n < 0 ? sub : *sub.children[size_t(n)];
    }

    QTemporaryDir temp;
    QTemporaryDir config;
    QString dir;
    BenchDialogs dialogs;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<MainWindow> window;
};

Program& TheProgram() {
    static Program program;
    return program;
}

// ---------------------------------------------------------------- the files

void BM_ReadAndSplitBaseline(benchmark::State& state) {
    const CatalogueFiles files = CatalogueFiles::In(TheProgram().dir);
    for (auto _ : state) {
        qsizetype lines = 0;
        for (const QString& path : {files.tre, files.ids, files.ims}) lines += ReadLineFile(path).lines.size();
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_ReadAndSplitBaseline)->Unit(benchmark::kMillisecond);

// The load of the start: read as one set, checked against test.sum, the
// tree built and shown.
void BM_LoadCatalogue(benchmark::State& state) {
    Program& p = TheProgram();
    for (auto _ : state) {
        p.workspace->catalogue().Load();
        p.Settle();
    }
}
BENCHMARK(BM_LoadCatalogue)->Unit(benchmark::kMillisecond);

// The window's first showing over the catalogue: the load, the look for
// sync tools' conflict copies, the tree shown (the start-up's part that
// grows with the notes; startup.py times the whole program).
void BM_FirstShowing(benchmark::State& state) {
    Program& p = TheProgram();
    for (auto _ : state) {
        Workspace workspace(*p.store, nullptr);
        AppServices services;
        services.settings = p.store.get();
        services.trayAvailable = [] { return false; };
        MainWindow window(workspace, services);
        window.show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(workspace.tree().count());
        state.PauseTiming();
        window.hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstShowing)->Unit(benchmark::kMillisecond)->Iterations(2);

// The floor of a save on this disk: the four files' bytes written beside
// their targets, each flushed, renamed into place, the folder flushed.
void BM_SaveFlushBaseline(benchmark::State& state) {
    const CatalogueFiles files = CatalogueFiles::In(TheProgram().dir);
    QList<QByteArray> bytes;
    for (const QString& path : {files.ids, files.ims, files.tre, files.sum}) bytes << ReadWholeFile(path);
    QTemporaryDir out;
    const QByteArray folder = QFile::encodeName(out.path());
    for (auto _ : state) {
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const QByteArray temp = folder + "/f" + QByteArray::number(i) + ".tmp";
            const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || ::write(fd, bytes[i].constData(), size_t(bytes[i].size())) != bytes[i].size()) qFatal("write");
            ::fsync(fd);
            ::close(fd);
            ::rename(temp.constData(), (folder + "/f" + QByteArray::number(i)).constData());
        }
        const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::fsync(dirFd);
        ::close(dirFd);
    }
}
BENCHMARK(BM_SaveFlushBaseline)->Unit(benchmark::kMillisecond);

// The program's save: the set written atomically (temporaries, flushes,
// the record, the renames, test.sum).
void BM_SaveCatalogue(benchmark::State& state) {
    Program& p = TheProgram();
    for (auto _ : state) p.workspace->SaveCatalogueNow();
}
BENCHMARK(BM_SaveCatalogue)->Unit(benchmark::kMillisecond);

// The same save where a flush costs nothing (tmpfs): what the program
// itself spends.
void BM_SaveCatalogueWithoutFlushCost(benchmark::State& state) {
    QTemporaryDir shm(QStringLiteral("/dev/shm/korvel-bench-XXXXXX"));
    if (!shm.isValid()) return state.SkipWithError("no /dev/shm");
    const QString dir = shm.path() + QLatin1Char('/');
    MakeDataFolder(dir, false);
    SetAppDir(dir);
    {
        Workspace workspace(*TheProgram().store, nullptr);
        workspace.catalogue().Load();
        for (auto _ : state) workspace.SaveCatalogueNow();
    }
    SetAppDir(TheProgram().dir);
}
BENCHMARK(BM_SaveCatalogueWithoutFlushCost)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- the tree's commands

// "Новая категория" beside a note in the middle of the tree: the node, its
// note folder, the node selected and its note opened.
void BM_NewNode(benchmark::State& state) {
    Program& p = TheProgram();
    CatalogueNode& place = p.node(10, 5, 100);
    for (auto _ : state) {
        state.PauseTiming();
        p.workspace->SelectNode(&place);
        p.Settle();
        state.ResumeTiming();
        p.actions().NewCategory();
        p.Settle();
    }
}
BENCHMARK(BM_NewNode)->Unit(benchmark::kMillisecond);

// A note moved from one section to another and back, both open in the view.
void BM_MoveNode(benchmark::State& state) {
    Program& p = TheProgram();
    CatalogueNode& from = p.node(10, 5, -1);
    CatalogueNode& to = p.node(15, 2, -1);
    QTreeView& view = p.window->treeView();
    view.expand(p.workspace->model().indexFor(&from));
    view.expand(p.workspace->model().indexFor(&to));
    p.Settle();
    CatalogueNode* node = from.children[from.children.size() / 2].get();
    bool there = false;
    for (auto _ : state) {
        if (!p.actions().MoveNode(node, there ? &from : &to)) return state.SkipWithError("not moved");
        p.Settle();
        there = !there;
    }
}
BENCHMARK(BM_MoveNode)->Unit(benchmark::kMillisecond);

// "Удалить": a note made for it is archived into deleted/, its node
// removed, the catalogue written, its folder emptied.
void BM_DeleteNode(benchmark::State& state) {
    Program& p = TheProgram();
    CatalogueNode& place = p.node(10, 5, 200);
    for (auto _ : state) {
        state.PauseTiming();
        p.workspace->SelectNode(&place);
        p.actions().NewCategory();
        p.workspace->SaveCatalogueNow();
        p.Settle();
        const int before = p.workspace->tree().count();
        p.dialogs.answers = {true, false};  // delete it; no backup
        state.ResumeTiming();
        p.actions().DeleteNote();
        p.Settle();
        state.PauseTiming();
        if (p.workspace->tree().count() != before - 1) return state.SkipWithError("not deleted");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DeleteNode)->Unit(benchmark::kMillisecond);

// The find box: the text is in no caption (every node looked at).
void BM_TreeSearchNothingFound(benchmark::State& state) {
    Program& p = TheProgram();
    p.workspace->SelectNode(&p.node(0, 0, 0));
    p.Settle();
    for (auto _ : state) {
        if (p.actions().FindInTree(QStringLiteral("нет такой"))) return state.SkipWithError("found");
        p.Settle();
    }
}
BENCHMARK(BM_TreeSearchNothingFound)->Unit(benchmark::kMillisecond);

// The find box: a caption half-way down the tree from the selected node.
void BM_TreeSearchFound(benchmark::State& state) {
    Program& p = TheProgram();
    for (auto _ : state) {
        state.PauseTiming();
        p.workspace->SelectNode(&p.node(0, 0, 0));
        p.Settle();
        state.ResumeTiming();
        if (!p.actions().FindInTree(QStringLiteral("заметка 10.5.300"))) return state.SkipWithError("not found");
        p.Settle();
    }
}
BENCHMARK(BM_TreeSearchFound)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- the change watch

// One tick with nothing changed on disk, as the timer runs it, once the
// watch of the note folders is up and the ticks after the tree's last
// change have looked at every node.
void BM_ChangeWatchTick(benchmark::State& state) {
    Program& p = TheProgram();
    p.workspace->SelectNode(&p.node(3, 3, 3));
    p.Settle();
    p.workspace->CatalogueWatch();
    NoteFolderWatch& watch = p.workspace->folderWatch();
    for (int waited = 0; watch.state() == NoteFolderWatch::State::Starting && waited < 600; ++waited) QThread::msleep(100);
    if (watch.state() != NoteFolderWatch::State::Watching)
        std::fprintf(stderr, "the folder watch is not up: %s\n", qPrintable(watch.givenUpReason()));
    for (int settle = 0; settle < 2; ++settle) p.workspace->CatalogueWatch();
    p.Settle();
    for (auto _ : state) {
        p.workspace->CatalogueWatch();
        p.Settle();
    }
}
BENCHMARK(BM_ChangeWatchTick)->Unit(benchmark::kMillisecond);

// Its steps that look at every note folder, each on its own.
void BM_TickStepSyncConflicts(benchmark::State& state) {
    Program& p = TheProgram();
    for (auto _ : state) benchmark::DoNotOptimize(FindSyncConflicts(p.dir));
}
BENCHMARK(BM_TickStepSyncConflicts)->Unit(benchmark::kMillisecond);

void BM_TickStepUnnamedFolders(benchmark::State& state) {
    Program& p = TheProgram();
    for (auto _ : state) benchmark::DoNotOptimize(UnnamedNoteFolders(p.workspace->tree()));
}
BENCHMARK(BM_TickStepUnnamedFolders)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- the summary

// Prints each figure once more at the end, against its target.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred) times_[run.benchmark_name()] = run.GetAdjustedRealTime();  // ms
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        static const std::map<std::string, bool> kTargeted = {
            {"BM_SaveCatalogue", true},          {"BM_SaveCatalogueWithoutFlushCost", true},
            {"BM_NewNode", true},                {"BM_MoveNode", true},
            {"BM_DeleteNode", true},             {"BM_TreeSearchNothingFound", true},
            {"BM_TreeSearchFound", true},        {"BM_ChangeWatchTick", true}};
        std::printf("\n%d nodes, target %.0f ms:\n", kNodes, kTargetMs);
        for (const auto& [name, ms] : times_) {
            const bool targeted = kTargeted.count(name) > 0;
            std::printf("  %-36s %9.2f ms  %s\n", name.c_str(), ms,
                        !targeted ? "" : ms <= kTargetMs ? "ok" : "OVER");
        }
        std::fflush(stdout);
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        qputenv(name, (home.path() + QLatin1Char('/') + QLatin1String(name)).toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
