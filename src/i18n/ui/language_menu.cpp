#include "i18n/ui/language_menu.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLocale>
#include <QWidget>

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

// Qt's own dialogs (message-box buttons, font and colour dialogs) follow
// the pack's language; without a pack they stay as the program set them up.
void FollowWithQt(quint32 lcid, int loaded) {
    if (loaded == 1) UseQtTranslations(lcid == 1049);
}
}  // namespace

QString LcidDisplayName(quint32 lcid) {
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
        if (k.lcid == lcid) {
            const QLocale locale(k.language, k.territory);
            return locale.nativeLanguageName() + QStringLiteral(" (") + locale.nativeTerritoryName() + QLatin1Char(')');
        }
    return QStringLiteral("LCID %1").arg(lcid);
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
    TranslateOnce(window_);
    // Windows made with the main window translate now, later ones when they
    // first show themselves.
    for (QWidget* w : QApplication::allWidgets())
        if (w != &window_ && w->isWindow() && FindTranslatedWindow(w->objectName())) TranslateOnce(*w);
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
            TranslateOnce(*widget);
    }
    return QObject::eventFilter(watched, event);
}

void LanguageMenu::TranslateOnce(QWidget& window) {
    window.setProperty(kTranslated, true);
    TranslateForm(window);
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
    TranslateForm(window_);
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const TranslatedWindow& t : TranslatedWindows()) {
        if (!t.retranslatedOnSwitch) continue;
        for (QWidget* w : windows)
            if (w != &window_ && w->objectName() == QLatin1String(t.objectName)) TranslateForm(*w);
    }
    // The other windows keep their texts until the next start.
}

}  // namespace korvel
