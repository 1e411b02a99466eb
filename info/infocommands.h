#pragma once

#include "platform/systemmenu/systemcommands.h"

#include <QString>

#include <optional>

class QWidget;

namespace talvex::info {

// The text the information dialog shows for `command` (CmdAbout, CmdHelp, CmdLicense):
// the first text, the separator and the second text, each exactly as stored. nullopt for
// any value that is not one of the three commands.
std::optional<QString> InfoCommandText(int command);

// Runs the information dialog for `command`, modal over `owner`, captioned `versionLine`,
// and returns once it has been closed. Returns false, showing nothing, for any other value.
bool RunInfoCommand(QWidget *owner, int command, const QString &versionLine);

} // namespace talvex::info
