// Korvel: notes in a tree of categories. The program takes no arguments;
// its data lives beside the program file and its settings in the user's
// configuration folder.
#include <QDir>
#include <QGuiApplication>
#include <QFileInfo>
#include <QSessionManager>
#include <QThreadPool>
#include <chrono>
#include <thread>

#include "app/dark_look.h"
#include "app/korvel_application.h"
#include "app/main_window.h"
#include "i18n/qt_translations.h"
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

int main(int argc, char** argv) {
    korvel::KorvelApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Korvel"));
    app.setDesktopFileName(QStringLiteral("korvel"));
    app.setQuitOnLastWindowClosed(false);  // closing only hides to the tray
    korvel::ApplyDarkLook(app);
    // The interface is Russian as built in; Qt's own dialogs follow it.
    korvel::UseQtTranslations(true);

    // One copy per data folder: a later copy asks the running one to come
    // forward and ends before it shows a window or reads the catalogue. A
    // korvel-cli command writing into the folder is waited for; one that
    // does not finish in time (or a copy that does not answer) is never
    // worked alongside.
    korvel::InstanceGuard guard(korvel::AppDir());
    const korvel::InstanceGuard::Outcome instance = guard.Start();
    if (instance == korvel::InstanceGuard::Outcome::Answered) return 0;
    if (instance == korvel::InstanceGuard::Outcome::Busy) {
        korvel::UserDialogs().Error(
            QStringLiteral("Папка данных %1 занята (%2) и не освободилась за 10 секунд. Запустите Korvel снова позже.")
                .arg(QDir::toNativeSeparators(korvel::AppDir()), guard.busyHolder().describe()));
        return 1;
    }

    const QString program = korvel::ProgramFilePath();
    korvel::SettingsStore store(korvel::SettingsStore::DefaultPath(program));
    // Settings that cannot be read or saved never end the start: they are kept
    // in memory for this run and the user is told once.
    const QString settingsProblem = korvel::settings::PrepareAtStart(store, program, korvel::Autostart::DefaultDir());
    if (!settingsProblem.isEmpty()) korvel::UserDialogs().Error(settingsProblem);

    // The cipher holds the key of the codec password from start-up on.
    korvel::NoteCipher& cipher = korvel::ProgramNoteCipher();
    cipher.Initialise(korvel::settings::Read(store, korvel::settings::kCodecPassword));

    // Temporaries of writes that a kill cut short, an hour old or more, so
    // a write of another copy on a shared folder is never taken for one.
    const QString settingsFolder = QFileInfo(store.filePath()).absolutePath();
    QThreadPool::globalInstance()->start([settingsFolder] {
        korvel::RemoveStaleTemporaries(settingsFolder, 3600);
        korvel::RemoveStaleDataTemporaries(3600);
    });

    korvel::AppServices services;
    services.settings = &store;
    services.cipher = &cipher;
    korvel::SoundOutput sound;
    services.audio = &sound;
    korvel::Workspace workspace(store, &cipher);
    korvel::MainWindow window(workspace, services);
    guard.SetMainWindow(&window);

    // Logging out or a shutdown must not lose the note or the catalogue.
    korvel::TerminationSignals termination;
    QObject::connect(&termination, &korvel::TerminationSignals::terminationRequested, &window, &korvel::MainWindow::EndSession);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager&) { window.EndSession(); });
    // Everything is written by then: whatever still holds the program (a
    // dialog of the desktop, a stuck file system) must not keep the session
    // from ending.
    QObject::connect(&window, &korvel::MainWindow::sessionEnded, [] {
        std::thread([] {
            std::this_thread::sleep_for(std::chrono::seconds(5));
            std::_Exit(0);
        }).detach();
    });

    window.show();
    // The session may have ended while the first showing had a box open.
    if (window.sessionHasEnded()) return 0;
    return app.exec();
}
