#include <gtest/gtest.h>

#include <QFontDialog>
#include <QMessageBox>
#include <QPushButton>

#include "i18n/qt_translations.h"
#include "support/qt_print.h"

namespace korvel {
namespace {

// Qt's own dialogs inside a Russian interface speak Russian, and English
// again once the interface is not Russian.
TEST(QtTranslations, QtsOwnDialogsFollowTheInterface) {
    ASSERT_TRUE(UseQtTranslations(true)) << "qt6-translations-l10n is not installed";
    QMessageBox box(QMessageBox::Question, "Korvel", "?", QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QString::fromUtf8("Отмена"));
    QFontDialog fonts;
    EXPECT_NE(fonts.windowTitle(), "Select Font");
    EXPECT_FALSE(fonts.windowTitle().isEmpty());

    ASSERT_TRUE(UseQtTranslations(false));
    QMessageBox english(QMessageBox::Question, "Korvel", "?", QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(english.button(QMessageBox::Cancel)->text(), "Cancel");
}

}  // namespace
}  // namespace korvel
