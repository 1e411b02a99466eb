// The paper of the report: A4 unless the locale's paper is another standard size, such
// as Letter in the United States. The locales are built for the test with localedef, so
// glibc's own LC_PAPER data decides.
#include "report/reportdocument.h"
#include "tests/report/testlocales.h"

#include <gtest/gtest.h>

namespace talvex::testing {
namespace {

TEST(ReportPaper, StandardPaperOfTheDimensionsElseA4)
{
    const struct
    {
        int width, height;
        QPageSize::PageSizeId paper;
    } cases[] = {
        {210, 297, QPageSize::A4}, {216, 279, QPageSize::Letter}, {216, 356, QPageSize::Legal},
        {0, 0, QPageSize::A4},     {-5, 297, QPageSize::A4},      {123, 77, QPageSize::A4},
    };
    for (const auto &c : cases)
        EXPECT_EQ(report::PaperOfDimensions(c.width, c.height).id(), c.paper) << c.width << " x " << c.height;
}

TEST(ReportPaper, FollowsThePaperOfTheUsersLocale)
{
    const TestLocales &locales = TestLocales::instance();
    if (!locales.available())
        GTEST_SKIP() << locales.whyNot().toStdString();
    const EnvironmentOverride environment({{"LOCPATH", locales.path()},
                                           {"LC_ALL", {}},
                                           {"LANG", QStringLiteral("de_DE.UTF-8")},
                                           {"LC_PAPER", QStringLiteral("en_US.UTF-8")}});
    EXPECT_EQ(report::LocalePaperSize().id(), QPageSize::Letter);
    qputenv("LC_PAPER", "de_DE.UTF-8");
    EXPECT_EQ(report::LocalePaperSize().id(), QPageSize::A4);
    // LC_ALL wins over LC_PAPER, as everywhere in the C library.
    qputenv("LC_ALL", "en_US.UTF-8");
    EXPECT_EQ(report::LocalePaperSize().id(), QPageSize::Letter);
    qputenv("LC_ALL", "xx_NOWHERE.UTF-8");
    EXPECT_EQ(report::LocalePaperSize().id(), QPageSize::A4);
}

} // namespace
} // namespace talvex::testing
