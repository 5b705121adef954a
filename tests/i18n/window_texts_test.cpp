// Window texts from language packs, on the real windows offscreen: the
// start-up, the "Language" menu, the rules of the records, and the English
// pack shipped with the program walked window by window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <iostream>
#include <QToolButton>

#include "app/about_box.h"
#include "app/main_window.h"
#include "app/recording_dialogs.h"
#include "catalogue/ui/icon_picker.h"
#include "i18n/ui/form_translator.h"
#include "i18n/lcf.h"
#include "i18n/mingw_pack.h"
#include "i18n/pack_bytes.h"
#include "i18n/resource_strings.h"
#include "i18n/ui/window_table.h"
#include "notes/ui/note_settings_dialog.h"
#include "notes/ui/photo_viewer.h"
#include "notes/ui/table_dialog.h"
#include "protection/ui/password_dialogs.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

using test::Record;

// A pack of Russian and English as a translator's tool would make it.
QList<test::Resource> FixturePack() {
    return {
        {"LCHEADE3", test::Header(0, {1049, 1033})},
        {"64880", test::MessageTable({QString::fromUtf8("Удалить заметку?"), QStringLiteral("Delete the note?")})},
        {"TFORM2", test::ClassTable(QStringLiteral("TForm2"),
                                    QList<Record>{
                                        {"Form2-Caption", {QString::fromUtf8("Корвел"), QStringLiteral("Korvel EN")}},
                                        {"N5-Caption", {QString::fromUtf8("Зашифровать"), QStringLiteral("Encrypt")}},
                                        {"Categories1-Caption", {QString::fromUtf8("Категории"), QStringLiteral("Categories")}},
                                        {"sSpeedButton3-Hint", {QString::fromUtf8("Поиск"), QStringLiteral("Search")}},
                                        {"sStatusBar1-Panels<1>.Text", {QString::fromUtf8("Автосохранение"), QStringLiteral("Autosave")}},
                                        {"SPANEL4-caption", {std::nullopt, QStringLiteral("Choose a note")}},
                                    })},
        // An ancestor's record for the same property loses to the own class's.
        {"TFORM", test::ClassTable(QStringLiteral("TForm"),
                                   QList<Record>{{"Form2-Caption", {QStringLiteral("ancestor"), QStringLiteral("ancestor")}},
                                                 {"Form5-Caption", {QString::fromUtf8("О программе"), QStringLiteral("About")}},
                                                 {"Form10-Caption", {QStringLiteral("r"), QStringLiteral("reminder")}}})},
        {"TFORM5", test::ClassTable(QStringLiteral("TForm5"),
                                    QList<Record>{{"sButton1-Caption", {QString::fromUtf8("ОК"), QStringLiteral("OK")}}})},
        {"TFORM10", test::ClassTable(QStringLiteral("TForm10"), QList<Record>{})},
        {"TFORM8", test::ClassTable(QStringLiteral("TForm8"),
                                    QList<Record>{{"Form8-Caption", {QString::fromUtf8("Настройки"), QStringLiteral("Options")}}})},
    };
}

class WindowTexts : public ::testing::Test {
protected:
    void SetUp() override {
        store = std::make_unique<SettingsStore>(dir.file("settings.json"));
        settings::WriteFirstRunDefaults(*store, "/opt/korvel/korvel", dir.file("autostart"));
        for (const char* f : {"test.tre", "test.ids", "test.ims"}) dir.write(f, "");
    }
    std::unique_ptr<MainWindow> Start(const QString& pack) {
        AppServices services;
        services.settings = store.get();
        services.trayAvailable = [] { return true; };
        services.languagePack = pack;
        auto window = std::make_unique<MainWindow>(services);
        window->show();
        return window;
    }
    QString Fixture() { return test::BuildMingwPack(packDir.filePath("korvel.lng"), FixturePack(), true); }
    int Lang() { return store->ReadInteger(settings::kSection, QStringLiteral("Lang"), -1); }
    static QString Caption(MainWindow& w, const char* name) { return FindControlAs<QAction>(w, QString::fromLatin1(name))->text(); }
    static QComboBox& Languages(MainWindow& w) { return *FindControlAs<QComboBox>(w, names::kLanguageList); }

    test::TempProgramDir dir;
    QTemporaryDir packDir;
    std::unique_ptr<SettingsStore> store;
    test::RecordingDialogs dialogs;
};

