#include "platform/fieldfocus/fieldfocus.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QString>

namespace talvex {
namespace {

void selectWholeText(QLineEdit *edit)
{
    const auto length = static_cast<int>(edit->text().size());
    if (edit->isReadOnly())
        edit->setSelection(length, -length); // the caret at the start keeps the start in view
    else
        edit->selectAll();
}

bool isKeyboardOrProgramFocus(Qt::FocusReason reason)
{
    switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason:
        return true;
    // A click places the caret itself; a window, popup or menu that gives the focus back
    // returns to the field as the user left it.
    case Qt::MouseFocusReason:
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
    case Qt::NoFocusReason:
        return false;
    }
    return false;
}

class WholeTextSelector : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Selecting before the field sees the event: the field's own handling then finds
        // a selection and leaves it as it is.
        if (event->type() == QEvent::FocusIn && isKeyboardOrProgramFocus(static_cast<QFocusEvent *>(event)->reason()))
            selectWholeText(static_cast<QLineEdit *>(watched));
        return false;
    }
};

} // namespace

void SelectWholeTextOnFocus(QLineEdit *edit)
{
    edit->installEventFilter(new WholeTextSelector(edit));
}

void GiveFocus(QLineEdit *edit)
{
    edit->setFocus(Qt::OtherFocusReason);
    selectWholeText(edit);
}

void ShowText(QLineEdit *edit, const QString &text)
{
    edit->setText(text);
    edit->setCursorPosition(0);
}

} // namespace talvex
