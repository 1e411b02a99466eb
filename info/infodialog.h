#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

class QPlainTextEdit;
class QPushButton;

namespace talvex::info {

class HyperlinkWndClass;

// The author's home page and mail address behind the dialog's two links. They are
// constants of the program: nothing read from a file or typed by a user changes them.
QUrl HomePageUrl();
QUrl MailUrl();

// The small modal dialog that shows the About, Help and License texts: a read-only text
// box, an OK button and the two links. It closes with OK or Enter only; Esc and the
// window manager's close requests are ignored, and it has no close box.
class InfoDialog : public QDialog
{
    Q_OBJECT

public:
    // Identifiers of the dialog's items and of the commands they send.
    enum ItemId {
        IdOk = 1,
        IdCancel = 2, // sent by Esc
        IdText = 101,
        IdHomePage = 102,
        IdMail = 103,
    };

    InfoDialog(QWidget *owner, const QString &text, const QString &caption);

    // The dialog's command handling: OK (by click or Enter) closes the dialog; every other
    // command, cancel among them, is taken and does nothing. Returns true: each command
    // counts as handled.
    bool InfoDialogProc(int command);

    void reject() override;

    QPushButton *okButton() const { return m_ok; }
    QPlainTextEdit *textBox() const { return m_text; }
    HyperlinkWndClass *homePageLink() const { return m_homePage; }
    HyperlinkWndClass *mailLink() const { return m_mail; }

private:
    void placeCentred(QWidget *owner);

    QPushButton *m_ok = nullptr;
    QPlainTextEdit *m_text = nullptr;
    HyperlinkWndClass *m_homePage = nullptr;
    HyperlinkWndClass *m_mail = nullptr;
};

// Shows `text` in the information dialog captioned `caption`, modal over `owner`, and
// returns once the user has closed it.
void ShowInfoDialog(QWidget *owner, const QString &text, const QString &caption);

} // namespace talvex::info
