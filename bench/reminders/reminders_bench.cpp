// One reminder scanner pass over a data folder of 10,000 notes, 1,000 of
// them with a reminder, against the floor of reading the same files with
// the shell: cat base/*/remind.kvl > /dev/null. The target is a pass of at
// most twice the floor.
//
//   reminders_bench --benchmark_format=console
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

#include "reminders/reminder_scan.h"

namespace {

// kNotes must be a multiple of kReminders: a reminder goes to every (10000 / 1000) = 10th note,
// and the scan is checked against these exact counts.
constexpr int kNotes = 10000;
constexpr int kReminders = 1000;

// Makes the data folder on the first call and keeps it for the whole process; the static
// QTemporaryDir removes it at exit.
const QTemporaryDir& Folder() {
    static QTemporaryDir dir = [] {
        QTemporaryDir d;
        const QDate today = QDate::currentDate();
        for (int i = 0; i < kNotes; ++i) {
            // The number in hex, padded to 32 digits: note 1 ends in 1eef. The largest product,
            // 9999 * 7919, fits in 32 bits, so no two notes share a folder.
            const QString id = QStringLiteral("%1").arg(i * 7919u, 32, 16, QLatin1Char('0'));
            const QString folder = d.filePath("base/" + id);
            QDir().mkpath(folder);
            QFile text(folder + "/start.kvl");
            text.open(QIODevice::WriteOnly);
            text.write("some note text\r\n");
            QFile setup(folder + "/setup.kvl");
            setup.open(QIODevice::WriteOnly);
            setup.write("unlock\r\n" + id.toLatin1() + "\r\n8\r\n0\r\n0\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n");
            if (i % (kNotes / kReminders) != 0) continue;
            QFile remind(folder + "/remind.kvl");
            remind.open(QIODevice::WriteOnly);
            // Spreads the dates from four days ago to four days ahead. Note 130 gets today's date,
            // then 11 and 10 in the next two fields.
            const QDate date = today.addDays(i % 9 - 4);
            remind.write(QStringLiteral("remind\r\n%1\r\n%2\r\n%3\r\n0\r\nНапоминание %4\r\n")
                             .arg(date.toString("dd.MM.yyyy"))
                             .arg(i % 24 + 1)
                             .arg(i % 60)
                             .arg(i)
                             .toLocal8Bit());
        }
        return d;
    }();
    return dir;
}

void BM_ScannerPass(benchmark::State& state) {
    const QString base = Folder().filePath("base");
    for (auto _ : state) {
        const korvel::ScanResult result = korvel::ScanReminders(base, QDateTime::currentDateTime());
        // A pass that misses notes or reminders would look fast, so wrong counts mark the run as
        // failed.
        if (result.noteCount != kNotes || result.reminderCount != kReminders) state.SkipWithError("wrong counts");
        benchmark::DoNotOptimize(result.entries.size());
    }
}
BENCHMARK(BM_ScannerPass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CatReminderFiles(benchmark::State& state) {
    // The pattern matches only the folders with a reminder, so cat gets 1,000 names, but the shell
    // still has to look through all 10,000 folders.
    const QByteArray command = "cd '" + QFile::encodeName(Folder().path()) + "' && cat base/*/remind.kvl > /dev/null";
    for (auto _ : state) {
        if (std::system(command.constData()) != 0) state.SkipWithError("cat failed");
    }
}
// Wall time is needed here: the work is done in the shell and cat, whose CPU time is not this
// process's own.
BENCHMARK(BM_CatReminderFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Creates the files before any benchmark starts, so none of them pays for it.
    Folder();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
