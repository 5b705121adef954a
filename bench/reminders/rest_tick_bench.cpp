// What one tick at rest costs over a data folder (bench/reminders/make_notes.py
// makes one): a reminder pass (every 50 s) and a change-watch tick (every
// 20 s), each with the note folder watch and with the watch given up (the
// fallback: every folder looked at, as when the system's watch limit is
// reached), as CPU time of this thread and as a share of a core at its
// interval; also the watch's setup and the reminder pass's whole read every
// 30 minutes. The at-rest target for the whole program is 0.2% of a core
// (bench/reminders/at_rest.sh measures the program itself).
//
//   QT_QPA_PLATFORM=offscreen rest_tick_bench DATA_DIR [TICKS]
//
// Nothing in the folder is changed: it holds no unnamed folder and no
// conflict copy, so a tick only looks.
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextDocument>

#include <cstdio>
#include <functional>
#include <sys/resource.h>

#include "catalogue/catalogue_tree.h"
#include "platform/app_dir.h"
#include "platform/note_folder_watch.h"
#include "reminders/reminder_scan.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"
#include "workspace/workspace.h"

using namespace korvel;

namespace {

double ThreadCpuMs() {
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double Cpu(const std::function<void()>& work) {
    const double start = ThreadCpuMs();
    work();
    return ThreadCpuMs() - start;
}

double Average(int ticks, const std::function<void()>& work) {
    double total = 0;
    for (int i = 0; i < ticks; ++i) total += Cpu(work);
    return total / ticks;
}

void Line(const char* what, double ms, double intervalSeconds) {
    std::printf("  %-46s %9.2f ms  = %6.3f%% of a core every %g s\n", what, ms, ms / (intervalSeconds * 1e3) * 100,
                intervalSeconds);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: rest_tick_bench DATA_DIR [TICKS]\n");
        return 2;
    }
    const int ticks = argc > 2 ? std::atoi(argv[2]) : 5;
    SetAppDir(QString::fromLocal8Bit(argv[1]));
    const QString base = AppDir() + QStringLiteral("base/");
    QTemporaryDir machine;
    SettingsStore store(machine.filePath("settings.json"));
    settings::WriteFirstRunDefaults(store, "/opt/korvel/korvel", machine.filePath("autostart"));

    for (const bool watched : {true, false}) {
        std::printf("%s\n", watched ? "with the note folder watch:" : "watch limit reached (every folder looked at):");
        Workspace workspace(store, nullptr);
        QTextDocument document;
        workspace.AttachDocument(document);
        workspace.catalogue().Load();
        NoteFolderWatch& watch = workspace.folderWatch();
        if (!watched) watch.SetWatchLimitForTests(0);
        const double setup = Cpu([&] { watch.Start(); });
        if (watched && watch.state() != NoteFolderWatch::State::Watching) {
            std::fprintf(stderr, "the watch did not start: %s\n", qPrintable(watch.givenUpReason()));
            return 1;
        }
        std::printf("  %d notes in the tree\n", workspace.tree().count());
        if (watched) std::printf("  %-46s %9.2f ms  once, on its own thread\n", "setting up the watch", setup);

        const double firstTick = Cpu([&] { workspace.CatalogueWatch(); });
        Line("change watch, first tick (every folder)", firstTick, 20);
        Line("change watch, a tick at rest", Average(ticks, [&] { workspace.CatalogueWatch(); }), 20);

        ReminderPassCache cache;
        const int reader = watch.AddReader();
        const QDateTime now = QDateTime::currentDateTime();
        const double firstPass = Cpu([&] { cache.Pass(base, now, watch.Take(reader)); });
        Line("reminder pass, first (every folder)", firstPass, 50);
        Line("reminder pass at rest", Average(ticks, [&] { cache.Pass(base, now, watch.Take(reader)); }), 50);
        if (watched) Line("reminder pass's whole read, every 30 min", firstPass, 30 * 60);
    }
    return 0;
}
