#include "info/infodialog.h"

#include "info/dialogunits.h"
#include "info/hyperlink.h"

#include "platform/windowhints/windowhints.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace talvex::info {
namespace {

// The dialog's layout in dialog units (see dialogunits.h): a 300 x 182 client area laid
// out for Arial 8 pt.
constexpr int kFontPoints = 8;
constexpr int kTextFontPoints = 10;
const QRect kClientArea(0, 0, 300, 182);
const QRect kOkRect(123, 159, 54, 17);
const QRect kTextRect(4, 1, 291, 154);
const QRect kHomePageRect(5, 158, 100, 18);
const QRect kMailRect(195, 158, 100, 18);

QFont dialogFont(int dpiY)
{
    // "Arial" resolves to a metric-compatible face through fontconfig, so the layout keeps
    // the proportions it was made for.
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(PointsToPixels(kFontPoints, dpiY));
    return font;
}

QFont textFont(int dpiY)
{
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(PointsToPixels(kTextFontPoints, dpiY));
    font.setWeight(QFont::Normal);
    return font;
}

// The stored texts break lines with CR LF; the text box breaks at its own line ends.
QString displayText(const QString &text)
{
    QString shown = text;
    shown.replace(QLatin1StringView("\r\n"), QLatin1StringView("\n"));
    return shown;
}

} // namespace

QUrl HomePageUrl()
{
    return QUrl(QStringLiteral("https://www.example.org/talvex/"));
}

QUrl MailUrl()
{
    return QUrl(QStringLiteral("mailto:author@example.org"));
}

InfoDialog::InfoDialog(QWidget *owner, const QString &text, const QString &caption)
    // A dialog window with only a title: no close box, no window menu, no minimise or
    // maximise (the window manager is asked for that once the window exists).
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("InfoDialog"));
    setModal(true);
    setFont(dialogFont(logicalDpiY()));
    const DialogBaseUnits units = DialogBaseUnitsFor(font());

    // Created in tab order: OK first, so it has the focus when the dialog opens.
    m_ok = new QPushButton(tr("OK"), this);
    m_ok->setObjectName(QStringLiteral("okButton"));
    m_ok->setGeometry(MapDialogRect(kOkRect, units));
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, [this] { InfoDialogProc(IdOk); });

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("textBox"));
    m_text->setGeometry(MapDialogRect(kTextRect, units));
    m_text->setFont(textFont(logicalDpiY()));
    m_text->setReadOnly(true);
    // Read-only, yet the reader can still move through the text and copy from it.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setTabChangesFocus(true);

    m_homePage = new HyperlinkWndClass(tr("Visit my homepage!"), this);
    m_homePage->setObjectName(QStringLiteral("homePageLink"));
    m_homePage->setGeometry(MapDialogRect(kHomePageRect, units));
    m_homePage->setLink(HomePageUrl());

    m_mail = new HyperlinkWndClass(tr("Mail the author!"), this);
    m_mail->setObjectName(QStringLiteral("mailLink"));
    m_mail->setGeometry(MapDialogRect(kMailRect, units));
    m_mail->setLink(MailUrl());

    m_text->setPlainText(displayText(text));
    setWindowTitle(caption);
    setFixedSize(MapDialogRect(kClientArea, units).size());
    placeCentred(owner);
    m_ok->setFocus();
    qApp->installEventFilter(this);
}

bool InfoDialog::InfoDialogProc(int command)
{
    if (command == IdOk)
        done(IdOk);
    return true;
}

void InfoDialog::reject()
{
    // Esc and close requests arrive here; only OK closes this dialog.
    InfoDialogProc(IdCancel);
}

void InfoDialog::showEvent(QShowEvent *event)
{
    // The window exists and is not mapped yet: the moment to tell the window manager.
    RequestNoWindowButtons(this);
    QDialog::showEvent(event);
}

void InfoDialog::closeEvent(QCloseEvent *event)
{
    // Only a window manager that draws a close box anyway (or Alt+F4) sends this; such a
    // box must not be dead, so it acts as OK.
    InfoDialogProc(IdOk);
    event->accept();
}

void InfoDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // A window manager that minimises the dialog often takes its owner along, and a modal
    // dialog out of sight leaves the user with nothing to click: undo it at once.
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        QTimer::singleShot(0, this, &InfoDialog::showAgainWithOwner);
}

void InfoDialog::showAgainWithOwner()
{
    if (QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr; owner && owner->isMinimized())
        owner->setWindowState(owner->windowState() & ~Qt::WindowMinimized);
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

bool InfoDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return QDialog::eventFilter(watched, event);
    auto *widget = qobject_cast<QWidget *>(watched);
    auto *release = static_cast<QMouseEvent *>(event);
    // A release the pressed widget does not take travels on to its parents; look at it
    // once. The links handle their own releases.
    if (!widget || widget->window() != this || release->timestamp() == m_lastRelease)
        return QDialog::eventFilter(watched, event);
    m_lastRelease = release->timestamp();
    for (HyperlinkWndClass *link : {m_homePage, m_mail}) {
        if (widget == link || !link->isVisible())
            continue;
        if (link->rect().contains(link->mapFromGlobal(release->globalPosition()).toPoint()))
            link->buttonReleased(release->button());
    }
    return QDialog::eventFilter(watched, event);
}

void InfoDialog::placeCentred(QWidget *owner)
{
    // Centred in the work area of the owner's screen, not over the owner.
    QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
}

void ShowInfoDialog(QWidget *owner, const QString &text, const QString &caption)
{
    InfoDialog dialog(owner, text, caption);
    dialog.exec();
}

} // namespace talvex::info