TEST_F(WindowTexts, WithoutAPackEverythingStaysRussianAndTheMenuDoesNothing) {
    auto w = Start(packDir.filePath("korvel.lng"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Korvel v1.17 beta"));
    EXPECT_EQ(Caption(*w, "N5"), QString::fromUtf8("Зашифровать"));
    EXPECT_EQ(Languages(*w).count(), 0);
    EXPECT_FALSE(ActivePack());
    const int before = Lang();
    FindControlAs<QAction>(*w, names::kRussian)->trigger();
    FindControlAs<QAction>(*w, names::kEnglish)->trigger();
    EXPECT_EQ(Lang(), before);
    EXPECT_EQ(Caption(*w, "N5"), QString::fromUtf8("Зашифровать"));
    EXPECT_EQ(ResString(64880), QString::fromUtf8("Хотите удалить заметку?"));
}

TEST_F(WindowTexts, EnglishAtStartRussianFromTheMenu) {
    const QString pack = Fixture();
    store->WriteInteger(settings::kSection, QStringLiteral("Lang"), 1033);
    auto w = Start(pack);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Korvel EN"));  // own class beats the ancestor
    EXPECT_EQ(Caption(*w, "N5"), QStringLiteral("Encrypt"));
    EXPECT_EQ(FindControlAs<QMenu>(*w, "Categories1")->title(), QStringLiteral("Categories"));
    EXPECT_EQ(FindControlAs<QToolButton>(*w, "sSpeedButton3")->toolTip(), QStringLiteral("Search"));
    EXPECT_EQ(FindControlAs<QLabel>(*w, "sPanel1")->text(), QStringLiteral("Autosave"));
    EXPECT_EQ(FindControlAs<QLabel>(*w, "sPanel4")->text(), QStringLiteral("Choose a note"));
    EXPECT_EQ(ResString(64880), QStringLiteral("Delete the note?"));
    ASSERT_EQ(Languages(*w).count(), 2);
    EXPECT_EQ(Languages(*w).itemData(0).toUInt(), 1049u);
    EXPECT_EQ(Languages(*w).currentIndex(), 1);
    EXPECT_FALSE(Languages(*w).isVisible());

    // A dialog made later translates itself when it comes up.
    AboutBox about(*store, w.get());
    about.show();
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(FindControlAs<QPushButton>(about, "sButton1")->text(), QStringLiteral("OK"));
    // One that is not retranslated on a switch.
    TableDialog table(w.get());
    table.show();

    QWidget* options = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("Form8")) options = top;
    ASSERT_TRUE(options);
    EXPECT_EQ(options->windowTitle(), QStringLiteral("Options"));

    FindControlAs<QAction>(*w, names::kRussian)->trigger();
    EXPECT_EQ(Lang(), 1049);
    // The options dialog keeps the language it was made in until the next start.
    EXPECT_EQ(options->windowTitle(), QStringLiteral("Options"));
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("Корвел"));
    EXPECT_EQ(Caption(*w, "N5"), QString::fromUtf8("Зашифровать"));
    EXPECT_EQ(FindControlAs<QLabel>(*w, "sPanel1")->text(), QString::fromUtf8("Автосохранение"));
    // No Russian in the pack for the banner: the English one stays.
    EXPECT_EQ(FindControlAs<QLabel>(*w, "sPanel4")->text(), QStringLiteral("Choose a note"));
    EXPECT_EQ(about.windowTitle(), QString::fromUtf8("О программе"));  // TForm5 follows the switch
    EXPECT_EQ(ResString(64880), QString::fromUtf8("Удалить заметку?"));

    FindControlAs<QAction>(*w, names::kEnglish)->trigger();
    EXPECT_EQ(Lang(), 1033);
    EXPECT_EQ(Caption(*w, "N5"), QStringLiteral("Encrypt"));
}

TEST_F(WindowTexts, LanguageMissingFromThePackStartsRussianButFillsTheList) {
    const QString pack = Fixture();
    store->WriteInteger(settings::kSection, QStringLiteral("Lang"), 1031);
    auto w = Start(pack);
    EXPECT_EQ(Caption(*w, "N5"), QString::fromUtf8("Зашифровать"));
    EXPECT_FALSE(ActivePack());
    ASSERT_EQ(Languages(*w).count(), 2);
    FindControlAs<QAction>(*w, names::kEnglish)->trigger();
    EXPECT_EQ(Caption(*w, "N5"), QStringLiteral("Encrypt"));
    EXPECT_EQ(Lang(), 1033);
}

