// Window texts from language packs, on the real windows offscreen: the
// start-up, the "Language" menu, the rules of the records, and the English
// pack shipped with the program walked window by window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QEnterEvent>
#include <QFontComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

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
#include "quickpanel/ui/quick_panel.h"
#include "reminders/reminder_service.h"
#include "reminders/ui/coming_events.h"
#include "reminders/ui/reminder_editor.h"
#include "search/ui/search_window.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"
#include "support/temp_program_dir.h"
#include "update/ui/update_notice.h"
#include "workspace/workspace.h"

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
    // Every window there is follows the switch, the options dialog too.
    EXPECT_EQ(options->windowTitle(), QString::fromUtf8("Настройки"));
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

// A record's key as a pack carries it, applied to a window.
bool Apply(QWidget& window, const QString& key, const QString& text) {
    TProp prop;
    const qsizetype dash = key.indexOf('-');
    prop.sCompName = key.left(dash);
    prop.sPropName = key.mid(dash + 1);
    prop.wTranslation = text;
    prop.isTranslated = true;
    return TranslateProp(window, prop);
}

TEST(TranslateProp, PathsThroughTheFontAndTreeNodes) {
    QWidget window;
    window.setObjectName(QStringLiteral("Form99"));
    auto* label = new QLabel(QStringLiteral("label"), &window);
    label->setObjectName(QStringLiteral("sLabel1"));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(8);
    label->setFont(font);
    auto* tree = new QTreeWidget(&window);
    tree->setObjectName(QStringLiteral("sTreeView1"));
    auto* top = new QTreeWidgetItem(tree, {QStringLiteral("top")});
    auto* child = new QTreeWidgetItem(top, {QStringLiteral("child")});  // folded: counted all the same
    new QTreeWidgetItem(tree, {QStringLiteral("second")});

    struct Case {
        const char* key;
        const char* text;
        bool changes;
    };
    const Case cases[] = {
        {"sLabel1-Font.Name", "DejaVu Serif", true},
        {"sLabel1-Font.Name", "DejaVu Serif", false},  // already so
        {"sLabel1-Font.Size", "12", true},
        {"sLabel1-Font.Size", "12", false},
        {"sLabel1-Font.Size", "big", false},
        {"sLabel1-Font.Size", "-11", false},
        {"sLabel1-Font.Size", "0", false},
        {"sLabel1-Font.Color", "255", true},  // red in the low byte
        {"sLabel1-Font.Color", "$FF0000", true},  // blue
        {"sLabel1-Font.Color", "$1000000", false},
        {"sLabel1-Font.Color", "-16777201", false},  // a system colour of the other platform
        {"sLabel1-Font.Style", "bold", false},
        {"sLabel1-Font", "x", false},
        {"sLabel1-Font.Name.More", "x", false},
        {"sLabel1-Font<0>.Name", "x", false},
        {"sTreeView1-Items(0).Text", "Category", true},
        {"sTreeView1-Items(1).Text", "Subcategory", true},
        {"sTreeView1-Items(2).Text", "Second", true},
        {"sTreeView1-Items(3).Text", "x", false},
        {"sTreeView1-Items(1)", "x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Apply(window, QString::fromLatin1(c.key), QString::fromLatin1(c.text)), c.changes) << c.key << " = " << c.text;
    EXPECT_EQ(label->font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(label->font().pointSize(), 12);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_EQ(label->text(), QStringLiteral("label"));
    EXPECT_EQ(top->text(0), QStringLiteral("Category"));
    EXPECT_EQ(child->text(0), QStringLiteral("Subcategory"));
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("Second"));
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

// Words of Latin letters a Russian interface may show: names and the
// shipped design texts that are names.
const QStringList kLatinInRussian{QStringLiteral("Korvel"), QStringLiteral("free"), QStringLiteral("beta"),
                                  QStringLiteral("RTF"),    QStringLiteral("Windows"), QStringLiteral("Ctrl"),
                                  QStringLiteral("Shift"),  QStringLiteral("Alt")};

// The words of a text written in Latin letters only that are neither on
// the list nor file names, addresses, versions or key chords.
QStringList StrayLatinWords(const QString& text) {
    static const QRegularExpression word(QStringLiteral("[^\\s()«»\"',;!?-]+"));
    static const QRegularExpression nameLike(QStringLiteral("[0-9./\\\\:+_@]"));
    QStringList stray;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QString w = it.next().captured();
        bool latin = false;
        for (QChar c : w) latin = latin || (c.unicode() < 128 && c.isLetter());
        if (!latin || HasCyrillic(w) || nameLike.match(w).hasMatch() || kLatinInRussian.contains(w)) continue;
        stray << w;
    }
    return stray;
}

enum class Language { Russian, English };

struct Seen {
    QString where;
    QString text;
};

// The window a widget is seen in: its own, or for a menu the window the
// menu opens from.
QWidget* OwnerWindow(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (w->isWindow() && !qobject_cast<QMenu*>(w)) return w;
    return nullptr;
}

// Seen when its window is: hidden widgets are not, pages of tabs are (one
// click away), menus are when they open.
bool Seeable(QWidget* widget, QWidget* window) {
    for (QWidget* w = widget; w && w != window; w = w->parentWidget()) {
        if (qobject_cast<QMenu*>(w)) return true;
        if (w->isHidden() && !qobject_cast<QStackedWidget*>(w->parentWidget())) return false;
    }
    return true;
}

QString PlainOf(const QString& text) {
    return Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

// Every text a person can see in a window or open from it: title, labels,
// buttons, tool tips, grey hints of edits, group boxes, tabs, list, combo
// and tree items, dialog texts, calendar names, menus and their items, the
// status bar's message. What the user typed (edits, the note, the tree's
// captions) is theirs and not looked at.
QList<Seen> VisibleTexts(QWidget& window) {
    QList<Seen> seen;
    auto add = [&](const QObject* o, const char* what, const QString& text) {
        if (!text.trimmed().isEmpty()) seen.push_back({QStringLiteral("%1 %2 %3").arg(window.objectName(), o->objectName(), QLatin1String(what)), PlainOf(text)});
    };
    add(&window, "title", window.windowTitle());
    QList<QWidget*> widgets = window.findChildren<QWidget*>();
    widgets.prepend(&window);
    for (QWidget* w : widgets) {
        if (OwnerWindow(w) != &window || !Seeable(w, &window)) continue;
        add(w, "tool tip", w->toolTip());
        if (auto* l = qobject_cast<QLabel*>(w)) add(w, "text", l->text());
        if (auto* b = qobject_cast<QAbstractButton*>(w)) add(w, "text", b->text());
        if (auto* g = qobject_cast<QGroupBox*>(w)) add(w, "title", g->title());
        if (auto* e = qobject_cast<QLineEdit*>(w)) add(w, "grey hint", e->placeholderText());
        if (auto* t = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < t->count(); ++i) add(w, "tab", t->tabText(i));
        if (auto* c = qobject_cast<QComboBox*>(w); c && !qobject_cast<QFontComboBox*>(w))
            for (int i = 0; i < c->count(); ++i) add(w, "item", c->itemText(i));
        if (auto* l = qobject_cast<QListWidget*>(w))
            for (int i = 0; i < l->count(); ++i) add(w, "item", l->item(i)->text());
        if (auto* t = qobject_cast<QTreeWidget*>(w))
            for (QTreeWidgetItemIterator it(t); *it; ++it) add(w, "node", (*it)->text(0));
        // The note on view is the user's; a dialog's sample text is ours.
        if (auto* t = qobject_cast<QTextEdit*>(w); t && window.objectName() != QLatin1String("Form2")) add(w, "text", t->toPlainText());
        if (auto* c = qobject_cast<QCalendarWidget*>(w)) {
            const QAbstractItemModel* days = c->findChild<QTableView*>()->model();
            for (int col = 0; col < days->columnCount(); ++col) add(w, "day name", days->data(days->index(0, col)).toString());
        }
        if (auto* m = qobject_cast<QMenu*>(w)) {
            add(w, "title", m->title());
            for (QAction* a : m->actions()) {
                if (a->isSeparator()) continue;
                add(a->menu() ? static_cast<QObject*>(a->menu()) : a, "menu item", a->text());
                if (a->toolTip() != QString(a->text()).remove(QLatin1Char('&'))) add(a, "item tip", a->toolTip());
            }
        }
        if (auto* bar = qobject_cast<QMenuBar*>(w))
            for (QAction* a : bar->actions()) add(a->menu() ? static_cast<QObject*>(a->menu()) : a, "menu bar", a->text());
        if (auto* bar = qobject_cast<QStatusBar*>(w)) add(w, "message", bar->currentMessage());
    }
    return seen;
}

// The texts that are not of the language.
QStringList OtherLanguage(const QList<Seen>& seen, Language language) {
    QStringList found;
    for (const Seen& s : seen) {
        // Each language names itself in its own tongue, in either interface;
        // the menu that holds them is "Language" in both.
        if (s.where.contains(QLatin1String(" H1 ")) || s.where.contains(QLatin1String(" N26 ")) ||
            s.where.contains(QLatin1String(" Language1 ")))
            continue;
        if (language == Language::English ? HasCyrillic(s.text) : !StrayLatinWords(s.text).isEmpty())
            found << s.where + QStringLiteral(": ") + s.text;
    }
    return found;
}

TEST(StrayLatinWords, NamesFileNamesAndKeysAreNotStray) {
    EXPECT_TRUE(StrayLatinWords(QString::fromUtf8("Поиск по дереву (Ctrl+Shift+F)")).isEmpty());
    EXPECT_TRUE(StrayLatinWords(QString::fromUtf8("Korvel v1.17 beta, файл ding.mp3 на korvel.example.org")).isEmpty());
    EXPECT_EQ(StrayLatinWords(QString::fromUtf8("Сохранить Save")), QStringList{QStringLiteral("Save")});
    EXPECT_EQ(StrayLatinWords(QStringLiteral("Quick access 1")), (QStringList{QStringLiteral("Quick"), QStringLiteral("access")}));
}

// The program with a small catalogue, a reminder two days ahead and one
// that does not read, over the English pack shipped with it. Captions and
// titles are digits: the user's texts belong to no language.
class EveryWindow : public ::testing::TestWithParam<Language> {
protected:
    void SetUp() override {
        dir.write("test.tre", "11\r\n22\r\n\t33\r\n");
        QByteArray ids, icons;
        for (int i = 0; i < 3; ++i) {
            ids += Id(i).toLatin1() + "\r\n";
            icons += "1\r\n";
            dir.write("base/" + Id(i) + "/start.kvl", QByteArray::number(i));
            dir.write("base/" + Id(i) + "/setup.kvl",
                      "unlock\r\n" + Id(i).toLatin1() + "\r\n8\r\n0\r\n0\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n");
        }
        dir.write("test.ids", ids);
        dir.write("test.ims", icons);
        const QByteArray day = QDate::currentDate().addDays(2).toString(QStringLiteral("dd.MM.yyyy")).toLatin1();
        dir.write("base/" + Id(0) + "/remind.kvl", "remind\r\n" + day + "\r\n12\r\n0\r\n0\r\n4444\r\n");
        dir.write("base/" + Id(1) + "/remind.kvl", "remind\r\n");
        store = std::make_unique<SettingsStore>(dir.file("settings.json"));
        settings::WriteFirstRunDefaults(*store, "/opt/korvel/korvel", dir.file("autostart"));
        store->WriteInteger(settings::kSection, QStringLiteral("Lang"), GetParam() == Language::Russian ? 1049 : 1033);
    }
    static QString Id(int i) { return QStringLiteral("0000000000000000000000000000000%1").arg(i); }
    static Language Other(Language l) { return l == Language::Russian ? Language::English : Language::Russian; }

    std::unique_ptr<MainWindow> Start() {
        AppServices services;
        services.settings = store.get();
        services.trayAvailable = [] { return true; };
        services.autostartDir = dir.file("autostart");
        services.languagePack = QStringLiteral(KORVEL_LNG);
        auto window = std::make_unique<MainWindow>(services);
        window->show();
        QCoreApplication::processEvents();
        return window;
    }

    // Waits for a reminder pass to be shown and for a search to answer.
    static void WaitForPassAndSearch(MainWindow& w, const std::function<void()>& start) {
        QSignalSpy pass(&w.workspace().reminders(), &ReminderService::passApplied);
        QSignalSpy searched(w.features().search, &SearchController::searched);
        start();
        ASSERT_TRUE(pass.count() > 0 || pass.wait(10000));
        ASSERT_TRUE(searched.count() > 0 || searched.wait(10000));
    }

    // Every window of the program on view, each made as the program makes it
    // (the main window owns the dialogs made for one use).
    static void OpenEveryWindow(MainWindow& w, SettingsStore& store) {
        new AboutBox(store, &w);
        new NoteSettingsDialog(&w);
        new PasswordDialog(&w);
        new SetPasswordDialog(&w);
        new IconPicker(&w);
        new TableDialog(&w);
        new PhotoViewer(&w);
        w.features().search->ShowSearch();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (FindTranslatedWindow(top->objectName())) top->show();
    }

    // The quick panel's buttons say what they do when the pointer comes on
    // them, as a person sees it.
    static void PointAtQuickPanel(MainWindow& w) {
        for (QToolButton* b : w.quickPanel().findChildren<QToolButton*>()) {
            QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
            QCoreApplication::sendEvent(b, &enter);
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(b, &leave);
        }
    }

    // The walk of every window on view in one language: what it finds, and
    // the windows it walked. Menus and tool tips are walked with their window.
    static QStringList Walk(Language language, QStringList* walked, int* texts) {
        QStringList found;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible() || qobject_cast<QMenu*>(top) || top->windowType() == Qt::Popup ||
                top->windowType() == Qt::ToolTip)
                continue;
            *walked << top->objectName();
            const QList<Seen> seen = VisibleTexts(*top);
            *texts += int(seen.size());
            found += OtherLanguage(seen, language);
        }
        walked->removeDuplicates();
        return found;
    }

    void ExpectOneLanguage(MainWindow& w, Language language, const char* when) {
        SCOPED_TRACE(when);
        PointAtQuickPanel(w);
        // A box of ours made for one use, as the new-version item makes it.
        UpdateNotice notice(FindControlAs<QAction>(w, "Y2")->text(), QString(), QStringLiteral("https://korvel.example.org/"), &w);
        notice.show();
        QStringList walked;
        int texts = 0;
        const QStringList found = Walk(language, &walked, &texts);
        EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
        EXPECT_GT(texts, 200);  // the windows were read, not passed by
        // No window of the program is left out of the walk.
        for (const TranslatedWindow& t : TranslatedWindows())
            EXPECT_TRUE(walked.contains(QLatin1String(t.objectName))) << t.objectName;
        EXPECT_TRUE(walked.contains(QStringLiteral("UpdateNotice")));
    }

    static void Switch(MainWindow& w, Language to) {
        WaitForPassAndSearch(w, [&] { FindControlAs<QAction>(w, to == Language::Russian ? names::kRussian : names::kEnglish)->trigger(); });
    }

    test::TempProgramDir dir;
    std::unique_ptr<SettingsStore> store;
    test::RecordingDialogs dialogs;
};

TEST_P(EveryWindow, WalkFindsNoTextOfTheOtherLanguageBeforeAndAfterEachSwitch) {
    const Language start = GetParam();
    auto w = Start();
    ASSERT_TRUE(ActivePack());
    OpenEveryWindow(*w, *store);
    // The coming events and a search's answer are on view.
    WaitForPassAndSearch(*w, [&] {
        w->workspace().reminders().Tick();
        w->features().search->searchWindow().queryEdit().setText(QStringLiteral("zzqq"));
    });
    // A node chosen for moving: the tree menu names it.
    ASSERT_TRUE(w->workspace().SelectByIndex(0));
    FindControlAs<QAction>(*w, "SelectMove2")->trigger();
    auto namesChosen = [&] {
        EXPECT_EQ(FindControlAs<QAction>(*w, "SelectMove2")->text(), ResString(msg::kChosenNode).arg(QStringLiteral("11")));
        EXPECT_EQ(FindControlAs<QAction>(*w, "MoveHere2")->text(), ResString(msg::kMoveNodeHere).arg(QStringLiteral("11")));
    };
    namesChosen();
    QListWidget& events = *w->ui().upcoming;
    ASSERT_EQ(events.count(), 2);
    ASSERT_FALSE(w->features().search->searchWindow().statusLabel().text().isEmpty());
    const QStringList eventsBefore{events.item(0)->text(), events.item(1)->text()};
    ExpectOneLanguage(*w, start, "as started");

    Switch(*w, Other(start));
    ExpectOneLanguage(*w, Other(start), "after the switch");
    // The coming events are worded again at once, not at the next pass.
    EXPECT_NE(events.item(0)->text(), eventsBefore.at(0));
    EXPECT_NE(events.item(1)->text(), eventsBefore.at(1));
    namesChosen();

    Switch(*w, start);
    ExpectOneLanguage(*w, start, "after switching back");
    EXPECT_EQ((QStringList{events.item(0)->text(), events.item(1)->text()}), eventsBefore);
    namesChosen();
}

TEST_P(EveryWindow, CalendarAndWordedMessagesFollowTheInterfaceNotTheSystem) {
    const Language start = GetParam();
    auto w = Start();
    auto* calendar = w->features().events->editor().findChild<QCalendarWidget*>();
    ASSERT_TRUE(calendar);
    auto expectLanguage = [&](Language l) {
        const QLocale::Language want = l == Language::Russian ? QLocale::Russian : QLocale::English;
        EXPECT_EQ(calendar->locale().language(), want);
        EXPECT_EQ(calendar->firstDayOfWeek(), Qt::Monday);  // the program's choice, whatever the locale's
        const QString monthButton = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"))->text();
        EXPECT_EQ(monthButton, QLocale(want).standaloneMonthName(calendar->monthShown()));
        EXPECT_EQ(Say("да", "yes"), l == Language::Russian ? QString::fromUtf8("да") : QStringLiteral("yes"));
        EXPECT_EQ(HasCyrillic(ResString(msg::kBackupIncomplete)), l == Language::Russian);
    };
    expectLanguage(start);
    FindControlAs<QAction>(*w, Other(start) == Language::Russian ? names::kRussian : names::kEnglish)->trigger();
    expectLanguage(Other(start));
    {
        // A window made after the switch starts in the new language too.
        AboutBox about(*store, w.get());
        about.show();
        EXPECT_EQ(HasCyrillic(about.windowTitle()), Other(start) == Language::Russian);
    }
    FindControlAs<QAction>(*w, start == Language::Russian ? names::kRussian : names::kEnglish)->trigger();
    expectLanguage(start);
    w.reset();
    SetInterfaceLanguage(MessageLanguage::Russian);
}

INSTANTIATE_TEST_SUITE_P(StartingIn, EveryWindow, ::testing::Values(Language::Russian, Language::English),
                         [](const auto& info) { return info.param == Language::Russian ? "Russian" : "English"; });

// The tray menu, the editor's menu and the new-version item, as a person
// sees them in English.
TEST_F(WindowTexts, ShippedPackTrayEditorMenuAndNewVersionItem) {
    store->WriteInteger(settings::kSection, QStringLiteral("Lang"), 1033);
    auto w = Start(QStringLiteral(KORVEL_LNG));
    ASSERT_TRUE(ActivePack());
    auto* tray = w->findChild<QSystemTrayIcon*>(QStringLiteral("TrayIcon"));
    ASSERT_TRUE(tray && tray->contextMenu());
    QStringList trayTexts;
    for (QAction* a : tray->contextMenu()->actions())
        if (!a->isSeparator()) trayTexts << a->text();
    EXPECT_EQ(trayTexts, (QStringList{QStringLiteral("Show the program"), QStringLiteral("Exit")}));
    auto* editorMenu = w->findChild<QMenu*>(QStringLiteral("PopupMenu2"));
    ASSERT_TRUE(editorMenu);
    QStringList editorTexts;
    for (QAction* a : editorMenu->actions())
        if (!a->isSeparator()) editorTexts << a->text();
    EXPECT_TRUE(editorTexts.contains(QStringLiteral("Copy")) && editorTexts.contains(QStringLiteral("Encrypt"))) << editorTexts.join(", ").toStdString();

    // The home panel's labels carry the names packs are written for.
    auto* home = w->findChild<QWidget*>(QStringLiteral("sPanel3"));
    ASSERT_TRUE(home);
    const std::pair<const char*, const char*> labels[] = {
        {"sLabel2", "Notes:"}, {"sLabel4", "With reminders:"}, {"sLabel7", "Coming events: "}};
    for (auto [name, english] : labels) {
        auto* label = home->findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_TRUE(label) << name;
        EXPECT_EQ(label->text(), QString::fromLatin1(english));
    }

    // The new-version item shows its small picture beside its caption, in
    // either language.
    QAction* update = FindControlAs<QAction>(*w, "Y2");
    ASSERT_TRUE(update);
    ASSERT_FALSE(update->icon().isNull());
    update->setVisible(true);
    for (const char* language : {"N26", "H1"}) {
        FindControlAs<QAction>(*w, language)->trigger();
        QCoreApplication::processEvents();
        QMenuBar* bar = w->menuBar();
        const QRect item = bar->actionGeometry(update);
        const int textWidth = bar->fontMetrics().horizontalAdvance(update->text());
        EXPECT_GE(item.width(), textWidth + 16) << language;
        // Something is drawn where the picture goes and where the caption goes.
        const QImage drawn = bar->grab(item).toImage();
        const QColor background = drawn.pixelColor(drawn.width() - 1, 0);
        auto inkIn = [&](int left, int right) {
            int ink = 0;
            for (int x = qMax(0, left); x < right && x < drawn.width(); ++x)
                for (int y = 0; y < drawn.height(); ++y) ink += drawn.pixelColor(x, y) != background;
            return ink;
        };
        const int pictureLeft = (item.width() - (16 + 4 + textWidth)) / 2;
        EXPECT_GT(inkIn(pictureLeft, pictureLeft + 16), 20) << language;
        EXPECT_GT(inkIn(pictureLeft + 20, pictureLeft + 20 + textWidth), 20) << language;
    }
}

}  // namespace
}  // namespace korvel
