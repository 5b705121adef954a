/*
 * Writes a five-note catalogue to disk and opens the main window on it for a test. SetUp lays down
 * the files and settings; a test then calls Start, which lends the window a raw pointer to the
 * fixture's store. The returned window must therefore be gone before the fixture is.
 */
#pragma once
// A program folder with a small sorted catalogue, a settings store holding
// the first-run values, and the real main window over them.
//
//   0 Дом
//   1 Работа
//   2   Встречи
//   3   Проекты
//   4     Korvel
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>

#include "app/main_window.h"
#include "app/recording_dialogs.h"
#include "platform/code_page.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"
#include "support/temp_program_dir.h"

namespace korvel::test {

// Meant for one digit: 10 would make the id a character longer than the rest.
inline QString NoteIdOf(int i) { return QStringLiteral("0000000000000000000000000000000%1").arg(i); }

class SampleWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // Tabs give the depth. Line i, counted from 0, is the same note in all three lists: i = 2
        // has icon 3.
        dir.write("test.tre", CodePage::ansi().encode(QString::fromUtf8("Дом\r\nРабота\r\n\tВстречи\r\n\tПроекты\r\n\t\tKorvel\r\n")));
        QByteArray ids, icons;
        for (int i = 0; i < 5; ++i) {
            ids += NoteIdOf(i).toLatin1() + "\r\n";
            icons += QByteArray::number(i + 1) + "\r\n";
            dir.write("base/" + NoteIdOf(i) + "/start.kvl", "note " + QByteArray::number(i));
            dir.write("base/" + NoteIdOf(i) + "/setup.kvl",
                      "unlock\r\n" + NoteIdOf(i).toLatin1() + "\r\n8\r\n0\r\n0\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n");
        }
        dir.write("test.ids", ids);
        dir.write("test.ims", icons);
        store = std::make_unique<SettingsStore>(dir.file("settings.json"));
        settings::WriteFirstRunDefaults(*store, "/opt/korvel/korvel", autostartDir());
    }
    QString autostartDir() const { return dir.file("autostart"); }
    std::unique_ptr<MainWindow> Start() {
        AppServices services;
        services.settings = store.get();
        services.trayAvailable = [] { return true; };
        services.autostartDir = autostartDir();
        auto window = std::make_unique<MainWindow>(services);
        window->show();
        QCoreApplication::processEvents();
        return window;
    }

    // Declared first, so destroyed last, after the store whose file lies in it.
    TempProgramDir dir;
    RecordingDialogs dialogs;
    std::unique_ptr<SettingsStore> store;
};

}  // namespace korvel::test
