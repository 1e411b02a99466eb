#pragma once

// The key filter of the ten input fields: only digits, comma, full stop and Backspace
// may be typed; Enter is the field's own command; keys that move the cursor or the
// focus keep working. Text pasted through the context menu is not filtered.

#include <QString>

class QKeyEvent;

namespace talvex {

enum class InputKeyVerdict {
    Pass,    // the field handles the key as usual
    Discard, // the key has no effect at all
    Enter,   // Enter or Ctrl+Enter: the field's own command, the key itself is dropped
};

InputKeyVerdict ClassifyInputKey(const QKeyEvent &event);

// Whether text committed by an input method may enter a field: only the characters
// the keyboard filter lets through.
bool IsTypableInputText(const QString &text);

// The keys of a number cell that takes what is typed and says what is wrong with it (the
// site's tables): every character a number can hold passes (digits, '.' and ',', a sign,
// E or e, a blank), so "-50" and "1e3" stay as typed and a check can refuse them with a
// reason; every other key, the clipboard's and Enter included, keeps its usual meaning.
// Only a character no number holds is discarded, and the caller says why.
InputKeyVerdict ClassifyNumberCellKey(const QKeyEvent &event);
bool IsNumberCellText(const QString &text);

} // namespace talvex
