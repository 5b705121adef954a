// What the place records add to a save of a 100,000-node catalogue: on the
// window's thread, the walk that takes the tree's records (at the load and
// at every save); on the records' own thread, telling which changed
// (nothing, and a rename) and, at the load, the baseline; against the save
// itself on a disk where a flush costs nothing (/dev/shm).
//
//   build-test/bench/catalogue/place_record_bench
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "catalogue/catalogue_store.h"
#include "catalogue/place_record.h"

namespace {

using namespace korvel;

constexpr int kNodes = 100000;

QString Id(int i) { return QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')); }

// As bench/catalogue/catalogue_bench.cpp lays it out: 20 categories of 10
// sections each, the notes spread evenly below them.
const CatalogueTree& Tree() {
    static const CatalogueTree tree = [] {
        CatalogueTree t;
        int made = 0;
        const int leaves = kNodes - 20 - 200;
        for (int c = 0; c < 20; ++c) {
            CatalogueNode* top = t.append(t.root(), QStringLiteral("Категория %1").arg(c + 1), 1, Id(made++));
            for (int s = 0; s < 10; ++s) {
                CatalogueNode* sub = t.append(*top, QStringLiteral("Раздел %1.%2").arg(c + 1).arg(s + 1), 2, Id(made++));
                const int slot = c * 10 + s;
                const int count = leaves / 200 + (slot < leaves % 200 ? 1 : 0);
                for (int n = 0; n < count; ++n)
                    t.append(*sub, QStringLiteral("Заметка %1.%2.%3").arg(c + 1).arg(s + 1).arg(n + 1), 0, Id(made++));
            }
        }
        return t;
    }();
    return tree;
}

// The baseline built from the load's records (the records' thread).
void BM_PlaceBaselineAtLoad(benchmark::State& state) {
    for (auto _ : state) {
        PlaceBaseline baseline;
        baseline.Reset(Tree());
        benchmark::DoNotOptimize(baseline.known());
    }
}
BENCHMARK(BM_PlaceBaselineAtLoad)->Unit(benchmark::kMillisecond);

// The window thread's share: every record of the tree, taken at the load,
// at each save and for the fill.
void BM_PlaceRecordsAll(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(PlaceBaseline::All(Tree()).size());
}
BENCHMARK(BM_PlaceRecordsAll)->Unit(benchmark::kMillisecond);

// A save where nothing changed since the last one: the walk and the
// comparison.
void BM_PlaceDiffNothingChanged(benchmark::State& state) {
    PlaceBaseline baseline;
    baseline.Reset(Tree());
    for (auto _ : state) benchmark::DoNotOptimize(baseline.Update(Tree()).size());
}
BENCHMARK(BM_PlaceDiffNothingChanged)->Unit(benchmark::kMillisecond);

// A rename: one record changed (the baseline told of the old caption).
void BM_PlaceDiffOneRename(benchmark::State& state) {
    CatalogueTree& tree = const_cast<CatalogueTree&>(Tree());
    CatalogueNode* node = tree.nodeAt(kNodes / 2);
    const QString caption = node->caption;
    PlaceBaseline baseline;
    baseline.Reset(tree);
    bool renamed = false;
    for (auto _ : state) {
        node->caption = renamed ? caption : caption + QStringLiteral(" (2)");
        renamed = !renamed;
        if (baseline.Update(tree).size() != 1) return state.SkipWithError("not one record");
    }
    node->caption = caption;
}
BENCHMARK(BM_PlaceDiffOneRename)->Unit(benchmark::kMillisecond);

// The save the diff follows, where a flush costs nothing.
void BM_SaveCatalogueOnShm(benchmark::State& state) {
    QTemporaryDir shm(QStringLiteral("/dev/shm/korvel-bench-XXXXXX"));
    if (!shm.isValid()) return state.SkipWithError("no /dev/shm");
    const CatalogueFiles files = CatalogueFiles::In(shm.path() + QLatin1Char('/'));
    for (auto _ : state) SaveCatalogue(Tree(), files);
}
BENCHMARK(BM_SaveCatalogueOnShm)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
