// A note whose files are far larger than any note the program writes (a
// sparse gigabyte in start.kvl or setup.kvl) is refused by name without
// being read; the window goes on and the other notes open as before.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextEdit>

#include "app/main_window.h"
#include "workspace/workspace.h"
#include "app/recording_dialogs.h"
#include "notes/note_files.h"
#include "platform/code_page.h"
#include "platform/error.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"
#include "support/file_state.h"
#include "support/qt_print.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

// Checks the size limits on note files from both sides. The first test gives one of two notes a
// gigabyte file, selects it in a real main window and expects a single error naming the file and
// its limit, then opens the other note in the same window. The second calls the size check
// directly, with a small text and with one a byte over the limit.
const QString kA = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
const QString kB = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
// All three picture slots are 0, so neither note needs picture files.
const QByteArray kSettingsRest = "8\r\n255\r\n16777215\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n";

TEST(OversizedNote, TheWindowRefusesItByNameAndOpensTheOthers) {
    const struct {
        const char* name;
        const char* file;  // made a sparse gigabyte
        const char* limit;
    } cases[] = {{"the text", "start.kvl", "128 МБ"}, {"the settings", "setup.kvl", "64 КБ"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempProgramDir dir;
        test::RecordingDialogs dialogs;
        dir.write("test.tre", "big\r\nsmall\r\n");
        // kB comes first, so the oversized note is index 0 and the ordinary one index 1.
        dir.write("test.ids", (kB + "\r\n" + kA + "\r\n").toLatin1());
        dir.write("test.ims", "0\r\n0\r\n");
        for (const QString& id : {kA, kB}) {
            dir.write("base/" + id + "/start.kvl", "plain words of " + id.left(1).toLatin1());
            dir.write("base/" + id + "/setup.kvl", "unlock\r\n" + id.toLatin1() + "\r\n" + kSettingsRest);
        }
        const QString huge = dir.file("base/" + kB + "/" + c.file);
        // A sparse file reports 1073741824 bytes without filling the disk, eight times the 128 MB
        // text limit and far over the 64 KB one for settings.
        ASSERT_TRUE(test::MakeSparse(huge, qint64(1) << 30));
        // The window gets the store by pointer through services, so the store is declared first
        // and destroyed after it.
        SettingsStore store(dir.file("settings.json"));
        settings::WriteFirstRunDefaults(store, "/opt/korvel/korvel", dir.file("autostart"));
        AppServices services;
        services.settings = &store;
        MainWindow window(services);
        window.show();
        QCoreApplication::processEvents();
        // Drops whatever was recorded during startup, so the count below covers only the
        // selection.
        dialogs.shown.clear();

        window.workspace().SelectByIndex(0);
        ASSERT_EQ(dialogs.shown.size(), 1) << dialogs.shown.join('\n').toStdString();
        EXPECT_TRUE(dialogs.shown[0].startsWith("error: ")) << dialogs.shown[0].toStdString();
        EXPECT_TRUE(dialogs.shown[0].contains(QDir::toNativeSeparators(huge))) << dialogs.shown[0].toStdString();
        EXPECT_TRUE(dialogs.shown[0].contains(QString::fromUtf8(c.limit))) << dialogs.shown[0].toStdString();
        EXPECT_TRUE(window.homeShown());
        // The size is unchanged, so refusing the note neither truncated the file nor saved over
        // it.
        EXPECT_EQ(QFileInfo(huge).size(), qint64(1) << 30);

        ASSERT_TRUE(window.workspace().SelectByIndex(1));
        EXPECT_FALSE(window.homeShown());
        // The last letter comes from the id, which proves that kA's text was loaded and not kB's.
        EXPECT_EQ(window.editor().toPlainText(), "plain words of a");
        EXPECT_EQ(window.tree().count(), 2);
        // Still one message in total: opening the second note added none.
        EXPECT_EQ(dialogs.shown.size(), 1) << dialogs.shown.join('\n').toStdString();
    }
}

// What the program writes it can read again: a text over the limit is
// refused before anything is written.
TEST(OversizedNote, ATextOverTheLimitIsNeverWritten) {
    test::TempProgramDir dir;
    const QString path = dir.file("base/" + kA + "/start.kvl");
    EXPECT_NO_THROW(CheckNoteTextSize(path, QByteArray(1024, 'x')));
    // One byte over is the smallest size that must be refused. Only the length matters, so the
    // bytes are left unset and must not be read.
    const QByteArray over(kNoteTextLimit + 1, Qt::Uninitialized);
    // Caught by hand instead of with EXPECT_THROW, because the wording is checked too: it must
    // give the path in native form and the limit.
    try {
        CheckNoteTextSize(path, over);
        ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QString::fromUtf8("Файл \"%1\" не записан: он был бы больше 128 МБ.").arg(QDir::toNativeSeparators(path)));
    }
}

}  // namespace
}  // namespace korvel
