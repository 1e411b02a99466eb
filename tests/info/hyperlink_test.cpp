/*
 * Tests the hyperlink widgets in the information dialog and the desktop's link opener.
 * HyperlinkTest opens an InfoDialog with a replacement opener that records each URL it is given
 * and, while m_failing is set, calls the not-opened callback. The tests drive the pointer with
 * QTest, then check the link's reported look, its fonts and cursor, the URLs it opened and any
 * message boxes it showed. The ink checks read a grab of the screen, so they see what was actually
 * shown rather than a fresh paint. DesktopOpenerTest points PATH at a temporary directory that
 * holds a scripted xdg-open, and checks when openUrl reports that nothing took the link.
 */
#include "info/handcursor.h"
#include "info/hyperlink.h"
#include "info/infodialog.h"
#include "platform/dialogs/dialogs.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace talvex::info;
namespace dialogs = talvex::dialogs;

namespace {

// The two ink classes that shownInkOf can count.
enum class Ink {
    Black,
    Blue,
};

// Counts the pixels of text ink that the screen shows inside `widget`: what the window
// system got, not what a fresh paint would draw. Edges are smoothed, so ink is any pixel
// close to the colour rather than the colour exactly.
int shownInkOf(QWidget *widget, Ink ink)
{
    // The widget's offset inside its top-level window is needed because grabWindow takes
    // coordinates relative to that window.
    const QPoint topLeft = widget->mapTo(widget->window(), QPoint(0, 0));
    const QImage image =
        widget->screen()
            ->grabWindow(widget->window()->winId(), topLeft.x(), topLeft.y(), widget->width(), widget->height())
            .toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Both classes need red and green below 96. Black also needs blue below 96 and blue
            // needs blue above 160, so (40, 40, 40) counts as black, (40, 40, 200) as blue, and a
            // blue channel between 96 and 160 as neither.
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
        // Clears the recorded message boxes so each test sees only the boxes it caused.
        dialogs::testing::reset();
        // The opener keeps URLs in call order and, while failing, calls notOpened before
        // returning.
        setUrlOpener([this](const QUrl &url, const std::function<void()> &notOpened) {
            m_opened.push_back(url);
            if (m_failing)
                notOpened();
        });
        m_dialog = std::make_unique<InfoDialog>(nullptr, QStringLiteral("text"), QStringLiteral("caption"));
        // open() shows the dialog and returns at once, so the test body can drive it with events.
        m_dialog->open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dialog.get()));
        // Start with the pointer away from both links.
        QTest::mouseMove(m_dialog->okButton());
    }
    void TearDown() override
    {
        // The dialog is closed before it is destroyed. The empty opener is set afterwards so no
        // later test records into a destroyed fixture.
        m_dialog->done(0);
        m_dialog.reset();
        setUrlOpener({});
    }

    // A missing link is only a non-fatal failure here and yields null, so callers that go on must
    // check the result themselves.
    HyperlinkWndClass *link(const char *name) const
    {
        auto *found = m_dialog->findChild<HyperlinkWndClass *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    std::unique_ptr<InfoDialog> m_dialog;
    std::vector<QUrl> m_opened;
    bool m_failing = false; // whether the opener reports that no program took the link
};

} // namespace

// The reported look and the screen ink must agree in both states: only black ink while Normal,
// only blue while Hover, and the hover font is bold and underlined.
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
    // Once the pointer has left, the bitmap hand cursor must be gone.
    EXPECT_NE(link->cursor().shape(), Qt::BitmapCursor);
}

// A repaint requested from outside while the pointer rests on the link draws the normal look, even
// though isHovered stays true. Only leaving the link and entering it again brings the hover look
// back.
TEST_F(HyperlinkTest, ARepaintFromOutsideShowsTheNormalLook)
{
    HyperlinkWndClass *link = m_dialog->findChild<HyperlinkWndClass *>(QStringLiteral("mailLink"));
    ASSERT_NE(link, nullptr);
    QTest::mouseMove(link, QPoint(5, 5));
    ASSERT_EQ(link->shownLook(), HyperlinkWndClass::Look::Hover);

    link->update();
    // The short wait lets the paint event queued by update() run before the look is checked.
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

// Each case clears the record first and expects exactly one URL from one click, for both the left
// and the right button.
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
    // A middle-button click must open nothing.
    QTest::mouseClick(link, Qt::MiddleButton, {}, QPoint(5, 5));
    // Pressed on the link, dragged off it and released there.
    QTest::mousePress(link, Qt::LeftButton, {}, QPoint(5, 5));
    // The release point lies 20 pixels past the link's right edge, so the release is off the link.
    QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(link->width() + 20, 5));
    EXPECT_TRUE(m_opened.empty());

    // A link built from text alone has no URL, so clicking it opens nothing. It is shown as its
    // own top-level window.
    HyperlinkWndClass bare(QStringLiteral("no link"));
    bare.resize(100, 20);
    bare.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bare));
    QTest::mouseClick(&bare, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(m_opened.empty());
}

