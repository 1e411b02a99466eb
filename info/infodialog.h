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
// box, an OK button and the two links. It closes with OK or Enter; Esc does nothing. It
// asks the window manager for a title bar without buttons; where one draws a close button
// all the same, that button (and Alt+F4) acts as OK, and a minimise is undone at once, so
// neither leaves a dead button nor hides the application behind an invisible dialog.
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

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    // Sees every mouse release in the dialog: one over a link opens it, wherever the
    // press was (the toolkit sends a release to the widget that got the press).
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeCentred(QWidget *owner);
    void showAgainWithOwner();

    QPushButton *m_ok = nullptr;
    QPlainTextEdit *m_text = nullptr;
    HyperlinkWndClass *m_homePage = nullptr;
    HyperlinkWndClass *m_mail = nullptr;
    quint64 m_lastRelease = 0; // time stamp of the release last looked at
};

// Shows `text` in the information dialog captioned `caption`, modal over `owner`, and
// returns once the user has closed it.
void ShowInfoDialog(QWidget *owner, const QString &text, const QString &caption);

} // namespace talvex::info
