// The options dialog, driven through its real controls on the real main
// window: filling, the preview, saving and applying, the reset, the autorun
// box and the font registration.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QFile>
#include <QFontComboBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include "app/dark_look.h"
#include "app/options_dialog.h"
#include "app/program_fonts.h"
#include "app/sample_window.h"
#include "base/messages.h"
#include "platform/app_dir.h"
#include "platform/autostart.h"
#include "platform/ui/colour_button.h"
#include "platform/qt_colour.h"
#include "quickpanel/ui/quick_panel.h"
#include "support/small_tmpfs.h"

namespace korvel {
namespace {

const QString s = settings::kSection;

class OptionsDialogTest : public test::SampleWindow {
protected:
    template <typename T>
    T& Control(const char* name) {
        T* control = window->options().findChild<T*>(QString::fromLatin1(name));
        if (!control) ADD_FAILURE() << "no control " << name;
        return *control;
    }
    // Opens "Настройки" → "Глобальные"; inside, the test works the controls.
    // Colour dialogs opened meanwhile take the colour given by nextColour.
    int Open(const std::function<void()>& inside) {
        int result = -1;
        dialogs.onDialog = [&](QDialog& dialog) {
            if (auto* colours = qobject_cast<QColorDialog*>(&dialog)) {
                colours->setCurrentColor(nextColour);
                return int(QDialog::Accepted);
            }
            EXPECT_EQ(&dialog, &window->options());
            inside();
            result = dialog.result();
            return result;
        };
        window->findChild<QAction*>("Global1")->trigger();
        dialogs.onDialog = nullptr;
        return result;
    }
    void Pick(const char* colourButton, QColor colour) {
        nextColour = colour;
        Control<ColourButton>(colourButton).click();
    }
    void Press(const char* button) { Control<QPushButton>(button).click(); }
    void RecordWrites() {
        store->onWrite = [this](const QString& section, const QString& key) {
            if (section == s) writes << key;
        };
    }
    QTreeWidget& Preview() { return Control<QTreeWidget>("sTreeView1"); }
    // What the user sees of the main window's tree and editor.
    struct Look {
        QColor treeText, treeBase, editorBase, typing, colourButton;
        QString treeFont;
        int treeSize;
        bool operator==(const Look&) const = default;
    };
    // A pixel of the background, as painted.
    static QColor Painted(QWidget& w) {
        const QImage seen = w.grab().toImage();
        return QColor(seen.pixel(seen.width() - 3, seen.height() - 3));
    }
    Look MainLook() {
        const QPalette tree = window->treeView().palette();
        window->ShowEditorPanel();
        return {tree.color(QPalette::Text),
                Painted(*window->treeView().viewport()),
                Painted(*window->editor().viewport()),
                window->editor().textColor(),
                window->findChild<QWidget*>("sPanel2")->findChild<ColourButton*>("sColorSelect1")->colour(),
                window->treeView().font().family(),
                window->treeView().font().pointSize()};
    }

    void SetUp() override {
        // The program's own look: the preview must show its colours under it.
        ApplyDarkLook(*static_cast<QApplication*>(QCoreApplication::instance()));
        SampleWindow::SetUp();
        window = Start();
    }

