/*
 * Asks for the name, substance and position of a stack before it joins the site. place() checks
 * all four fields at once, writes every problem into the dialog's label, and returns values only
 * when there are none. accept() calls place(), so OK closes the dialog only on good input, while
 * Cancel always closes it.
 */
#include "sitewindow/stackplacedialog.h"
#include "ui_stackplacedialog.h"

#include "site/sourcecheck.h"

#include <QPushButton>

namespace talvex::sitewindow {

StackPlaceDialog::StackPlaceDialog(const QString &name, const QStringList &substances, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::StackPlaceDialog>())
{
    m_ui->setupUi(this);
    m_ui->nameEdit->setText(name);
    // Selecting the proposed name lets typing replace it at once.
    m_ui->nameEdit->selectAll();
    m_ui->substanceBox->addItems(substances);
    // Bound to the overridden accept, so OK runs the checks first.
    connect(m_ui->buttons, &QDialogButtonBox::accepted, this, &StackPlaceDialog::accept);
    connect(m_ui->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

StackPlaceDialog::~StackPlaceDialog() = default;

std::optional<StackPlace> StackPlaceDialog::place()
{
    QStringList problems;
    StackPlace place;
    place.name = m_ui->nameEdit->text().trimmed();
    place.substance = m_ui->substanceBox->currentText().trimmed();
    if (place.name.isEmpty())
        problems << QStringLiteral("The name is missing.");
    if (place.substance.isEmpty())
        problems << QStringLiteral("The substance is missing.");
    const auto coordinate = [&problems](const QString &text, const char *axis, double &value) {
        // The parse runs before the emptiness test, but an empty text is reported as missing, not
        // as "not a number".
        const std::optional<double> number = site::SourceNumber(text.trimmed().toStdString());
        if (text.trimmed().isEmpty())
            problems << QStringLiteral("%1 is missing.").arg(QString::fromLatin1(axis));
        else if (!number)
            problems << QStringLiteral("%1 is not a number (\"%2\"): give metres with '.' or ',' as the decimal "
                                       "separator.")
                            .arg(QString::fromLatin1(axis), text.trimmed());
        else
            value = *number;
    };
    coordinate(m_ui->xEdit->text(), "x", place.x);
    coordinate(m_ui->yEdit->text(), "y", place.y);
    // Joining an empty list gives an empty string, so a successful check also clears the earlier
    // messages.
    m_ui->problemLabel->setText(problems.join(u' '));
    if (!problems.isEmpty())
        return std::nullopt;
    return place;
}

void StackPlaceDialog::accept()
{
    if (place())
        QDialog::accept();
}

} // namespace talvex::sitewindow