// What counts is where the release lands, not which widget got the press.
TEST_F(HyperlinkTest, AReleaseOverALinkOpensItWhereverThePressWas)
{
    HyperlinkWndClass *home = link("homePageLink");
    ASSERT_NE(home, nullptr);
    const QPoint onLink = home->mapToGlobal(QPoint(5, 5));
    const struct
    {
        const char *where;
        QWidget *pressed;
        Qt::MouseButton button;
    } cases[] = {
        {"on OK", m_dialog->okButton(), Qt::LeftButton},
        {"on the dialog", m_dialog.get(), Qt::RightButton},
        {"in the text", m_dialog->textBox()->viewport(), Qt::LeftButton},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        m_opened.clear();
        // The release goes to the widget that got the press, as the toolkit sends it.
        QTest::mousePress(c.pressed, c.button, {}, QPoint(3, 3));
        // The global point on the link is converted into the pressed widget's coordinates, because
        // the release event is sent to that widget.
        QTest::mouseRelease(c.pressed, c.button, {}, c.pressed->mapFromGlobal(onLink));
        ASSERT_EQ(m_opened.size(), 1u);
        EXPECT_EQ(m_opened.front(), HomePageUrl());
        // The dialog staying visible shows that a press on OK followed by a release on the link
        // was not taken as a click on OK.
        EXPECT_TRUE(m_dialog->isVisible()) << "OK was not clicked";
    }
    // Released away from both links: nothing.
    m_opened.clear();
    QTest::mousePress(m_dialog->okButton(), Qt::LeftButton);
    // A point inside the text box is converted into OK's coordinates, so the release lands on
    // neither link.
    QTest::mouseRelease(m_dialog->okButton(), Qt::LeftButton, {},
                        m_dialog->okButton()->mapFromGlobal(m_dialog->textBox()->mapToGlobal(QPoint(20, 20))));
    EXPECT_TRUE(m_opened.empty());
}

// With the failing opener, each link must show exactly one box. The box has the dialog's title as
// its caption and a parent, and it carries the address both in its text and as the text to copy.
// For the mail link that address lacks the "mailto:" scheme.
TEST_F(HyperlinkTest, ALinkNoProgramTakesIsShownToCopy)
{
    m_failing = true;
    const struct
    {
        const char *link;
        const char *address;
    } cases[] = {
        {"homePageLink", "https://www.example.org/talvex/"},
        {"mailLink", "author@example.org"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link);
        // Reset for each case so that shown().front() is the box from this click.
        dialogs::testing::reset();
        QTest::mouseClick(link(c.link), Qt::LeftButton, {}, QPoint(5, 5));
        ASSERT_EQ(dialogs::testing::shown().size(), 1u);
        const dialogs::testing::ShownBox &box = dialogs::testing::shown().front();
        EXPECT_EQ(box.caption, m_dialog->windowTitle());
        EXPECT_TRUE(box.text.contains(QString::fromLatin1(c.address))) << box.text.toStdString();
        EXPECT_EQ(box.copyText, QString::fromLatin1(c.address));
        EXPECT_TRUE(box.hadParent);
    }
}

// The desktop's own opener, without any program behind it: what a fresh machine has.
class DesktopOpenerTest : public ::testing::Test
{
protected:
    // With PATH holding only the empty temporary directory, no real opener can be found. Clearing
    // both browser variables keeps them from naming one.
    void SetUp() override
    {
        ASSERT_TRUE(m_bin.isValid());
        m_path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(m_bin.path()));
        qunsetenv("BROWSER");
        qunsetenv("DEFAULT_BROWSER");
    }
    // Only PATH is restored; the two browser variables stay unset.
    void TearDown() override { qputenv("PATH", m_path); }

    // An xdg-open that notes the link it was given and ends with `status`.
    void putXdgOpen(int status)
    {
        // The script writes its first argument into given() and exits with the chosen status.
        const QString script = m_bin.filePath(QStringLiteral("xdg-open"));
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // %1 becomes the path of the note file and %2 the exit status.
        file.write(QStringLiteral("#!/bin/sh\necho \"$1\" > \"%1\"\nexit %2\n")
                       .arg(given(), QString::number(status))
                       .toUtf8());
        file.close();
        // The owner-execute bit is needed for the script to be run as a program.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QString given() const { return m_bin.filePath(QStringLiteral("given.txt")); }

    QTemporaryDir m_bin;
    QByteArray m_path;
};

TEST_F(DesktopOpenerTest, SaysSoWhenNothingTakesTheLink)
{
    const struct
    {
        const char *desktop;
        int xdgOpenStatus; // -1: no xdg-open at all
        bool opened;
    } cases[] = {
        {"no opener, no browser", -1, false},
        {"xdg-open finds no program", 3, false},
        {"xdg-open hands it on", 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.desktop);
        // The previous case's script is removed first, so the -1 case really has no xdg-open.
        QFile::remove(m_bin.filePath(QStringLiteral("xdg-open")));
        if (c.xdgOpenStatus >= 0)
            putXdgOpen(c.xdgOpenStatus);
        bool notOpened = false;
        openUrl(MailUrl(), [&notOpened] { notOpened = true; });
        if (c.xdgOpenStatus >= 0) {
            // The opener runs in the background until it ends.
            for (int i = 0; i < 400 && !QCoreApplication::instance()->findChildren<QProcess *>().isEmpty(); ++i)
                QTest::qWait(25);
            ASSERT_TRUE(QCoreApplication::instance()->findChildren<QProcess *>().isEmpty()) << "xdg-open ended";
            QFile note(given());
            ASSERT_TRUE(note.open(QIODevice::ReadOnly));
            // trimmed() drops the newline that echo adds after the URL.
            EXPECT_EQ(note.readAll().trimmed(), QByteArray("mailto:author@example.org"));
            note.close();
            QFile::remove(given());
        }
        // In the -1 case nothing is waited for, so the flag must already be set by the time
        // openUrl returns.
        EXPECT_EQ(notOpened, !c.opened);
    }
}
