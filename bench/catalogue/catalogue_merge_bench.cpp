// The three-way merge of two 10,000-node catalogues, each side a few hundred
// edits away from the base, against loading one such catalogue from its
// files. The aim: a merge takes at most twice a load.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <random>

#include "catalogue/catalogue_merge.h"
#include "catalogue/catalogue_store.h"

namespace {

using namespace korvel;

constexpr int kNodes = 10000;
constexpr int kEdits = 300;  // on each side

// The number is padded to 32 hexadecimal digits, so Id(255) is thirty zeros followed by ff.
QString Id(int n) { return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0')); }

// Three levels: 25 categories of 20 subcategories of 19 notes.
CatalogueTree MakeBase() {
    CatalogueTree tree;
    int made = 0;
    // A full category takes 1 + 20 * (1 + 19) = 401 nodes, so 24 of them use 9,624 and the 25th
    // gets the remaining 376: 18 full subcategories and one with 14 notes. The inner loops check
    // made as well, which ends the tree at exactly kNodes.
    while (made < kNodes) {
        CatalogueNode* top = tree.append(tree.root(), QStringLiteral("Категория %1").arg(made), made % 45, Id(made));
        ++made;
        for (int s = 0; s < 20 && made < kNodes; ++s) {
            CatalogueNode* sub = tree.append(*top, QStringLiteral("Подкатегория %1").arg(made), made % 45, Id(made));
            ++made;
            for (int n = 0; n < 19 && made < kNodes; ++n, ++made)
                tree.append(*sub, QStringLiteral("Заметка %1 notes").arg(made), made % 45, Id(made));
        }
    }
    return tree;
}

// Copies the three levels MakeBase builds; anything deeper would be left out. The note ids are
// carried over, so an untouched node has the same id in the base and on both sides.
CatalogueTree Clone(const CatalogueTree& from) {
    CatalogueTree to;
    for (const auto& a : from.root().children) {
        CatalogueNode* x = to.append(to.root(), a->caption, a->icon, a->noteId);
        for (const auto& b : a->children) {
            CatalogueNode* y = to.append(*x, b->caption, b->icon, b->noteId);
            for (const auto& c : b->children) to.append(*y, c->caption, c->icon, c->noteId);
        }
    }
    return to;
}

// The window's edits: new notes, notes deleted, renames (siblings re-sorted),
// icons, notes moved to another subcategory, a few subcategories deleted.
void Edit(CatalogueTree& tree, unsigned seed, int fresh) {
    // A fixed seed gives the same edits on every run, which keeps the figures comparable.
    std::mt19937 rng(seed);
    // Pointers into the tree, gathered once: the edits below add and move notes but no
    // subcategories, so the list only ever has to shrink.
    std::vector<CatalogueNode*> subs;
    tree.forEach([&](CatalogueNode& n) {
        if (n.depth() == 1) subs.push_back(&n);
    });
    for (int e = 0; e < kEdits; ++e) {
        const size_t which = rng() % subs.size();
        CatalogueNode* sub = subs[which];
        // Rounds 59, 119, 179, 239 and 299, five in all. The pointer leaves subs together with its
        // node, or a later round could draw a subcategory that is gone.
        if (e % 60 == 59) {  // now and then a whole subcategory goes
            tree.remove(sub);
            subs.erase(subs.begin() + static_cast<long>(which));
            continue;
        }
        // Deletes and moves can empty a subcategory, and the modulo below would then divide by
        // zero. The round is used up all the same, so kEdits is an upper bound on the edits made.
        if (sub->children.empty()) continue;
        CatalogueNode* note = sub->children[rng() % sub->children.size()].get();
        switch (rng() % 5) {
        case 0:
            tree.append(*sub, QStringLiteral("Новая категория"), 0, Id(fresh++));
            break;
        case 1:
            tree.remove(note);
            break;
        case 2:
            note->caption += QStringLiteral(" 2");
            // The sort works on the child list directly and covers all the siblings, so one rename
            // can shift notes that were not edited; the renumber has to come after it.
            std::stable_sort(sub->children.begin(), sub->children.end(),
                             [](const auto& a, const auto& b) { return a->caption.localeAwareCompare(b->caption) < 0; });
            CatalogueTree::renumber(*sub);
            break;
        case 3:
            note->icon = static_cast<int>(rng() % 45);
            break;
        case 4:
            // The target comes from the surviving subcategories, so a note is never moved into a
            // removed one.
            tree.moveTo(note, *subs[rng() % subs.size()]);
            break;
        }
    }
}

struct Fixture {
    // Both copies are taken before any edit, so base stays the common ancestor. The members are
    // initialised in the order they are declared, which must keep base first.
    Fixture() : base(MakeBase()), ours(Clone(base)), theirs(Clone(base)) {
        // New notes are numbered from 1,000,000 on one side and 2,000,000 on the other. With at
        // most 300 made on each, their ids meet neither each other nor the base's, which end at
        // 9,999.
        Edit(ours, 1, 1000000);
        Edit(theirs, 2, 2000000);
        dir = temp.path() + QLatin1Char('/');
        // The load benchmarks read an edited side, so they build a tree of the same kind as the
        // merge is given.
        SaveCatalogue(theirs, CatalogueFiles::In(dir));
    }
    CatalogueTree base, ours, theirs;
    QTemporaryDir temp;
    QString dir;
};

// Built by the first benchmark that asks, ahead of its timed loop, then shared by the rest, which
// must leave it unchanged.
Fixture& Data() {
    static Fixture fixture;
    return fixture;
}

void BM_LoadCatalogue10k(benchmark::State& state) {
    const CatalogueFiles files = CatalogueFiles::In(Data().dir);
    for (auto _ : state) {
        CatalogueTree tree;
        // The nodes come from the first file; the ids and icons are attached to them afterwards,
        // so the two calls cannot be swapped.
        LoadTreeText(tree, files.tre);
        AttachNodeData(tree, files.ids, files.ims);
        benchmark::DoNotOptimize(tree.count());
    }
}
BENCHMARK(BM_LoadCatalogue10k)->Unit(benchmark::kMillisecond);

// The load as the program does it: the three files read as one set.
void BM_ReadSnapshotAndBuild10k(benchmark::State& state) {
    const CatalogueFiles files = CatalogueFiles::In(Data().dir);
    for (auto _ : state) {
        CatalogueTree tree;
        BuildCatalogue(tree, ReadCatalogueSnapshot(files));
        benchmark::DoNotOptimize(tree.count());
    }
}
BENCHMARK(BM_ReadSnapshotAndBuild10k)->Unit(benchmark::kMillisecond);

void BM_Merge10k(benchmark::State& state) {
    const Fixture& d = Data();
    for (auto _ : state) {
        CatalogueMerge m = MergeCatalogues(d.base, d.ours, d.theirs);
        benchmark::DoNotOptimize(m.tree.count());
    }
    // One more merge outside the timed loop, since the results made inside it are gone. The
    // counters describe the outcome of the merge, not its speed.
    const CatalogueMerge m = MergeCatalogues(d.base, d.ours, d.theirs);
    state.counters["nodes"] = m.tree.count();
    state.counters["conflicts"] = static_cast<double>(m.conflicts.size());
    state.counters["reparented"] = static_cast<double>(m.reparented.size());
}
BENCHMARK(BM_Merge10k)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
