// Load and save of a catalogue of 100,000 nodes, against the bare work of
// reading the three files and splitting their lines; and the time to the
// first showing of the main window with that catalogue.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeView>

#include "app/main_window.h"
#include "catalogue/catalogue_store.h"
#include "platform/app_dir.h"
#include "platform/dialogs.h"
#include "platform/line_file.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"

namespace {

using namespace korvel;

constexpr int kNodes = 100000;

// A bushy tree: 100 top-level categories, each with subcategories three deep.
void MakeCatalogue(const QString& dir) {
    CatalogueTree tree;
    int made = 0;
    CatalogueNode* last[4] = {};
    while (made < kNodes) {
        const int depth = made % 10 == 0 ? 0 : 1 + (made % 3);
        CatalogueNode& parent = depth == 0 ? tree.root() : *last[depth - 1];
        last[depth] = tree.append(parent, QStringLiteral("Категория %1 notes").arg(made), made % 45,
                                  QStringLiteral("%1").arg(made, 32, 16, QLatin1Char('0')));
        for (int d = depth + 1; d < 4; ++d) last[d] = last[depth];
        ++made;
    }
    SaveCatalogue(tree, CatalogueFiles::In(dir));
}

struct Fixture {
    Fixture() {
        dir = temp.path() + QLatin1Char('/');
        MakeCatalogue(dir);
    }
    QTemporaryDir temp;
    QString dir;
};

Fixture& Data() {
    static Fixture fixture;
    return fixture;
}

void BM_ReadAndSplitBaseline(benchmark::State& state) {
    const CatalogueFiles files = CatalogueFiles::In(Data().dir);
    for (auto _ : state) {
        qsizetype lines = 0;
        for (const QString& path : {files.tre, files.ids, files.ims}) lines += ReadLineFile(path).lines.size();
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_ReadAndSplitBaseline)->Unit(benchmark::kMillisecond);

void BM_LoadCatalogue(benchmark::State& state) {
    const CatalogueFiles files = CatalogueFiles::In(Data().dir);
    for (auto _ : state) {
        CatalogueTree tree;
        LoadTreeText(tree, files.tre);
        AttachNodeData(tree, files.ids, files.ims);
        benchmark::DoNotOptimize(tree.count());
    }
}
BENCHMARK(BM_LoadCatalogue)->Unit(benchmark::kMillisecond);

void BM_SaveCatalogue(benchmark::State& state) {
    const CatalogueFiles files = CatalogueFiles::In(Data().dir);
    CatalogueTree tree;
    LoadTreeText(tree, files.tre);
    AttachNodeData(tree, files.ids, files.ims);
    QTemporaryDir out;
    const CatalogueFiles target = CatalogueFiles::In(out.path() + QLatin1Char('/'));
    for (auto _ : state) SaveCatalogue(tree, target);
}
BENCHMARK(BM_SaveCatalogue)->Unit(benchmark::kMillisecond);

void BM_FirstShowingOfMainWindow(benchmark::State& state) {
    SetAppDir(Data().dir);
    QTemporaryDir config;
    SettingsStore store(config.path() + QStringLiteral("/settings.json"));
    settings::WriteFirstRunDefaults(store, QStringLiteral("/opt/korvel/korvel"), config.path() + QStringLiteral("/autostart"));
    for (auto _ : state) {
        AppServices services;
        services.settings = &store;
        MainWindow window(services);
        window.show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window.tree().count());
        state.PauseTiming();
        window.hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstShowingOfMainWindow)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
