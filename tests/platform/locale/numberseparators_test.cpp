// The separators the windows take from a locale, as Qt's locale data gives them.
#include "platform/locale/numberseparators.h"

#include <gtest/gtest.h>

namespace talvex {
namespace {

TEST(NumberSeparators, ComeFromTheLocale)
{
    const struct
    {
        QLocale locale;
        char decimal;
        const char *group;
    } cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), ',', "."},
        {QLocale(QLocale::English, QLocale::UnitedStates), '.', ","},
        {QLocale(QLocale::French, QLocale::France), ',', "\u202f"}, // a narrow no-break space
        {QLocale::c(), '.', ","},
        // Arabic digits' own decimal separator is no ASCII character: the full stop.
        {QLocale(QLocale::Arabic, QLocale::Egypt), '.', "\u066c"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        const NumberSeparators separators = NumberSeparatorsOf(c.locale);
        EXPECT_EQ(separators.decimal, c.decimal);
        EXPECT_EQ(separators.group, c.group);
    }
}

} // namespace
} // namespace talvex
