#pragma once

// How a one-line text field takes the focus, as the platform's edit control does: focus
// that arrives from the keyboard (Tab, Enter-navigation, a shortcut) or from the program
// selects the whole text, so typing replaces it; a mouse click places the caret where it
// lands; coming back to a window leaves the field as the user left it.
//
// A read-only field is selected from its end back to its start, so its start stays in
// view: a long number keeps its first digits visible.

class QLineEdit;
class QString;

namespace talvex {

// Makes `edit` select its whole text whenever the keyboard or the program gives it the
// focus. The behaviour lives as long as the field.
void SelectWholeTextOnFocus(QLineEdit *edit);

// The program's focus move: gives `edit` the focus and selects its whole text. The
// selection is made at once, so it is there also when the window gets activated only
// later (at start-up, or after a message box has closed).
void GiveFocus(QLineEdit *edit);

// Sets the text of a field the program fills and shows it from its start.
void ShowText(QLineEdit *edit, const QString &text);

} // namespace talvex
