#include "i18n/ui/language_menu.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QEvent>
#include <QLocale>
#include <QWidget>
#include <optional>

#include "i18n/ui/form_translator.h"
#include "i18n/qt_translations.h"
#include "i18n/resource_strings.h"
#include "i18n/ui/window_table.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"

namespace korvel {

namespace {
const char* const kTranslated = "korvelTranslated";

const QString kLang = QStringLiteral("Lang");
constexpr quint32 kRussianLcid = 1049;

// Qt's own dialogs (message-box buttons, font and colour dialogs) follow
// the pack's language; without a pack they stay as the program set them up.
void FollowWithQt(quint32 lcid, int loaded) {
    if (loaded == 1) UseQtTranslations(lcid == kRussianLcid);
}

std::optional<QLocale> KnownLocale(quint32 lcid) {
    struct Known {
        quint32 lcid;
        QLocale::Language language;
        QLocale::Territory territory;
    };
    static const Known known[] = {
        {1049, QLocale::Russian, QLocale::Russia},      {1033, QLocale::English, QLocale::UnitedStates},
        {2057, QLocale::English, QLocale::UnitedKingdom}, {1031, QLocale::German, QLocale::Germany},
        {1036, QLocale::French, QLocale::France},       {1058, QLocale::Ukrainian, QLocale::Ukraine},
        {1059, QLocale::Belarusian, QLocale::Belarus},  {1034, QLocale::Spanish, QLocale::Spain},
        {1040, QLocale::Italian, QLocale::Italy},       {1045, QLocale::Polish, QLocale::Poland},
    };
    for (const Known& k : known)
        if (k.lcid == lcid) return QLocale(k.language, k.territory);
    return std::nullopt;
}

// The interface's language for the messages the program words itself.
void FollowWithMessages() {
    const auto pack = ActivePack();
    SetInterfaceLanguage(!pack || pack->iLCID() == kRussianLcid ? MessageLanguage::Russian : MessageLanguage::English);
}

// A calendar shows month and day names in its locale; the day the week
// starts with is the program's choice and stays.
void FollowWithCalendars(QWidget& window) {
    const QLocale locale = InterfaceLocale();
    for (QCalendarWidget* calendar : window.findChildren<QCalendarWidget*>()) {
        const Qt::DayOfWeek first = calendar->firstDayOfWeek();
        calendar->setLocale(locale);
        calendar->setFirstDayOfWeek(first);
    }
}
}  // namespace

QString LcidDisplayName(quint32 lcid) {
    if (const auto locale = KnownLocale(lcid))
        return locale->nativeLanguageName() + QStringLiteral(" (") + locale->nativeTerritoryName() + QLatin1Char(')');
    return QStringLiteral("LCID %1").arg(lcid);
}

QLocale InterfaceLocale() {
    const auto pack = ActivePack();
    if (!pack) return QLocale(QLocale::Russian, QLocale::Russia);
    // A language without a locale of ours is read in English rather than in
    // whatever the system speaks.
    return KnownLocale(pack->iLCID()).value_or(QLocale(QLocale::English, QLocale::UnitedStates));
}

LanguageMenu::LanguageMenu(QWidget& mainWindow, SettingsStore& store, QString packPath)
    : QObject(&mainWindow), window_(mainWindow), store_(store), packPath_(std::move(packPath)) {
    setObjectName(QStringLiteral("LanguageMenu"));
    list_ = FindControlAs<QComboBox>(window_, names::kLanguageList);
    if (auto* russian = FindControlAs<QAction>(window_, names::kRussian))
        connect(russian, &QAction::triggered, this, [this] { H1Click(); });
    if (auto* english = FindControlAs<QAction>(window_, names::kEnglish))
        connect(english, &QAction::triggered, this, [this] { N26Click(); });

    const quint32 lang = quint32(settings::Read(store_, settings::kLanguage));
    const int loaded = OpenLanguagePack(packPath_, lang, [this](quint32 lcid) {
        if (list_) list_->addItem(LcidDisplayName(lcid), QVariant::fromValue<uint>(lcid));
        return true;
    });
    if (loaded == 1 && list_) list_->setCurrentIndex(list_->findData(QVariant::fromValue<uint>(lang)));
    FollowWithQt(lang, loaded);
    FollowWithMessages();
    Translate(window_);
    // Windows made with the main window translate now, later ones when they
    // first show themselves.
    for (QWidget* w : QApplication::allWidgets())
        if (w != &window_ && w->isWindow() && FindTranslatedWindow(w->objectName())) Translate(*w);
    qApp->installEventFilter(this);
}

LanguageMenu::~LanguageMenu() {
    if (qApp) qApp->removeEventFilter(this);
    CloseLanguagePack();
}

bool LanguageMenu::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show || event->type() == QEvent::Polish) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->isWindow() && !widget->property(kTranslated).toBool() && FindTranslatedWindow(widget->objectName()))
            Translate(*widget);
    }
    return QObject::eventFilter(watched, event);
}

void LanguageMenu::Translate(QWidget& window) {
    window.setProperty(kTranslated, true);
    TranslateForm(window);
    FollowWithCalendars(window);
}

void LanguageMenu::Switch(int position) {
    if (!list_ || position >= list_->count()) return;
    const quint32 lcid = list_->itemData(position).toUInt();
    const int loaded = OpenLanguagePack(packPath_, lcid);
    try {
        store_.WriteInteger(settings::kSection, kLang, int(lcid));
    } catch (...) {
        // The language still changes for this run.
    }
    if (loaded == 1) FollowWithQt(lcid, loaded);
    else UseQtTranslations(true);  // the built-in Russian texts are back
    FollowWithMessages();
    // Every window there is, the main window first; one not made yet
    // translates itself when it comes.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const TranslatedWindow& t : TranslatedWindows())
        for (QWidget* w : windows)
            if (w->objectName() == QLatin1String(t.objectName)) Translate(*w);
    emit switched();
}

}  // namespace korvel