    std::unique_ptr<MainWindow> window;
    QColor nextColour;
    QStringList writes;
};

TEST_F(OptionsDialogTest, EveryShowingFillsTheControlsFromTheStore) {
    store->WriteInteger(s, "TreeColorF", 0x0000FF);
    store->WriteInteger(s, "TreeColor", 0x00FF00);
    store->WriteInteger(s, "TreeFSize", 12);
    store->WriteBool(s, "FRTF", false);
    store->WriteString(s, "Tree_font", "DejaVu Serif");
    store->WriteString(s, "Note_font", "DejaVu Sans");
    store->WriteBool(s, "LlastZ", true);
    store->WriteBool(s, "ChangeUP", false);
    store->WriteBool(s, "FastPA", false);
    store->WriteInteger(s, "NoteColorF", 0x123456);
    store->WriteInteger(s, "NoteColor", 0x654321);
    store->WriteInteger(s, "NoteFSize", 14);
    store->WriteBool(s, "RelockAsk", true);
    Open([&] {
        OptionsDialog& d = window->options();
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Настройки Korvel"));
        EXPECT_EQ(d.size(), QSize(578, 485));
        auto& pages = Control<QTabWidget>("sPageControl1");
        ASSERT_EQ(pages.count(), 3);
        EXPECT_EQ(pages.tabText(0), QString::fromUtf8("Общие"));
        EXPECT_EQ(pages.tabText(1), QString::fromUtf8("Дерево категорий"));
        EXPECT_EQ(pages.tabText(2), QString::fromUtf8("Заметка"));
        EXPECT_EQ(pages.widget(0)->objectName(), "sTabSheet1");
        EXPECT_EQ(pages.widget(2)->objectName(), "sTabSheet3");

        EXPECT_EQ(Control<ColourButton>("sColorSelect2").colour(), ToQColor(0x0000FF));
        EXPECT_EQ(Control<ColourButton>("sColorSelect1").colour(), ToQColor(0x00FF00));
        EXPECT_EQ(Control<QSpinBox>("sSpinEdit1").value(), 12);
        EXPECT_FALSE(Control<QCheckBox>("sCheckBox1").isChecked());
        EXPECT_EQ(Control<QFontComboBox>("sFontComboBox1").currentText(), "DejaVu Serif");
        EXPECT_EQ(Control<QFontComboBox>("sFontComboBox2").currentText(), "DejaVu Sans");
        EXPECT_TRUE(Control<QCheckBox>("sCheckBox2").isChecked());
        EXPECT_TRUE(Control<QCheckBox>("sCheckBox3").isChecked());
        EXPECT_FALSE(Control<QCheckBox>("sCheckBox4").isChecked());
        EXPECT_FALSE(Control<QCheckBox>("sCheckBox5").isChecked());
        EXPECT_EQ(Control<ColourButton>("sColorSelect4").colour(), ToQColor(0x123456));
        EXPECT_EQ(Control<ColourButton>("sColorSelect3").colour(), ToQColor(0x654321));
        EXPECT_EQ(Control<QSpinBox>("sSpinEdit2").value(), 14);
        EXPECT_TRUE(Control<QCheckBox>("sCheckBox6").isChecked());
        EXPECT_EQ(Control<QCheckBox>("sCheckBox6").parentWidget()->objectName(), "sTabSheet3");
        EXPECT_EQ(Control<QCheckBox>("sCheckBox6").text(), QString::fromUtf8("Спрашивать пароль после блокировки"));

        EXPECT_EQ(Preview().palette().color(QPalette::Text), ToQColor(0x0000FF));
        EXPECT_EQ(Preview().palette().color(QPalette::Base), ToQColor(0x00FF00));
        EXPECT_EQ(Preview().font().family(), "DejaVu Serif");
        EXPECT_EQ(Preview().font().pointSize(), 12);
        // As the user sees it: the background below the sample nodes.
        const QImage seen = Preview().viewport()->grab().toImage();
        EXPECT_EQ(QColor(seen.pixel(seen.width() / 2, seen.height() - 4)), ToQColor(0x00FF00));
        ASSERT_EQ(Preview().topLevelItemCount(), 1);
        EXPECT_EQ(Preview().topLevelItem(0)->text(0), QString::fromUtf8("Категория"));
        EXPECT_EQ(Preview().topLevelItem(0)->child(0)->text(0), QString::fromUtf8("Подкатегория"));

        // Values left behind with "Отмена" do not come back.
        Control<QSpinBox>("sSpinEdit1").setValue(30);
        Control<QCheckBox>("sCheckBox4").setChecked(true);
        Press("sBitBtn2");
    });
    Open([&] {
        EXPECT_EQ(Control<QSpinBox>("sSpinEdit1").value(), 12);
        EXPECT_FALSE(Control<QCheckBox>("sCheckBox4").isChecked());
    });
}

TEST_F(OptionsDialogTest, MissingKeysShowTheirDefaultsAndTheAutorunBoxActsWhileFilling) {
    window.reset();
    store = std::make_unique<SettingsStore>(dir.file("empty.json"));
    Autostart(autostartDir()).Clear();
    window = Start();
    Open([&] {
        for (const char* box : {"sCheckBox1", "sCheckBox2", "sCheckBox4", "sCheckBox5"}) EXPECT_TRUE(Control<QCheckBox>(box).isChecked()) << box;
        EXPECT_FALSE(Control<QCheckBox>("sCheckBox3").isChecked());
        EXPECT_FALSE(Control<QCheckBox>("sCheckBox6").isChecked());
        for (const char* button : {"sColorSelect2", "sColorSelect4"}) EXPECT_EQ(Control<ColourButton>(button).colour(), ToQColor(13027525));
        for (const char* button : {"sColorSelect1", "sColorSelect3"}) EXPECT_EQ(Control<ColourButton>(button).colour(), ToQColor(2170653));
        for (const char* spin : {"sSpinEdit1", "sSpinEdit2"}) EXPECT_EQ(Control<QSpinBox>(spin).value(), 8);
        for (const char* font : {"sFontComboBox1", "sFontComboBox2"}) EXPECT_EQ(Control<QFontComboBox>(font).currentText(), "DejaVu Sans Mono");
    });
    // Ticked while filling: the autorun entry is written at once.
    EXPECT_TRUE(Autostart(autostartDir()).isSet());
    EXPECT_TRUE(store->ReadBool(s, "Arun", false));
}

TEST_F(OptionsDialogTest, CancelOnTheQuestionChangesNeitherTheStoreNorTheWindow) {
    const Look before = MainLook();
    const QByteArray file = dir.read("settings.json");
    RecordWrites();
    const int result = Open([&] {
        Pick("sColorSelect2", Qt::red);
        Pick("sColorSelect3", Qt::blue);
        Control<QSpinBox>("sSpinEdit1").setValue(20);
        Control<QCheckBox>("sCheckBox4").setChecked(false);
        Control<QCheckBox>("sCheckBox5").setChecked(false);
        Control<QCheckBox>("sCheckBox1").setChecked(false);
        Control<QCheckBox>("sCheckBox6").setChecked(true);
        dialogs.answers = {false};
        Press("sBitBtn1");
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_TRUE(dialogs.shown.contains(QString::fromUtf8("confirm: Сохранить настройки?"))) << dialogs.shown.join('\n').toStdString();
    EXPECT_TRUE(writes.isEmpty()) << writes.join(' ').toStdString();
    EXPECT_EQ(dir.read("settings.json"), file);
    EXPECT_TRUE(MainLook() == before);
    EXPECT_TRUE(window->timers().changeWatch.isActive());
    EXPECT_TRUE(window->quickPanel().isVisible());
    EXPECT_TRUE(window->editor().acceptRichText());
}

TEST_F(OptionsDialogTest, OkSavesInOrderAndAppliesToTheMainWindowAtOnce) {
    RecordWrites();
    const int result = Open([&] {
        Pick("sColorSelect2", QColor(10, 20, 30));
        Pick("sColorSelect1", QColor(200, 210, 220));
        Control<QSpinBox>("sSpinEdit1").setValue(13);
        Control<QFontComboBox>("sFontComboBox1").setCurrentFont(QFont("DejaVu Serif"));
        Control<QCheckBox>("sCheckBox1").setChecked(false);
        Control<QCheckBox>("sCheckBox3").setChecked(true);
        Control<QCheckBox>("sCheckBox4").setChecked(false);
        Control<QCheckBox>("sCheckBox5").setChecked(false);
        Pick("sColorSelect4", QColor(1, 2, 3));
        Pick("sColorSelect3", QColor(90, 80, 70));
        Control<QSpinBox>("sSpinEdit2").setValue(15);
        Control<QFontComboBox>("sFontComboBox2").setCurrentFont(QFont("DejaVu Sans"));
        Control<QCheckBox>("sCheckBox6").setChecked(true);
        // Off by default (folders shared with older copies), on the note tab.
        EXPECT_FALSE(Control<QCheckBox>("sCheckBox7").isChecked());
        EXPECT_EQ(Control<QCheckBox>("sCheckBox7").parentWidget()->objectName(), "sTabSheet3");
        EXPECT_EQ(Control<QCheckBox>("sCheckBox7").text(), QString::fromUtf8("Строгая защита для новых паролей"));
        Control<QCheckBox>("sCheckBox7").setChecked(true);
        dialogs.answers = {true};
        Press("sBitBtn1");
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(writes, (QStringList{"TreeColorF", "TreeColor", "TreeFSize", "FRTF", "Tree_font", "LlastZ", "ChangeUP", "FastPA",
                                   "Note_font", "NoteColorF", "NoteColor", "NoteFSize", "RelockAsk", "StrongProtect"}));
    EXPECT_TRUE(store->ReadBool(s, "RelockAsk", false));
    EXPECT_TRUE(store->ReadBool(s, "StrongProtect", false));
    EXPECT_EQ(store->ReadInteger(s, "TreeColorF", 0), ToColourValue(QColor(10, 20, 30)));
    EXPECT_EQ(store->ReadInteger(s, "TreeFSize", 0), 13);
    EXPECT_EQ(store->ReadString(s, "Tree_font", ""), "DejaVu Serif");
    EXPECT_EQ(store->ReadString(s, "Note_font", ""), "DejaVu Sans");
    EXPECT_TRUE(store->ReadBool(s, "LlastZ", false));
    EXPECT_EQ(store->ReadInteger(s, "NoteFSize", 0), 15);

    const Look after = MainLook();
    EXPECT_EQ(after.treeText, QColor(10, 20, 30));
    EXPECT_EQ(after.treeBase, QColor(200, 210, 220));
    EXPECT_EQ(after.treeFont, "DejaVu Serif");
    EXPECT_EQ(after.treeSize, 13);
    EXPECT_EQ(after.editorBase, QColor(90, 80, 70));
    EXPECT_EQ(after.typing, QColor(1, 2, 3));
    EXPECT_EQ(after.colourButton, QColor(1, 2, 3));
    EXPECT_EQ(window->editor().currentFont().family(), "DejaVu Sans");
    EXPECT_EQ(window->editor().currentFont().pointSize(), 15);
    EXPECT_FALSE(window->editor().acceptRichText());
    EXPECT_FALSE(window->timers().changeWatch.isActive());
    EXPECT_FALSE(window->quickPanel().isVisible());

    // And back: the watch runs again and the panel comes back.
    Open([&] {
        Control<QCheckBox>("sCheckBox4").setChecked(true);
        Control<QCheckBox>("sCheckBox5").setChecked(true);
        Control<QCheckBox>("sCheckBox1").setChecked(true);
        dialogs.answers = {true};
        Press("sBitBtn1");
    });
    EXPECT_TRUE(window->timers().changeWatch.isActive());
    EXPECT_TRUE(window->quickPanel().isVisible());
    EXPECT_TRUE(window->editor().acceptRichText());
}

TEST_F(OptionsDialogTest, TheAutorunBoxActsAtOnceAndSurvivesCancel) {
    const Autostart entry(autostartDir());
    ASSERT_TRUE(entry.isSet());
    Open([&] {
        Control<QCheckBox>("sCheckBox2").setChecked(false);
        EXPECT_FALSE(entry.isSet());
        EXPECT_FALSE(store->ReadBool(s, "Arun", true));
        Press("sBitBtn2");
    });
    EXPECT_FALSE(entry.isSet());
    EXPECT_FALSE(store->ReadBool(s, "Arun", true));

    Open([&] {
        EXPECT_FALSE(Control<QCheckBox>("sCheckBox2").isChecked());
        Control<QCheckBox>("sCheckBox2").setChecked(true);
        Press("sBitBtn2");
    });
    ASSERT_TRUE(entry.isSet());
    QFile file(entry.entryPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains(("Exec=" + Autostart::ExecLine(ProgramFilePath())).toUtf8()));
    EXPECT_TRUE(store->ReadBool(s, "Arun", false));
    EXPECT_TRUE(dialogs.shown.filter("confirm").isEmpty());
}

// "Сброс" asks first; "Отмена" there leaves the settings file byte for
// byte and the dialog open.
TEST_F(OptionsDialogTest, ResetAnsweredNoChangesNothing) {
    store->WriteInteger(s, "TreeColor", 0x0000FF);
    store->WriteString(s, "FastKey2", QString::fromUtf8("Проекты"));
    store->WriteInteger(s, "FastK2", 3);
    store->WriteInteger(s, "Lang", 1049);
    store->WriteBool(s, "RelockAsk", true);
    Autostart(autostartDir()).Clear();
    store->WriteBool(s, "Arun", false);
    const QByteArray file = dir.read("settings.json");
    RecordWrites();
    const int result = Open([&] {
        dialogs.answers = {false};
        Press("sBitBtn3");
        EXPECT_NE(window->options().result(), int(QDialog::Accepted));
        // Still open: the user goes on with the dialog.
        Control<QSpinBox>("sSpinEdit1").setValue(20);
        Press("sBitBtn2");
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(dialogs.shown.filter("confirm"), QStringList{"confirm: " + ResString(msg::kResetOptionsAsk)});
    EXPECT_TRUE(dialogs.shown.filter("info").isEmpty()) << dialogs.shown.join('\n').toStdString();
    EXPECT_TRUE(writes.isEmpty()) << writes.join(' ').toStdString();
    EXPECT_EQ(dir.read("settings.json"), file);
    EXPECT_FALSE(Autostart(autostartDir()).isSet());
}

TEST_F(OptionsDialogTest, ResetAfterYesWritesTheTableSaysWhatAndLeavesTheWindowAsItIs) {
    store->WriteInteger(s, "TreeColor", 0x0000FF);
    store->WriteBool(s, "FastPA", false);
    store->WriteBool(s, "FontsReg", true);
    store->WriteString(s, "FastKey2", QString::fromUtf8("Проекты"));
    store->WriteInteger(s, "FastK2", 3);
    store->WriteInteger(s, "Lang", 1049);
    store->WriteBool(s, "RelockAsk", true);
    store->WriteBool(s, "AudioErrHide", true);
    store->WriteBool(s, "StrongProtect", true);
    store->WriteBool(s, "Arun", false);
    Autostart(autostartDir()).Clear();
    ApplyOptions(*window);
    const Look before = MainLook();
    ASSERT_EQ(before.treeBase, ToQColor(0x0000FF));
    ASSERT_FALSE(window->quickPanel().isVisible());

    RecordWrites();
    const int result = Open([&] {
        dialogs.answers = {true};
        Press("sBitBtn3");
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(writes, (QStringList{"TreeColorF", "TreeColor", "TreeFSize", "NoteColorF", "NoteColor", "NoteFSize", "FRTF", "Aindex",
                                   "Lang", "Tree_font", "Note_font", "Arun", "LlastZ", "ChangeUP", "FastPA", "Lang", "FastKey1", "FastK1",
                                   "FastKey2", "FastK2", "FastKey3", "FastK3", "FastKey4", "FastK4", "RelockAsk", "StrongProtect",
                                   "AudioErrHide"}));
    EXPECT_EQ(store->ReadInteger(s, "TreeColor", 0), 2170653);
    EXPECT_EQ(store->ReadInteger(s, "TreeColorF", 0), 13027525);
    EXPECT_EQ(store->ReadInteger(s, "Lang", 0), 1033);
    EXPECT_EQ(store->ReadString(s, "FastKey2", ""), QString::fromUtf8("Быстрый доступ2"));
    EXPECT_EQ(store->ReadInteger(s, "FastK2", -1), 0);
    EXPECT_TRUE(store->ReadBool(s, "FastPA", false));
    EXPECT_TRUE(store->ReadBool(s, "FontsReg", false));
    EXPECT_FALSE(store->ReadBool(s, "RelockAsk", true));
    EXPECT_FALSE(store->ReadBool(s, "AudioErrHide", true));
    EXPECT_FALSE(store->ReadBool(s, "StrongProtect", true));
    // Autorun on means an autorun entry, as the box would write it.
    EXPECT_TRUE(store->ReadBool(s, "Arun", false));
    EXPECT_TRUE(Autostart(autostartDir()).isSet());
    // Asked first, then told what was reset, in this order.
    const QStringList boxes = dialogs.shown.mid(1);  // after the dialog itself
    EXPECT_EQ(boxes, (QStringList{"confirm: " + ResString(msg::kResetOptionsAsk), "info: " + ResString(msg::kOptionsResetDone)}));
    for (const char* what : {"язык (English)", "четыре ячейки", "автозапуск"})
        EXPECT_TRUE(boxes.value(1).contains(QString::fromUtf8(what))) << what;
    // The window keeps its look until the settings are applied again.
    EXPECT_TRUE(MainLook() == before);
    EXPECT_FALSE(window->quickPanel().isVisible());
    ApplyOptions(*window);
    EXPECT_EQ(MainLook().treeBase, ToQColor(2170653));
    EXPECT_TRUE(window->quickPanel().isVisible());
}

// A reset on a full disk: the old file stays, the run has the defaults, the
// failure is said once and no success is claimed.
TEST_F(OptionsDialogTest, AResetOnAFullDiskKeepsTheOldFileAndClaimsNothing) {
    test::SmallTmpfs disk(64);
    if (!disk.mounted()) GTEST_SKIP() << disk.skipReason().toStdString();
    window.reset();
    store = std::make_unique<SettingsStore>(disk.file("settings.json"));
    settings::WriteFirstRunDefaults(*store, "/opt/korvel/korvel", autostartDir());
    store->WriteInteger(s, "TreeFSize", 30);
    window = Start();
    const QByteArray old = [&] {
        QFile f(disk.file("settings.json"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_TRUE(old.contains("30"));
    disk.Fill();
    Open([&] {
        dialogs.answers = {true};
        Press("sBitBtn3");
    });
    EXPECT_EQ(dialogs.shown.filter("error").size(), 1) << dialogs.shown.join('\n').toStdString();
    EXPECT_TRUE(dialogs.shown.filter("info").isEmpty()) << dialogs.shown.join('\n').toStdString();
    EXPECT_EQ(store->ReadInteger(s, "TreeFSize", 0), 8);
    QFile f(disk.file("settings.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), old);
}

TEST_F(OptionsDialogTest, OnlyTheTreeTabsControlsChangeThePreview) {
    Open([&] {
        const QPalette palette = Preview().palette();
        const QFont font = Preview().font();
        // The note tab's four controls: the preview stays as it is.
        Pick("sColorSelect4", Qt::red);
        Pick("sColorSelect3", Qt::green);
        Control<QSpinBox>("sSpinEdit2").setValue(30);
        Control<QFontComboBox>("sFontComboBox2").setCurrentFont(QFont("DejaVu Serif"));
        EXPECT_EQ(Preview().palette().color(QPalette::Text), palette.color(QPalette::Text));
        EXPECT_EQ(Preview().palette().color(QPalette::Base), palette.color(QPalette::Base));
        EXPECT_EQ(Preview().font(), font);

        // The tree tab's: each at once.
        Pick("sColorSelect2", Qt::red);
        EXPECT_EQ(Preview().palette().color(QPalette::Text), QColor(Qt::red));
        Pick("sColorSelect1", Qt::yellow);
        EXPECT_EQ(Preview().palette().color(QPalette::Base), QColor(Qt::yellow));
        Control<QSpinBox>("sSpinEdit1").setValue(17);
        EXPECT_EQ(Preview().font().pointSize(), 17);
        Control<QFontComboBox>("sFontComboBox1").setCurrentFont(QFont("DejaVu Serif"));
        EXPECT_EQ(Preview().font().family(), "DejaVu Serif");
        Press("sBitBtn2");
    });
}

TEST_F(OptionsDialogTest, SizesGoFromOneToAHundred) {
    Open([&] {
        auto& tree = Control<QSpinBox>("sSpinEdit1");
        auto& note = Control<QSpinBox>("sSpinEdit2");
        for (int typed : {0, -5}) {
            tree.setValue(typed);
            EXPECT_EQ(tree.value(), 1) << typed;
        }
        tree.stepDown();
        EXPECT_EQ(tree.value(), 1);
        tree.setValue(100);
        note.setValue(100);
        note.stepUp();
        EXPECT_EQ(note.value(), 100);
        dialogs.answers = {true};
        Press("sBitBtn1");
    });
    EXPECT_EQ(store->ReadInteger(s, "TreeFSize", 0), 100);
    EXPECT_EQ(store->ReadInteger(s, "NoteFSize", 0), 100);
    EXPECT_EQ(window->treeView().font().pointSize(), 100);
}

TEST_F(OptionsDialogTest, AFontThatIsNotInstalledKeepsItsStoredNameAndTheSaveGoesOn) {
    const QString missing = QString::fromUtf8("Шрифт которого нет");
    store->WriteString(s, "Tree_font", missing);
    RecordWrites();
    Open([&] {
        EXPECT_EQ(Control<QFontComboBox>("sFontComboBox1").currentIndex(), -1);
        EXPECT_EQ(Preview().font().family(), missing);
        Control<QSpinBox>("sSpinEdit2").setValue(11);
        dialogs.answers = {true};
        Press("sBitBtn1");
    });
    EXPECT_EQ(writes.size(), 14) << writes.join(' ').toStdString();
    EXPECT_EQ(store->ReadString(s, "Tree_font", ""), missing);
    EXPECT_EQ(store->ReadInteger(s, "NoteFSize", 0), 11);
    EXPECT_TRUE(dialogs.shown.filter("error").isEmpty()) << dialogs.shown.join('\n').toStdString();
}

TEST_F(OptionsDialogTest, AFullDiskKeepsTheOldFileEveryValueForTheRunAndSaysSoOnce) {
    test::SmallTmpfs disk(64);
    if (!disk.mounted()) GTEST_SKIP() << disk.skipReason().toStdString();
    window.reset();
    store = std::make_unique<SettingsStore>(disk.file("settings.json"));
    settings::WriteFirstRunDefaults(*store, "/opt/korvel/korvel", autostartDir());
    window = Start();
    const QByteArray old = [&] {
        QFile f(disk.file("settings.json"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_FALSE(old.isEmpty());
    disk.Fill();
    Open([&] {
        Pick("sColorSelect1", QColor(5, 6, 7));
        Control<QSpinBox>("sSpinEdit1").setValue(21);
        Control<QSpinBox>("sSpinEdit2").setValue(22);
        Control<QCheckBox>("sCheckBox4").setChecked(false);
        dialogs.answers = {true};
        Press("sBitBtn1");
    });
    EXPECT_EQ(dialogs.shown.filter("error").size(), 1) << dialogs.shown.join('\n').toStdString();
    EXPECT_EQ(store->ReadInteger(s, "TreeColor", 0), ToColourValue(QColor(5, 6, 7)));
    EXPECT_EQ(store->ReadInteger(s, "TreeFSize", 0), 21);
    EXPECT_EQ(store->ReadInteger(s, "NoteFSize", 0), 22);
    EXPECT_FALSE(store->ReadBool(s, "ChangeUP", true));
    EXPECT_EQ(MainLook().treeBase, QColor(5, 6, 7));
    EXPECT_FALSE(window->timers().changeWatch.isActive());
    QFile f(disk.file("settings.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), old);
}

TEST_F(OptionsDialogTest, TheFontButtonLoadsTheFacesThatCameSinceTheStartOnlyOnce) {
    // Start-up found no fonts/ folder and set FontsReg all the same.
    ASSERT_TRUE(store->ReadBool(s, "FontsReg", false));
    QDir().mkpath(dir.file("fonts"));
    ASSERT_TRUE(QFile::copy("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", dir.file("fonts/DejaVuSerif.ttf")));
    QSignalSpy fontsChanged(qApp, &QGuiApplication::fontDatabaseChanged);
    Open([&] {
        Press("sBitBtn4");
        EXPECT_EQ(fontsChanged.count(), 1);
        // Loaded once: a second press adds nothing.
        Press("sBitBtn4");
        EXPECT_EQ(fontsChanged.count(), 1);
        Press("sBitBtn2");
    });
    EXPECT_EQ(RegisterProgramFonts(), 0);
    EXPECT_TRUE(store->ReadBool(s, "FontsReg", false));

    store->WriteBool(s, "FontsReg", false);
    Open([&] {
        Press("sBitBtn4");
        Press("sBitBtn2");
    });
    EXPECT_TRUE(store->ReadBool(s, "FontsReg", false));
}

}  // namespace
}  // namespace korvel