TEST(TranslateProp, RecordRules) {
    QWidget window;
    window.setObjectName(QStringLiteral("Form99"));
    window.setWindowTitle(QStringLiteral("title"));
    auto* list = new QListWidget(&window);
    list->setObjectName(QStringLiteral("sListBox1"));
    list->addItems({"one", "two"});
    auto* search = new QLineEdit(&window);
    search->setObjectName(QStringLiteral("sEdit1"));
    search->setPlaceholderText(QStringLiteral("hint"));
    auto* bar = new QStatusBar(&window);
    bar->setObjectName(QStringLiteral("sStatusBar1"));
    auto* panel = new QLabel(bar);
    bar->addWidget(panel);
    auto apply = [&](const QString& key, const QString& text) {
        TProp prop;
        const qsizetype dash = key.indexOf('-');
        prop.sCompName = key.left(dash);
        prop.sPropName = key.mid(dash + 1);
        prop.wTranslation = text;
        prop.isTranslated = true;
        return TranslateProp(window, prop);
    };
    EXPECT_FALSE(apply("sListBox1-Items(1)", "x"));        // only element in round brackets
    EXPECT_TRUE(apply("sListBox1-Items(1).Text", "zwei"));  // any further element
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("zwei"));
    EXPECT_FALSE(apply("sListBox1-Items(1).Whatever", "zwei"));  // equal: no change
    EXPECT_FALSE(apply("sListBox1-Items(5).Text", "x"));         // past the end
    EXPECT_FALSE(apply("sListBox1-Items(0x1).Text", "x"));       // not a whole number
    EXPECT_FALSE(apply("sListBox1-Items(-1).Text", "x"));
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("one"));
    EXPECT_FALSE(apply("Form99-Caption", "title"));     // equal
    EXPECT_TRUE(apply("form99-caption", "Title"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Title"));
    EXPECT_FALSE(apply("sEdit1-displayText", "x"));     // read-only string property
    EXPECT_FALSE(apply("sEdit1-maxLength", "x"));       // not a string
    EXPECT_FALSE(apply("nobody-Caption", "x"));
    EXPECT_FALSE(apply("sStatusBar1-Panels<9>.Text", "x"));  // no such item
    EXPECT_FALSE(apply("sStatusBar1-Panels<0>", "x"));       // an item is no text
    EXPECT_TRUE(apply("sStatusBar1-Panels<0>.Text", "path"));
    EXPECT_EQ(panel->text(), QStringLiteral("path"));
    EXPECT_TRUE(apply("SEDIT1-TEXT", "Find"));  // names in any letter case; the grey hint
    EXPECT_EQ(search->placeholderText(), QStringLiteral("Find"));
    EXPECT_TRUE(apply("sEdit1-ToolTip", "a Qt property"));
    EXPECT_EQ(search->toolTip(), QStringLiteral("a Qt property"));
}

TEST_F(WindowTexts, WindowWithoutItsOwnTableStaysUntranslated) {
    const QString pack = Fixture();
    store->WriteInteger(settings::kSection, QStringLiteral("Lang"), 1033);
    auto w = Start(pack);
    // The pack has ancestor tables (TFORM) but none of TFORM6.
    IconPicker picker(w.get());
    const QString title = picker.windowTitle();
    picker.show();
    EXPECT_EQ(picker.windowTitle(), title);
    EXPECT_FALSE(TranslateComponent(picker, 1033));
    EXPECT_FALSE(TranslateComponent(*w, 1031));
}

// ------------------------------------------------------------ the shipped pack

bool HasCyrillic(const QString& text) {
    for (QChar c : text)
        if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF) return true;
    return false;
}

// Every text a person can see in a window: titles, labels, buttons, menus
// and their items, tool tips, hints in edits, lists, tabs, group boxes.
QStringList RussianTexts(QWidget& window) {
    QStringList found;
    auto check = [&](const QObject* o, const char* what, const QString& text) {
        // "Русский" names the language in its own tongue in every language.
        if (o->objectName() == names::kRussian) return;
        if (HasCyrillic(text)) found << QStringLiteral("%1 %2 %3: %4").arg(window.objectName(), o->objectName(), QLatin1String(what), text);
    };
    QList<QWidget*> widgets = window.findChildren<QWidget*>();
    widgets.prepend(&window);
    for (QWidget* wd : widgets) {
        // Widgets of other windows are walked as their own window.
        if (wd != &window && wd->isWindow() && !qobject_cast<QMenu*>(wd)) continue;
        if (wd == &window || qobject_cast<QMenu*>(wd)) check(wd, "title", wd->windowTitle());
        check(wd, "tool tip", wd->toolTip());
        if (auto* l = qobject_cast<QLabel*>(wd)) check(wd, "text", l->text());
        if (auto* b = qobject_cast<QAbstractButton*>(wd)) check(wd, "text", b->text());
        if (auto* g = qobject_cast<QGroupBox*>(wd)) check(wd, "title", g->title());
        if (auto* e = qobject_cast<QLineEdit*>(wd)) check(wd, "hint", e->placeholderText());
        if (auto* m = qobject_cast<QMenu*>(wd)) check(wd, "title", m->title());
        if (auto* t = qobject_cast<QTabWidget*>(wd))
            for (int i = 0; i < t->count(); ++i) check(wd, "tab", t->tabText(i));
        if (auto* c = qobject_cast<QComboBox*>(wd); c && c->isVisibleTo(&window))
            for (int i = 0; i < c->count(); ++i) check(wd, "item", c->itemText(i));
        if (auto* l = qobject_cast<QListWidget*>(wd))
            for (int i = 0; i < l->count(); ++i) check(wd, "item", l->item(i)->text());
        if (auto* t = qobject_cast<QTextEdit*>(wd); t && t->isReadOnly()) check(wd, "text", t->toPlainText());
        for (QAction* a : wd->actions()) {
            if (a->isSeparator()) continue;
            check(a, "action", a->text());
            if (a->toolTip() != a->text()) check(a, "action tip", a->toolTip());
        }
    }
    if (auto* main = qobject_cast<QMainWindow*>(&window))
        for (QAction* a : main->menuBar()->actions()) check(a, "menu", a->text());
    return found;
}

