// Saving a note of about 10 KB through the note session: with no history,
// with a history of 200 versions whose newest is recent (the save keeps
// nothing: the common case while typing), and with 200 versions when every
// save keeps one (once per ten minutes at most in use). The target: a save
// with 200 versions costs at most 1.2 times one without.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextDocument>

#include "notes/note_history.h"
#include "platform/app_dir.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "protection/note_cipher.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"
#include "workspace/note_session.h"
#include "workspace/program_state.h"
#include "workspace/shell_timers.h"

namespace {

using namespace korvel;

const QString kNote = QStringLiteral("77777777777777777777777777777777");

class SteppingClock : public Clock {
public:
    QDateTime Now() const override { return now; }
    QDateTime now{QDate(2026, 3, 14), QTime(9, 0, 0)};
};

enum class History { None, RecentNewest, KeptEverySave };

void SaveNote(benchmark::State& bench, History history) {
    QTemporaryDir dir;
    SetAppDir(dir.path() + QLatin1Char('/'));
    const QString folder = dir.path() + QStringLiteral("/base/") + kNote + QLatin1Char('/');
    QDir().mkpath(folder);
    QString text;
    for (int i = 0; text.size() < 10000; ++i) text += QStringLiteral("Строка заметки номер %1, with some words.\n").arg(i);
    WriteFileAtomically(folder + QStringLiteral("start.kvl"), text.toUtf8());
    WriteFileAtomically(folder + QStringLiteral("setup.kvl"),
                        "unlock\r\n" + kNote.toLatin1() + "\r\n8\r\n0\r\n16777215\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n");
    SteppingClock clock;
    SetProgramClock(&clock);
    if (history != History::None) {
        // 200 versions over the last day (thinning keeps them all).
        for (int i = 200; i >= 1; --i) {
            clock.now = QDateTime(QDate(2026, 3, 14), QTime(9, 0, 0)).addSecs(-i * 7 * 60);
            KeepNoteVersion(kNote, clock.now, KeepWhen::Always);
        }
        clock.now = QDateTime(QDate(2026, 3, 14), QTime(9, 0, 0));
    }
    SettingsStore store(dir.path() + QStringLiteral("/settings.json"));
    settings::WriteFirstRunDefaults(store, QStringLiteral("/opt/korvel/korvel"), dir.path() + QStringLiteral("/autostart"));
    store.WriteBool(settings::kSection, QStringLiteral("FRTF"), false);
    QObject owner;
    ShellTimers timers(&owner);
    ProgramState state;
    QTextDocument document;
    NoteSession session(state, timers, store, ProgramNoteCipher(), document);
    session.Begin(kNote);
    session.ReadClearText();
    int n = 0;
    for (auto _ : bench) {
        document.setPlainText(text + QString::number(++n));
        session.MarkEdited();
        // Kept every save: the clock moves past the ten minutes each time,
        // staying within the day so thinning drops nothing (only the cap).
        clock.now = clock.now.addSecs(history == History::KeptEverySave ? 11 * 60 : 1);
        session.Save();
    }
    SetProgramClock(nullptr);
    bench.counters["versions"] = double(NoteVersions(kNote).size());
}

void BM_SaveWithoutHistory(benchmark::State& state) { SaveNote(state, History::None); }
void BM_SaveWith200Versions(benchmark::State& state) { SaveNote(state, History::RecentNewest); }
void BM_SaveKeepingAVersionWith200(benchmark::State& state) { SaveNote(state, History::KeptEverySave); }
BENCHMARK(BM_SaveWithoutHistory)->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_SaveWith200Versions)->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_SaveKeepingAVersionWith200)->Unit(benchmark::kMicrosecond)->Iterations(100);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
