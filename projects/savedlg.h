#pragma once

// TForm6, the save dialog: saves the main window's ten input texts under the typed name.
// Enter or Ctrl+Enter in the name, or a click on the button, saves; an existing name
// (in any letter case) is overwritten only after the user says Yes. A project file that
// another program keeps locked for more than a few seconds is left unsaved, with a
// message; the window is served meanwhile.

#include "projects/projectfile.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TForm6;
}

namespace talvex {

inline constexpr char OverwriteQuestion[] = "A project with this name already exists.\r\n\r\nOVERWRITE IT?";

class TForm6 : public QDialog
{
    Q_OBJECT

public:
    TForm6(ProjectContext context, QWidget *parent = nullptr);
    ~TForm6() override;

    void SpeedButton1Click();
    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();

    std::unique_ptr<Ui::TForm6> m_ui;
    ProjectContext m_context;
    bool m_saving = false;
};

} // namespace talvex
