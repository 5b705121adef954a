/*
 * Checks that short dates are written as day, month and year under three default locales, and that
 * typed text is read into a date or refused. The reading table marks refused text with an invalid
 * QDate.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "platform/date_time.h"
#include "support/qt_print.h"

namespace korvel {
namespace {

TEST(ShortDate, DayMonthYearWhateverTheLocale) {
    const QLocale before;
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::Russian)}) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        EXPECT_EQ(ShortDate(QDate(2026, 12, 15)), "15.12.2026");
        EXPECT_EQ(ShortDate(QDate(2027, 1, 5)), "05.01.2027");
    }
    // The default locale belongs to the whole process, so the one saved at the start is put back
    // for later tests.
    QLocale::setDefault(before);
}

TEST(ShortDate, ReadsWhatPeopleType) {
    struct Case {
        const char* text;
        QDate date;  // invalid: not read at all
    };
    const Case cases[] = {
        {"15.12.2026", QDate(2026, 12, 15)},
        {"5.1.2027", QDate(2027, 1, 5)},
        {"05.01.27", QDate(2027, 1, 5)},
        {"2026-12-15", QDate(2026, 12, 15)},
        {"  15.12.2026 ", QDate(2026, 12, 15)},
        {"29.02.2028", QDate(2028, 2, 29)},
        {"29.02.2027", QDate()},
        {"31.04.2026", QDate()},
        {"15.13.2026", QDate()},
        {"2026-1-5", QDate()},
        {"15.12.026", QDate()},
        {"15/12/2026", QDate()},
        {"15 Dec 2026", QDate()},
        {"", QDate()},
        {"15.12.2026x", QDate()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A refused text gives an empty optional. value_or turns it into the invalid QDate of the
        // table, and two invalid dates compare equal.
        EXPECT_EQ(ParseShortDate(QString::fromLatin1(c.text)).value_or(QDate()), c.date);
    }
    // What ShortDate writes reads back.
    EXPECT_EQ(ParseShortDate(ShortDate(QDate(1999, 3, 7))), QDate(1999, 3, 7));
}

}  // namespace
}  // namespace korvel
