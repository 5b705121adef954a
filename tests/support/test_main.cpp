// Shared main of the test programs: a Qt application object, and a temporary
// home so that no test can reach the real user's settings or autostart folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#ifdef KORVEL_GUI_TEST
#include <QApplication>

#include "platform/ui/desktop_dialogs.h"
using TestApplication = QApplication;
#elif defined(KORVEL_WORKSPACE_TEST)
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
    QTemporaryDir home;
    if (!home.isValid()) return 3;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
    qputenv("XDG_RUNTIME_DIR", (home.path() + "/run").toUtf8());
    QDir().mkpath(home.path() + "/run");
    QFile::setPermissions(home.path() + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Notes sealed in the strong form by tests and the programs they start
    // take the cheapest password hash; the benchmarks measure the real one.
    qputenv("KORVEL_TEST_ARGON2_LIMITS", "1:8");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TestApplication app(argc, argv);
#ifdef KORVEL_GUI_TEST
    korvel::InstallDesktopDialogs();
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