TEST_F(WindowTexts, ShippedPackLeavesNoRussianInAnyWindow) {
    store->WriteInteger(settings::kSection, QStringLiteral("Lang"), 1033);
    auto w = Start(QStringLiteral(KORVEL_LNG));
    ASSERT_TRUE(ActivePack());
    // Every window the program has, made as the program makes it.
    std::vector<std::unique_ptr<QWidget>> made;
    made.emplace_back(new AboutBox(*store, w.get()));
    made.emplace_back(new NoteSettingsDialog(w.get()));
    made.emplace_back(new PasswordDialog(w.get()));
    made.emplace_back(new SetPasswordDialog(w.get()));
    made.emplace_back(new IconPicker(w.get()));
    made.emplace_back(new TableDialog(w.get()));
    made.emplace_back(new PhotoViewer(w.get()));
    for (auto& d : made) d->show();
    QStringList russian;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!FindTranslatedWindow(window->objectName())) continue;
        window->show();
        russian += RussianTexts(*window);
    }
    EXPECT_TRUE(russian.isEmpty()) << russian.join('\n').toStdString();
    // Nothing of the program's own is left out of the walk.
    QStringList walked;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (FindTranslatedWindow(window->objectName())) walked << window->objectName();
    for (const char* name : {"Form1", "Form2", "Form3", "Form4", "Form5", "Form6", "Form7", "Form9"})
        EXPECT_TRUE(walked.contains(QLatin1String(name))) << name;
    std::cout << "walked: " << walked.join(' ').toStdString() << '\n';

    // The tray menu and the editor's context menu are menus of the main
    // window: the walk above reached them; these are the texts a person sees.
    auto* tray = w->findChild<QSystemTrayIcon*>(QStringLiteral("TrayIcon"));
    ASSERT_TRUE(tray);
    ASSERT_TRUE(tray->contextMenu());
    QStringList trayTexts;
    for (QAction* a : tray->contextMenu()->actions())
        if (!a->isSeparator()) trayTexts << a->text();
    EXPECT_EQ(trayTexts, (QStringList{QStringLiteral("Show the program"), QStringLiteral("Exit")}));
    auto* editorMenu = w->findChild<QMenu*>(QStringLiteral("PopupMenu2"));
    ASSERT_TRUE(editorMenu);
    QStringList editorTexts;
    for (QAction* a : editorMenu->actions())
        if (!a->isSeparator()) editorTexts << a->text();
    EXPECT_EQ(editorTexts, (QStringList{QStringLiteral("Copy"), QStringLiteral("Paste"), QStringLiteral("Insert"),
                                        QStringLiteral("Note background"), QStringLiteral("Undo"), QStringLiteral("Encrypt")}));
    EXPECT_TRUE(RussianTexts(*editorMenu).isEmpty()) << RussianTexts(*editorMenu).join('\n').toStdString();
    EXPECT_TRUE(RussianTexts(*tray->contextMenu()).isEmpty());

    // "Русский" brings the Russian texts back.
    FindControlAs<QAction>(*w, names::kRussian)->trigger();
    EXPECT_EQ(Caption(*w, "N5"), QString::fromUtf8("Зашифровать"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Korvel v1.17 beta"));
    EXPECT_EQ(tray->contextMenu()->actions().constFirst()->text(), QString::fromUtf8("Показать программу"));
    EXPECT_EQ(Caption(*w, "N12"), QString::fromUtf8("Копировать"));
}

}  // namespace
}  // namespace korvel
