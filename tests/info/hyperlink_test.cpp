#include "info/handcursor.h"
#include "info/hyperlink.h"
#include "info/infodialog.h"

#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace talvex::info;

namespace {

enum class Ink {
    Black,
    Blue,
};

// Counts the pixels of text ink that the screen shows inside `widget`: what the window
// system got, not what a fresh paint would draw. Edges are smoothed, so ink is any pixel
// close to the colour rather than the colour exactly.
int shownInkOf(QWidget *widget, Ink ink)
{
    const QPoint topLeft = widget->mapTo(widget->window(), QPoint(0, 0));
    const QImage image =
        widget->screen()
            ->grabWindow(widget->window()->winId(), topLeft.x(), topLeft.y(), widget->width(), widget->height())
            .toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const bool dark = c.red() < 96 && c.green() < 96;
            count += (ink == Ink::Black ? dark && c.blue() < 96 : dark && c.blue() > 160) ? 1 : 0;
        }
    }
    return count;
}

class HyperlinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setUrlOpener([this](const QUrl &url) {
            m_opened.push_back(url);
            return true;
        });
        m_dialog = std::make_unique<InfoDialog>(nullptr, QStringLiteral("text"), QStringLiteral("caption"));
        m_dialog->open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dialog.get()));
        // Start with the pointer away from both links.
        QTest::mouseMove(m_dialog->okButton());
    }
    void TearDown() override
    {
        m_dialog->done(0);
        m_dialog.reset();
        setUrlOpener({});
    }

    std::unique_ptr<InfoDialog> m_dialog;
    std::vector<QUrl> m_opened;
};

} // namespace

TEST_F(HyperlinkTest, HoverTurnsTheLinkBlueBoldAndUnderlinedWithTheHand)
{
    HyperlinkWndClass *link = m_dialog->findChild<HyperlinkWndClass *>(QStringLiteral("homePageLink"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->text(), QStringLiteral("Visit my homepage!"));
    EXPECT_EQ(link->shownLook(), HyperlinkWndClass::Look::Normal);
    EXPECT_GT(shownInkOf(link, Ink::Black), 0);
    EXPECT_EQ(shownInkOf(link, Ink::Blue), 0);

    QTest::mouseMove(link, QPoint(5, 5));
    EXPECT_TRUE(link->isHovered());
    EXPECT_EQ(link->shownLook(), HyperlinkWndClass::Look::Hover);
    EXPECT_GT(shownInkOf(link, Ink::Blue), 0);
    EXPECT_EQ(shownInkOf(link, Ink::Black), 0);
    const QFont hover = link->fontFor(HyperlinkWndClass::Look::Hover);
    EXPECT_TRUE(hover.bold());
    EXPECT_TRUE(hover.underline());
    EXPECT_EQ(link->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(link->cursor().pixmap().size(), QSize(kHandCursorSize, kHandCursorSize));
    EXPECT_EQ(link->cursor().hotSpot(), QPoint(12, 1));

    QTest::mouseMove(m_dialog->okButton());
    EXPECT_FALSE(link->isHovered());
    EXPECT_EQ(link->shownLook(), HyperlinkWndClass::Look::Normal);
    EXPECT_GT(shownInkOf(link, Ink::Black), 0);
    EXPECT_EQ(shownInkOf(link, Ink::Blue), 0);
    const QFont normal = link->fontFor(HyperlinkWndClass::Look::Normal);
    EXPECT_FALSE(normal.bold());
    EXPECT_FALSE(normal.underline());
    EXPECT_NE(link->cursor().shape(), Qt::BitmapCursor);
}

TEST_F(HyperlinkTest, ARepaintFromOutsideShowsTheNormalLook)
{
    HyperlinkWndClass *link = m_dialog->findChild<HyperlinkWndClass *>(QStringLiteral("mailLink"));
    ASSERT_NE(link, nullptr);
    QTest::mouseMove(link, QPoint(5, 5));
    ASSERT_EQ(link->shownLook(), HyperlinkWndClass::Look::Hover);

    link->update();
    QTest::qWait(20);
    EXPECT_EQ(link->shownLook(), HyperlinkWndClass::Look::Normal);
    EXPECT_EQ(shownInkOf(link, Ink::Blue), 0);
    // The pointer still counts as over the link, so moving on it changes nothing...
    QTest::mouseMove(link, QPoint(8, 6));
    EXPECT_TRUE(link->isHovered());
    EXPECT_EQ(link->shownLook(), HyperlinkWndClass::Look::Normal);
    // ...until it leaves and comes back.
    QTest::mouseMove(m_dialog->okButton());
    QTest::mouseMove(link, QPoint(5, 5));
    EXPECT_EQ(link->shownLook(), HyperlinkWndClass::Look::Hover);
}

TEST_F(HyperlinkTest, ReleasingTheLeftOrRightButtonOpensTheLink)
{
    const struct
    {
        const char *link;
        Qt::MouseButton button;
        const char *expected;
    } cases[] = {
        {"homePageLink", Qt::LeftButton, "https://www.example.org/talvex/"},
        {"homePageLink", Qt::RightButton, "https://www.example.org/talvex/"},
        {"mailLink", Qt::LeftButton, "mailto:author@example.org"},
        {"mailLink", Qt::RightButton, "mailto:author@example.org"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.link << " " << c.button);
        HyperlinkWndClass *link = m_dialog->findChild<HyperlinkWndClass *>(QString::fromLatin1(c.link));
        ASSERT_NE(link, nullptr);
        m_opened.clear();
        QTest::mouseMove(link, QPoint(5, 5));
        QTest::mouseClick(link, c.button, {}, QPoint(5, 5));
        ASSERT_EQ(m_opened.size(), 1u);
        EXPECT_EQ(m_opened.front(), QUrl(QString::fromLatin1(c.expected)));
    }
}

TEST_F(HyperlinkTest, OtherButtonsAndReleasesOffTheLinkOpenNothing)
{
    HyperlinkWndClass *link = m_dialog->findChild<HyperlinkWndClass *>(QStringLiteral("homePageLink"));
    ASSERT_NE(link, nullptr);
    QTest::mouseClick(link, Qt::MiddleButton, {}, QPoint(5, 5));
    // Pressed on the link, dragged off it and released there.
    QTest::mousePress(link, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(link->width() + 20, 5));
    EXPECT_TRUE(m_opened.empty());

    HyperlinkWndClass bare(QStringLiteral("no link"));
    bare.resize(100, 20);
    bare.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bare));
    QTest::mouseClick(&bare, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(m_opened.empty());
}
