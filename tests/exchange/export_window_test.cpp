// "Заметка → Экспорт…" offscreen: the folder from the chooser, the export on
// its worker to the end, the text typed in the open note included.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

#include "app/main_window.h"
#include "app/recording_dialogs.h"
#include "exchange/ui/export_dialog.h"
#include "platform/code_page.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"
#include "support/temp_program_dir.h"
#include "workspace/note_session.h"
#include "workspace/workspace.h"

namespace korvel {
namespace {

// Drives the export dialog of a main window built on a small temporary catalogue, opened the way a
// user opens it, through the menu action. The fixture writes three notes, the settings and the
// window in that order. OpenExport installs a handler for the dialog, triggers the action, and
// lets each test press the dialog's own buttons from inside that handler. Messages and folder
// choices go through the recording dialogs, so the tests read afterwards what the user would have
// been told and compare it with the files on disk.
QString U(const char* s) { return QString::fromUtf8(s); }
QString Id(int i) { return QString("%1").arg(i, 32, 16, QLatin1Char('0')); }

class ExportWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A leading tab makes План a child of Работа, so the order is Работа 0, План 1, Дом 2. The
        // loop below puts the note number into each text, which lets a test tell from an exported
        // file which note it came from.
        dir.write("test.tre", CodePage::ansi().encode(U("Работа\r\n\tПлан\r\nДом\r\n")));
        QByteArray ids, ims;
        for (int i = 0; i < 3; ++i) {
            ids += Id(i).toLatin1() + "\r\n";
            ims += "0\r\n";
            dir.write("base/" + Id(i) + "/start.kvl", "{\\rtf1\\ansi note " + QByteArray::number(i) + "\\par}");
            dir.write("base/" + Id(i) + "/setup.kvl",
                      "unlock\r\n" + Id(i).toLatin1() + "\r\n8\r\n13027525\r\n2170653\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n");
        }
        dir.write("test.ids", ids);
        dir.write("test.ims", ims);
        store = std::make_unique<SettingsStore>(dir.file("settings.json"));
        settings::WriteFirstRunDefaults(*store, "/opt/korvel/korvel", dir.file("autostart"));
        AppServices services;
        services.settings = store.get();
        w = std::make_unique<MainWindow>(services);
        w->show();
        ASSERT_EQ(w->tree().count(), 3);
    }
    // Runs the export window through the menu; `drive` works it while it is open.
    void OpenExport(const std::function<void(ExportDialog&)>& drive) {
        dialogs.onDialog = [&](QDialog& dialog) {
            auto* window = qobject_cast<ExportDialog*>(&dialog);
            EXPECT_TRUE(window);
            if (window) drive(*window);
            return dialog.result();
        };
        // The handler has to be in place before the action is triggered, because the dialog is
        // worked from inside this call.
        w->menuBar()->findChild<QAction*>("Export1")->trigger();
    }

    // Members are destroyed in reverse order: the window goes before the store whose raw pointer
    // it was given, and both go before the folder that holds their files.
    test::TempProgramDir dir;
    test::RecordingDialogs dialogs;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<MainWindow> w;
};

TEST_F(ExportWindowTest, ExportsTheWholeCatalogueWithTheOpenNotesTypedText) {
    ASSERT_TRUE(w->workspace().SelectByIndex(1));
    w->findChild<QWidget*>("sPanel3")->hide();
    auto* editor = w->findChild<QTextEdit*>("sRichEdit1");
    editor->show();
    // With the cursor at the end the typed words continue the stored text, which is why the export
    // can be searched for "note 1 typed now" as one string.
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, " typed now");
    ASSERT_TRUE(w->workspace().session().isEditing());

    // The answer the folder chooser gives when ExportChoose is clicked. The other test sets none,
    // which stands for a cancelled chooser.
    dialogs.folders = {dir.file("out")};
    OpenExport([&](ExportDialog& dialog) {
        auto* format = dialog.findChild<QComboBox*>("ExportFormat");
        format->setCurrentIndex(format->findData(int(ExportFormat::Markdown)));
        dialog.findChild<QPushButton*>("ExportChoose")->click();
        EXPECT_EQ(dialog.findChild<QLineEdit*>("ExportFolder")->text(), dir.file("out"));
        // The spy must exist before the start button is clicked, or an export that ends quickly
        // could emit its signal unseen and the wait would time out.
        QSignalSpy ended(&dialog, &ExportDialog::finishedExport);
        dialog.findChild<QPushButton*>("ExportStart")->click();
        EXPECT_TRUE(dialog.running());
        EXPECT_FALSE(dialog.findChild<QPushButton*>("ExportStart")->isEnabled());
        // Waiting runs the event loop for up to 20 seconds. A failed ASSERT leaves only this
        // lambda, so the checks after OpenExport still run.
        ASSERT_TRUE(ended.wait(20000));
        EXPECT_EQ(dialog.findChild<QProgressBar*>("ExportProgress")->value(), 3);
    });
    EXPECT_TRUE(dialogs.shown.contains(U("info: Экспортировано заметок: 3 в %1. Защищённых пропущено: 0, не прочитано: 0.")
                                           .arg(dir.file("out"))))
        << dialogs.shown.join('\n').toStdString();
    // Index 1 is План, a child of Работа, so its file lies in the folder of its parent, while the
    // text of Работа itself goes to _index.md there.
    QFile plan(dir.file(U("out/Работа/План.md")));
    ASSERT_TRUE(plan.open(QIODevice::ReadOnly));
    EXPECT_TRUE(plan.readAll().contains("note 1 typed now"));
    EXPECT_TRUE(QFile::exists(dir.file(U("out/Работа/_index.md"))));
    EXPECT_FALSE(w->workspace().session().isEditing());
}

TEST_F(ExportWindowTest, AFolderThatHoldsFilesIsRefusedAndNothingIsWritten) {
    dir.write("full/mine.txt", "keep");
    OpenExport([&](ExportDialog& dialog) {
        dialog.findChild<QLineEdit*>("ExportFolder")->setText(dir.file("full"));
        dialog.findChild<QPushButton*>("ExportStart")->click();
        EXPECT_FALSE(dialog.running());
        // Nobody chose a folder: the field keeps what was typed.
        dialog.findChild<QPushButton*>("ExportChoose")->click();
        EXPECT_EQ(dialog.findChild<QLineEdit*>("ExportFolder")->text(), dir.file("full"));
    });
    // Exactly one error may appear, so cancelling the chooser after the refusal must not add a
    // second.
    EXPECT_EQ(dialogs.shown.filter("error:").size(), 1) << dialogs.shown.join('\n').toStdString();
    EXPECT_TRUE(dialogs.shown.filter("error:").value(0).contains(U("не пуста")));
    EXPECT_EQ(QDir(dir.file("full")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"mine.txt"});
    // A refused export must not leave a working folder beside the target either, so the parent is
    // searched as well as the target itself.
    EXPECT_EQ(QDir(dir.path()).entryList({"full.partial*"}, QDir::AllEntries), QStringList());
}

}  // namespace
}  // namespace korvel
