#include "platform/inputkeys/inputkeys.h"

#include <QKeyEvent>
#include <QKeySequence>

namespace talvex {
namespace {

bool isTypableCharacter(QChar c)
{
    return (c >= u'0' && c <= u'9') || c == u',' || c == u'.';
}

// Keys that type no character: they move the cursor or the selection, delete forward
// or change the focus, and keep their usual meaning in the fields.
bool isNonCharacterKey(int key)
{
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Delete:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
        return true;
    default:
        return false;
    }
}

bool isNumberCellCharacter(QChar c)
{
    return isTypableCharacter(c) || c == u'-' || c == u'+' || c == u'e' || c == u'E' || c == u' ';
}

} // namespace

InputKeyVerdict ClassifyNumberCellKey(const QKeyEvent &event)
{
    const bool commandModifier = event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const QString text = event.text();
    // Keys that type nothing, and shortcuts, keep their meaning.
    if (commandModifier || text.isEmpty() || !text.at(0).isPrint())
        return InputKeyVerdict::Pass;
    return IsNumberCellText(text) ? InputKeyVerdict::Pass : InputKeyVerdict::Discard;
}

bool IsNumberCellText(const QString &text)
{
    for (QChar c : text) {
        if (!isNumberCellCharacter(c))
            return false;
    }
    return true;
}

InputKeyVerdict ClassifyInputKey(const QKeyEvent &event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    const bool commandModifier = modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);

    if ((event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) && !(modifiers & Qt::AltModifier))
        return InputKeyVerdict::Enter;

    // The keyboard's clipboard and editing shortcuts (Ctrl+C/V/X, Shift+Insert,
    // Ctrl+Insert, Shift+Delete, undo, select all) do nothing in these fields.
    static const QKeySequence::StandardKey blocked[] = {
        QKeySequence::Copy, QKeySequence::Cut,  QKeySequence::Paste,
        QKeySequence::Undo, QKeySequence::Redo, QKeySequence::SelectAll,
    };
    for (QKeySequence::StandardKey key : blocked) {
        if (event.matches(key))
            return InputKeyVerdict::Discard;
    }

    if (event.key() == Qt::Key_Backspace)
        return commandModifier ? InputKeyVerdict::Discard : InputKeyVerdict::Pass;
    if (isNonCharacterKey(event.key()))
        return InputKeyVerdict::Pass;

    const QString text = event.text();
    if (!commandModifier && text.size() == 1 && isTypableCharacter(text.at(0)))
        return InputKeyVerdict::Pass;
    return InputKeyVerdict::Discard;
}

bool IsTypableInputText(const QString &text)
{
    for (QChar c : text) {
        if (!isTypableCharacter(c))
            return false;
    }
    return true;
}

} // namespace talvex
