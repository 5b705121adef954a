/*
 * Swaps Qt's Russian translator in or out, keeping the installed one in a static pointer between
 * calls.
 */
#include "i18n/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace korvel {

bool UseQtTranslations(bool russian) {
    static QTranslator* translator = nullptr;
    if (translator) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
        translator = nullptr;
    }
    if (!russian) return true;
    auto* loaded = new QTranslator;
    // qtbase_ru holds the texts of QtWidgets and QtPrintSupport dialogs.
    if (!loaded->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete loaded;
        return false;
    }
    QCoreApplication::installTranslator(loaded);
    // Set only after a successful load, so the next call removes and deletes exactly the
    // translator that was installed.
    translator = loaded;
    return true;
}

}  // namespace korvel
