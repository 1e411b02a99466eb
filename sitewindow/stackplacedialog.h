#pragma once

// The question before the main window's stack joins the site: its name, the substance it
// emits and where it stands. OK is taken only with a name, a substance and a position
// that are numbers (either decimal separator); the dialog says what is missing.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace Ui {
class StackPlaceDialog;
}

namespace talvex::sitewindow {

struct StackPlace
{
    QString name;
    QString substance;
    double x = 0;
    double y = 0;
};

class StackPlaceDialog : public QDialog
{
    Q_OBJECT

public:
    // Proposes `name`, and the substances the site's sources emit (the first of them).
    StackPlaceDialog(const QString &name, const QStringList &substances, QWidget *parent = nullptr);
    ~StackPlaceDialog() override;

    // What the fields give, or nothing with the reason shown in the dialog.
    std::optional<StackPlace> place();

    void accept() override;

private:
    std::unique_ptr<Ui::StackPlaceDialog> m_ui;
};

} // namespace talvex::sitewindow
