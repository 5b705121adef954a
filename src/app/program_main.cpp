#include "app/program_main.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QGuiApplication>
#include <QFileInfo>
#include <QSessionManager>
#include <QScopeGuard>
#include <QThread>
#include <atomic>
#include <chrono>
#include <memory>
#include <cstdio>
#include <ctime>
#include <thread>

#include "app/dark_look.h"
#include "app/korvel_application.h"
#include "app/main_window.h"
#include "i18n/qt_translations.h"
#include "notes/history_folders.h"
#include "notes/note_files.h"
#include "platform/app_dir.h"
#include "platform/atomic_file.h"
#include "platform/autostart.h"
#include "platform/dialogs.h"
#include "platform/sound_output.h"
#include "platform/ui/instance_guard.h"
#include "platform/termination_signals.h"
#include "protection/note_cipher.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"
#include "workspace/workspace.h"

namespace korvel {

namespace {

#ifdef KORVEL_TEST_HOOKS
// The start-up benchmark times the start to the moment the event loop first
// has nothing left to do: "korvel-idle <CLOCK_MONOTONIC ms>" on stderr.
void ReportFirstIdle() {
    if (!qEnvironmentVariableIsSet("KORVEL_REPORT_IDLE")) return;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QObject::connect(
        dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, [] {
            timespec now{};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            std::fprintf(stderr, "korvel-idle %lld\n", static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
            std::fflush(stderr);
        },
        Qt::SingleShotConnection);
}
#else
void ReportFirstIdle() {}
#endif

}  // namespace

int RunKorvel(int argc, char** argv, const std::function<void(MainWindow&, Workspace&)>& started) {
    KorvelApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Korvel"));
    app.setDesktopFileName(QStringLiteral("korvel"));
    app.setQuitOnLastWindowClosed(false);  // closing only hides to the tray
    ApplyDarkLook(app);
    // The interface is Russian as built in; Qt's own dialogs follow it.
    UseQtTranslations(true);

    // One copy per data folder: a later copy asks the running one to come
    // forward and ends before it shows a window or reads the catalogue. A
    // korvel-cli command writing into the folder is waited for; one that
    // does not finish in time (or a copy that does not answer) is never
    // worked alongside.
    InstanceGuard guard(AppDir());
    const InstanceGuard::Outcome instance = guard.Start();
    if (instance == InstanceGuard::Outcome::Answered) return 0;
    if (instance == InstanceGuard::Outcome::Busy) {
        UserDialogs().Error(
            QStringLiteral("Папка данных %1 занята (%2) и не освободилась за 10 секунд. Запустите Korvel снова позже.")
                .arg(QDir::toNativeSeparators(AppDir()), guard.busyHolder().describe()));
        return 1;
    }

    const QString program = ProgramFilePath();
    SettingsStore store(SettingsStore::DefaultPath(program));
    // Settings that cannot be read or saved never end the start: they are kept
    // in memory for this run and the user is told once.
    const QString settingsProblem = settings::PrepareAtStart(store, program, Autostart::DefaultDir());
    if (!settingsProblem.isEmpty()) UserDialogs().Error(settingsProblem);

    // The cipher holds the key of the codec password from start-up on.
    NoteCipher& cipher = ProgramNoteCipher();
    cipher.Initialise(settings::Read(store, settings::kCodecPassword));

    // Temporaries of writes that a kill cut short, an hour old or more, so
    // a write of another copy on a shared folder is never taken for one;
    // and versions that earlier builds (or a note folder put back by a sync
    // tool or another program) keep inside note folders, moved out to
    // history/. Nothing waits for them: the sweep (one look into every note
    // folder) runs only when a core would otherwise be idle, and stops at
    // the exit; what it did not reach, the next start finishes.
    const QString settingsFolder = QFileInfo(store.filePath()).absolutePath();
    std::atomic<bool> stopSweep{false};
    std::unique_ptr<QThread> sweep(QThread::create([settingsFolder, &stopSweep] {
        RemoveStaleTemporaries(settingsFolder, 3600);
        RemoveStaleDataTemporaries(3600, &stopSweep, [](const QString& noteId) { MoveOldHistory(noteId); });
    }));
    sweep->start(QThread::IdlePriority);
    const auto endSweep = qScopeGuard([&] {
        stopSweep = true;
        sweep->wait();
    });

    AppServices services;
    services.settings = &store;
    services.cipher = &cipher;
    SoundOutput sound;
    services.audio = &sound;
    Workspace workspace(store, &cipher);
    MainWindow window(workspace, services);
    guard.SetMainWindow(&window);

    // Logging out or a shutdown must not lose the note or the catalogue.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &window, &MainWindow::EndSession);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager&) { window.EndSession(); });
    // Everything is written by then: whatever still holds the program (a
    // dialog of the desktop, a stuck file system) must not keep the session
    // from ending.
    QObject::connect(&window, &MainWindow::sessionEnded, [] {
        std::thread([] {
            std::this_thread::sleep_for(std::chrono::seconds(5));
            std::_Exit(0);
        }).detach();
    });

    window.show();
    // The session may have ended while the first showing had a box open.
    if (window.sessionHasEnded()) return 0;
    if (started) started(window, workspace);
    ReportFirstIdle();
    return app.exec();
}

}  // namespace korvel
