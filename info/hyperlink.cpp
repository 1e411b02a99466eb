#include "info/hyperlink.h"

#include "info/dialogunits.h"
#include "info/handcursor.h"

#include <QDesktopServices>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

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

} // namespace

void setUrlOpener(UrlOpener opener)
{
    urlOpener() = std::move(opener);
}

bool openUrl(const QUrl &url)
{
    if (urlOpener())
        return urlOpener()(url);
    return QDesktopServices::openUrl(url);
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
    const bool linkButton = event->button() == Qt::LeftButton || event->button() == Qt::RightButton;
    // A press on the link that is dragged off it and released elsewhere opens nothing.
    if (!linkButton || !rect().contains(event->position().toPoint()))
        return;
    if (!m_link.isEmpty())
        openUrl(m_link); // the desktop reports its own failures; nothing to add here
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
