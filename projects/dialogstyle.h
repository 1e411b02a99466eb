#pragma once

class QDialog;

namespace talvex {

// The look both project dialogs share: a tool window (small title bar with a close box),
// not resizable, at its form's size, in Arial 11 pixels high.
void ApplyProjectDialogStyle(QDialog &dialog);

} // namespace talvex
