#pragma once

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

namespace talvex::info {

// Hands a link to the desktop. `notOpened` runs when no program took the link: at once,
// or later, once the desktop's opener has given up. By default the link goes to the
// desktop's xdg-open, whose exit status tells whether a program took it, or where that is
// missing to QDesktopServices. Tests put a recorder here so that no browser or mail
// program starts. An empty function restores the default.
using UrlOpener = std::function<void(const QUrl &url, std::function<void()> notOpened)>;
void setUrlOpener(UrlOpener opener);
void openUrl(const QUrl &url, std::function<void()> notOpened);

// Tells the user that no program opened `link` and shows its address (the mail address of
// a mail link) in a small box to select or copy, captioned `caption`.
void ShowLinkNotOpened(QWidget *parent, const QString &caption, const QUrl &link);

// The link control of the information dialog: one line of text, black and regular; while
// the pointer is over it, blue, bold and underlined, with the pointing hand. Releasing the
// left or the right mouse button over it opens its link (the dialog passes on releases
// whose press began elsewhere). A link no program takes is shown to the user to copy.
//
// Only the repaint the control asks for itself when the pointer comes or goes shows the
// hover look. Any other repaint (one the window system or another widget asks for) paints
// the normal look, even while the pointer rests on the link; the hover look returns when
// the pointer leaves and comes back.
class HyperlinkWndClass : public QWidget
{
    Q_OBJECT

public:
    enum class Look {
        Normal,
        Hover,
    };

    explicit HyperlinkWndClass(const QString &text, QWidget *parent = nullptr);

    QString text() const { return m_text; }

    // The target opened by a click. The dialog sets it from its own constants; a control
    // without a link ignores clicks.
    void setLink(const QUrl &link) { m_link = link; }
    QUrl link() const { return m_link; }

    // A release of `button` over the control: the left or the right one opens the link.
    void buttonReleased(Qt::MouseButton button);

    // Whether the pointer counts as over the control (it took the "capture").
    bool isHovered() const { return m_hovered; }
    // The look of the latest paint, that is what the control shows now.
    Look shownLook() const { return m_shownLook; }

    static QColor colourFor(Look look);
    QFont fontFor(Look look) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void hoverTest(bool pointerInside);
    void paintNow(Look look);

    QString m_text;
    QUrl m_link;
    QFont m_normalFont;
    QFont m_hoverFont;
    QCursor m_handCursor;
    bool m_hovered = false;
    std::optional<Look> m_requestedLook; // set only during the control's own repaint
    Look m_shownLook = Look::Normal;
};

} // namespace talvex::info
