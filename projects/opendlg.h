#pragma once

// TForm7, the open dialog: lists the projects of the project file in file order and
// loads the one double-clicked (or chosen with the button or Enter) into the main
// window's input fields, then remembers its name in the registry. With nothing chosen,
// or when the project has vanished from the file since the list was read, nothing
// happens and the dialog stays open.

#include "projects/projectfile.h"

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

namespace Ui {
class TForm7;
}

namespace talvex {

class TForm7 : public QDialog
{
    Q_OBJECT

public:
    TForm7(ProjectContext context, QWidget *parent = nullptr);
    ~TForm7() override;

    void ListBox1DblClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();

    std::unique_ptr<Ui::TForm7> m_ui;
    ProjectContext m_context;
    std::vector<std::string> m_sections; // the section name of each row, in the file's bytes
};

} // namespace talvex
