// No audio server reachable: the program says "Error init audio!" once and
// the alert still shows its balloon, silently.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "reminders/reminder_service.h"
#include "workspace/workspace.h"
#include "app/main_window.h"
#include "app/recording_dialogs.h"
#include "platform/clock.h"
#include "platform/sound_output.h"
#include "reminders/ui/coming_events.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

// Stands still at the very minute written in remind.kvl below, 10.03.2026 14:50, so the reminder
// is due on the first pass.
class FixedClock : public Clock {
public:
    QDateTime Now() const override { return QDateTime(QDate(2026, 3, 10), QTime(14, 50)); }
};

TEST(AlertWithoutSound, ErrorInitAudioAndTheBalloonStillComes) {
    test::TempProgramDir dir;
    // Nothing listens there; the client must not start a server of its own.
    qputenv("PULSE_SERVER", QFile::encodeName(dir.file("no-such-socket")).prepend("unix:"));
    FixedClock clock;
    SetProgramClock(&clock);
    dir.write("test.tre", "A\r\n");
    dir.write("test.ids", "00000000000000000000000000000000\r\n");
    dir.write("test.ims", "1\r\n");
    // The folder under base carries the id listed in test.ids, which ties the reminder to the node
    // "A".
    dir.write("base/00000000000000000000000000000000/remind.kvl", "remind\r\n10.03.2026\r\n14\r\n50\r\n0\r\nCall\r\n");
    SettingsStore store(dir.file("settings.json"));
    settings::WriteFirstRunDefaults(store, "/opt/korvel/korvel", dir.file("autostart"));
    // Must exist before the window does, or the start-up message would go unrecorded.
    test::RecordingDialogs dialogs;
    SoundOutput sound;
    AppServices services;
    services.settings = &store;
    services.audio = &sound;
    services.trayAvailable = [] { return true; };
    {
        MainWindow w(services);
        w.show();
        QCoreApplication::processEvents();  // said once the window is up
        EXPECT_EQ(dialogs.shown.filter("Error init audio!"), QStringList{"plain: Error init audio!"});
        EXPECT_FALSE(sound.started());
        ComingEvents* events = w.features().events;
        ASSERT_TRUE(events);
        QStringList balloons;
        events->showBalloon = [&](const QString& title, const QString& text) { balloons << title + ": " + text; };
        // The spy is connected before Tick(), and the pass finishes later in the event loop, which
        // wait() runs.
        QSignalSpy applied(events, &ComingEvents::passApplied);
        w.workspace().reminders().Tick();
        ASSERT_TRUE(applied.wait(10000));
        // Comparing the whole list also proves that only one balloon came.
        EXPECT_EQ(balloons, QStringList{QString::fromUtf8("Напоминание: Call")});
        EXPECT_EQ(sound.playing(), 0);
    }
    // The clock is a local object, so the program must let go of its pointer before the test
    // returns.
    SetProgramClock(nullptr);
}

}  // namespace
}  // namespace korvel
