#include "info/hyperlink.h"

#include "info/dialogunits.h"
#include "info/handcursor.h"

#include "platform/dialogs/dialogs.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

namespace talvex::info {
namespace {

UrlOpener &urlOpener()
{
    static UrlOpener opener;
    return opener;
}

// The window text is read through a 1000-byte buffer: at most 999 characters are drawn.
constexpr qsizetype kMaxTextLength = 999;

// The dialog's fixed-pitch face; "Courier New" resolves to a metric-compatible font
// through fontconfig where the original face is not installed.
QFont linkFont(int pixelSize, QFont::Weight weight, bool underline)
{
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    font.setItalic(false);
    font.setUnderline(underline);
    font.setStrikeOut(false);
    return font;
}

// xdg-open hands the link to the program the desktop has for it and says by its exit
// status whether there was one. It may wait for the program it started, so it runs in the
// background and is only heard from when it ends.
void openWithDesktop(const QUrl &url, std::function<void()> notOpened)
{
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty()) {
        if (!QDesktopServices::openUrl(url))
            notOpened();
        return;
    }
    auto *process = new QProcess(QCoreApplication::instance());
    process->setProgram(xdgOpen);
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel); // its reasons still reach standard error
    QObject::connect(process, &QProcess::finished, process,
                     [process, notOpened](int exitCode, QProcess::ExitStatus status) {
                         process->deleteLater();
                         if (status != QProcess::NormalExit || exitCode != 0)
                             notOpened();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, notOpened](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        notOpened();
    });
    // Leaving the program does not wait for a browser that xdg-open may still be running.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, process, [process] {
        process->disconnect();
        process->kill();
        process->waitForFinished(1000);
    });
    process->start();
}

// The address as a user types it elsewhere: a mail link's mail address, any other link
// whole.
QString addressOf(const QUrl &link)
{
    if (link.scheme() == QLatin1StringView("mailto"))
        return link.path();
    return link.toString();
}

} // namespace

void setUrlOpener(UrlOpener opener)
{
    urlOpener() = std::move(opener);
}

void openUrl(const QUrl &url, std::function<void()> notOpened)
{
    if (urlOpener())
        urlOpener()(url, std::move(notOpened));
    else
        openWithDesktop(url, std::move(notOpened));
}

void ShowLinkNotOpened(QWidget *parent, const QString &caption, const QUrl &link)
{
    const QString address = addressOf(link);
    dialogs::copyableMessage(parent, caption,
                             QStringLiteral("The link could not be opened: no program on this computer took it. "
                                            "Its address:\n\n")
                                 + address,
                             address, dialogs::Icon::Warning);
}

HyperlinkWndClass::HyperlinkWndClass(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_handCursor(HandCursor())
{
    const int pixelSize = PointsToPixels(8, logicalDpiY());
    m_normalFont = linkFont(pixelSize, QFont::Normal, false);
    m_hoverFont = linkFont(pixelSize, QFont::Bold, true);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QColor HyperlinkWndClass::colourFor(Look look)
{
    return look == Look::Hover ? QColor(0, 0, 255) : QColor(0, 0, 0);
}

QFont HyperlinkWndClass::fontFor(Look look) const
{
    return look == Look::Hover ? m_hoverFont : m_normalFont;
}

void HyperlinkWndClass::paintEvent(QPaintEvent *)
{
    const Look look = m_requestedLook.value_or(Look::Normal);
    const QFont &font = fontFor(look);
    const QString text = m_text.left(kMaxTextLength);

    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setFont(font);
    const QFontMetrics metrics(font, this);
    const QRect textRect(0, 0, metrics.horizontalAdvance(text), metrics.height());
    painter.fillRect(textRect, palette().color(QPalette::Button)); // opaque text background
    painter.setPen(colourFor(look));
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    m_shownLook = look;
}

void HyperlinkWndClass::enterEvent(QEnterEvent *event)
{
    hoverTest(rect().contains(event->position().toPoint()));
}

void HyperlinkWndClass::leaveEvent(QEvent *)
{
    hoverTest(false);
}

void HyperlinkWndClass::mouseMoveEvent(QMouseEvent *event)
{
    hoverTest(rect().contains(event->position().toPoint()));
}

void HyperlinkWndClass::mouseReleaseEvent(QMouseEvent *event)
{
    // A press on the link that is dragged off it and released elsewhere opens nothing.
    if (rect().contains(event->position().toPoint()))
        buttonReleased(event->button());
}

void HyperlinkWndClass::buttonReleased(Qt::MouseButton button)
{
    if ((button != Qt::LeftButton && button != Qt::RightButton) || m_link.isEmpty())
        return;
    // The click is never silent: a link no program takes is shown to copy, over this
    // window while it is still there.
    QWidget *dialog = window();
    openUrl(m_link, [owner = QPointer<QWidget>(dialog), caption = dialog->windowTitle(), link = m_link] {
        ShowLinkNotOpened(owner, caption, link);
    });
}

void HyperlinkWndClass::hoverTest(bool pointerInside)
{
    if (pointerInside) {
        if (m_hovered)
            return;
        m_hovered = true;
        setCursor(m_handCursor);
        paintNow(Look::Hover);
    } else {
        m_hovered = false;
        unsetCursor();
        paintNow(Look::Normal);
    }
}

void HyperlinkWndClass::paintNow(Look look)
{
    m_requestedLook = look;
    repaint();
    m_requestedLook.reset();
}

} // namespace talvex::info
