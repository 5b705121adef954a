// RTF reading and writing against Qt's own HTML importer and exporter, on a
// generated note of about 1 MB (Russian and English text, formats, tables).
//
//   rtf_bench --benchmark_format=console
//
// Besides the times, each benchmark reports in its counters the peak heap the
// operation used on top of what it started with, and the heap that the
// finished document itself holds ("doc_bytes"), measured by counting malloc.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <atomic>
#include <cstdlib>
#include <malloc.h>

#include "notes/rtf_reader.h"
#include "notes/rtf_writer.h"

// ---- heap accounting: every malloc family call, by usable size ----------
extern "C" {
// glibc's own allocator entry points. The replacements below have to go through these: a call to
// malloc from inside malloc would come straight back to itself.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);
}

namespace {
// Both counters are constant-initialised, so they already hold zero when library start-up code
// allocates before main.
std::atomic<long long> g_current{0};
std::atomic<long long> g_peak{0};

// Adds delta to the running total and raises the peak if the new total passes it. With a total of
// 100, a peak of 120 and a delta of 50, the peak becomes 150, and a later free of 50 leaves it
// there. The total comes from fetch_add's result rather than a second read, which could include
// another thread's change.
void account(long long delta) {
    long long now = g_current.fetch_add(delta, std::memory_order_relaxed) + delta;
    long long peak = g_peak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once another thread has stored a value at
    // least as high.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}
}  // namespace

extern "C" {
// Books the usable size, which may be larger than n, because free is given no size and has to
// subtract the very figure that was added here.
void* malloc(size_t n) {
    void* p = __libc_malloc(n);
    if (p) account(static_cast<long long>(malloc_usable_size(p)));
    return p;
}
void* calloc(size_t a, size_t b) {
    void* p = __libc_calloc(a, b);
    if (p) account(static_cast<long long>(malloc_usable_size(p)));
    return p;
}
void* realloc(void* old, size_t n) {
    // Taken before the call: realloc may move the block, and old must not be looked at afterwards.
    const long long before = old ? static_cast<long long>(malloc_usable_size(old)) : 0;
    void* p = __libc_realloc(old, n);
    // Books only the change: a block going from 24 to 40 usable bytes adds 16. If a nonzero
    // request fails, the old block stays allocated and the total is left alone; with size zero
    // glibc frees the block and returns null, so its bytes come off.
    if (p) account(static_cast<long long>(malloc_usable_size(p)) - before);
    else if (n == 0 && old) account(-before);
    return p;
}
void free(void* p) {
    // The size has to be read while the block is still allocated.
    if (p) account(-static_cast<long long>(malloc_usable_size(p)));
    __libc_free(p);
}
void* memalign(size_t alignment, size_t n) {
    void* p = __libc_memalign(alignment, n);
    if (p) account(static_cast<long long>(malloc_usable_size(p)));
    return p;
}
// memalign does the counting, so the block is booked once.
void* aligned_alloc(size_t alignment, size_t n) { return memalign(alignment, n); }
int posix_memalign(void** out, size_t alignment, size_t n) {
    void* p = memalign(alignment, n);
    // The error goes back as the return value, and *out is left untouched.
    if (!p) return 12;  // ENOMEM
    *out = p;
    return 0;
}
}

namespace {

// Both lists must keep twelve entries, since Words draws an index from 0 to 11 for either.
const char* const kRussian[] = {"заметка", "привет", "календарь", "напоминание", "таблица", "пароль", "текст",
                                "шрифт", "строка", "дерево", "каталог", "сохранение"};
const char* const kEnglish[] = {"note", "hello", "calendar", "reminder", "table", "password", "text",
                                "font", "line", "tree", "catalogue", "saving"};

QString Words(QRandomGenerator& rng, int count) {
    QString s;
    for (int i = 0; i < count; ++i) {
        if (i) s += QLatin1Char(' ');
        s += rng.bounded(2) ? QString::fromUtf8(kRussian[rng.bounded(12)]) : QString::fromLatin1(kEnglish[rng.bounded(12)]);
    }
    return s;
}

// About 1 MB of RTF.
QTextDocument* MakeNote() {
    auto* doc = new QTextDocument;
    // The fixed seed makes the same note on every run, so results can be compared. An added or
    // reordered draw changes all the random choices after it.
    QRandomGenerator rng(1234);
    QTextCursor c(doc);
    const QStringList families = {"DejaVu Sans Mono", "Tahoma", "DejaVu Serif"};
    const QColor colours[] = {QColor(197, 200, 198), QColor(255, 0, 0), QColor(0, 128, 0), QColor(20, 20, 200)};
    bool first = true;
    for (int p = 0; p < 1450; ++p) {
        QTextBlockFormat bf;
        bf.setAlignment(p % 7 == 0 ? Qt::AlignHCenter : Qt::AlignLeft);
        if (p % 5 == 0) bf.setLeftMargin(24);
        // A new document already has one empty block, and another follows each inserted table.
        // That block is formatted in place; inserting one there would leave an empty paragraph.
        if (first) c.setBlockFormat(bf), first = false;
        else c.insertBlock(bf);
        for (int r = 0; r < 6; ++r) {
            QTextCharFormat f;
            f.setFontFamilies(QStringList{families[rng.bounded(3)]});
            // Gives 8, 10, 12 or 14 points.
            f.setFontPointSize(8 + rng.bounded(4) * 2);
            if (rng.bounded(4) == 0) f.setFontWeight(QFont::Bold);
            if (rng.bounded(6) == 0) f.setFontItalic(true);
            if (rng.bounded(8) == 0) f.setFontUnderline(true);
            f.setForeground(colours[rng.bounded(4)]);
            if (rng.bounded(10) == 0) f.setBackground(QColor(255, 255, 0));
            c.insertText(Words(rng, 3 + rng.bounded(6)) + QLatin1Char(' '), f);
        }
        // True for p = 299, 599, 899 and 1199, so the note gets four tables of 32 cells.
        if (p % 300 == 299) {
            QTextTable* t = c.insertTable(8, 4);
            for (int row = 0; row < 8; ++row)
                for (int col = 0; col < 4; ++col) {
                    QTextCharFormat f;
                    f.setFontFamilies(QStringList{"Tahoma"});
                    f.setFontPointSize(9);
                    t->cellAt(row, col).firstCursorPosition().insertText(Words(rng, 2), f);
                }
            // insertTable leaves the cursor in the first cell; without this move the next
            // paragraphs would go into the table.
            c.movePosition(QTextCursor::End);
            first = true;
        }
    }
    return doc;
}

// Members are initialised in declaration order, so doc must stay first: rtf and html are made from
// it.
struct Fixture {
    QTextDocument* doc = MakeNote();
    QByteArray rtf = korvel::WriteRtf(*doc);
    QString html = doc->toHtml();
};

// Built on the first call, which comes from a benchmark, when main's QGuiApplication already
// exists. Being held by pointer, it is not destroyed at exit, after that object has gone.
Fixture& Data() {
    static Fixture* fixture = new Fixture;
    return *fixture;
}

// Heap held by a document made by make(), without any temporary use.
template <typename Make>
long long DocumentBytes(Make make) {
    // The fixture must exist by now, or building it would be counted as part of the document. The
    // callers therefore call Data() first.
    const long long before = g_current.load();
    auto* doc = new QTextDocument;
    make(doc);
    const long long bytes = g_current.load() - before;
    delete doc;
    return bytes;
}

template <typename Op>
void Measure(benchmark::State& state, Op op, long long docBytes, qsizetype inputBytes) {
    long long peakExtra = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const long long start = g_current.load();
        // account only ever raises the peak, so it is brought down to the current total before
        // each pass; otherwise an earlier high would hide this one. Starting at 50 MB and peaking
        // at 80 MB gives 30 MB extra.
        g_peak.store(start);
        state.ResumeTiming();
        op();
        peakExtra = std::max(peakExtra, g_peak.load() - start);
    }
    state.counters["input_bytes"] = static_cast<double>(inputBytes);
    state.counters["doc_bytes"] = static_cast<double>(docBytes);
    state.counters["peak_extra_bytes"] = static_cast<double>(peakExtra);
    state.counters["peak_per_doc"] = static_cast<double>(peakExtra) / static_cast<double>(docBytes);
    state.SetBytesProcessed(state.iterations() * inputBytes);
}

void BM_ReadRtf(benchmark::State& state) {
    Fixture& d = Data();
    const long long docBytes = DocumentBytes([&](QTextDocument* doc) { korvel::ReadRtf(d.rtf, doc); });
    // The document is local to the operation, so its destruction is timed too, and its heap is
    // released before the next pass reads its starting total.
    Measure(state, [&] {
        QTextDocument doc;
        korvel::ReadRtf(d.rtf, &doc);
        benchmark::DoNotOptimize(doc.characterCount());
    }, docBytes, d.rtf.size());
}

void BM_QtSetHtml(benchmark::State& state) {
    Fixture& d = Data();
    const long long docBytes = DocumentBytes([&](QTextDocument* doc) { doc->setHtml(d.html); });
    // The HTML is held as UTF-16, hence two bytes per character in the input size.
    Measure(state, [&] {
        QTextDocument doc;
        doc.setHtml(d.html);
        benchmark::DoNotOptimize(doc.characterCount());
    }, docBytes, d.html.size() * 2);
}

void BM_WriteRtf(benchmark::State& state) {
    Fixture& d = Data();
    // DocumentBytes measures a document it fills itself, so the RTF is read back into one for this
    // figure. The writing below is timed on the fixture's own document.
    const long long docBytes = DocumentBytes([&](QTextDocument* doc) { korvel::ReadRtf(d.rtf, doc); });
    Measure(state, [&] { benchmark::DoNotOptimize(korvel::WriteRtf(*d.doc).size()); }, docBytes, d.rtf.size());
}

void BM_QtToHtml(benchmark::State& state) {
    Fixture& d = Data();
    const long long docBytes = DocumentBytes([&](QTextDocument* doc) { korvel::ReadRtf(d.rtf, doc); });
    Measure(state, [&] { benchmark::DoNotOptimize(d.doc->toHtml().size()); }, docBytes, d.html.size() * 2);
}

BENCHMARK(BM_ReadRtf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtSetHtml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteRtf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtToHtml)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Must precede the QGuiApplication, which picks its platform plugin when constructed. A value
    // set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows, so anything left over stops the run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
