#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace talvex::info {

// The main window's three information commands. They differ only in their low four bits,
// so a handler compares the whole command value, never the value masked with 0xFFF0.
enum InfoCommand : int {
    AboutCommand = 1690,
    HelpCommand = 1691,
    LicenseCommand = 1692,
};

// The text the information dialog shows for `command`: the first text, the separator and
// the second text, each exactly as stored. nullopt for any value that is not one of the
// three commands.
std::optional<QString> InfoCommandText(int command);

// Runs the information dialog for `command`, modal over `owner`, captioned `versionLine`,
// and returns once it has been closed. Returns false, showing nothing, for any other value.
bool RunInfoCommand(QWidget *owner, int command, const QString &versionLine);

} // namespace talvex::info
