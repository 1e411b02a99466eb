#include "info/infodialog.h"

#include "info/dialogunits.h"
#include "info/hyperlink.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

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
    // A tool window gets the small caption; only a title hint, so no close box and no
    // window menu.
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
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
