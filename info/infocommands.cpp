/*
 * Maps the About, Help and License commands to two embedded texts joined by a separator, and shows
 * the joined text in the modal information dialog. Any other command value gives no text and shows
 * no dialog.
 */
#include "info/infocommands.h"

#include "info/infodialog.h"
#include "info/textresource.h"

#include <QLatin1StringView>

#include <array>

namespace talvex::info {
namespace {

// One command's text: the resource names of its two parts and the separator placed between them.
struct InfoCommandTexts
{
    int command;
    QLatin1StringView first;
    QLatin1StringView separator;
    QLatin1StringView second;
};

// The contact block follows About and Help after two empty lines; the special notes
// follow the license after one.
constexpr std::array<InfoCommandTexts, 3> kCommands{{
    {CmdAbout, QLatin1StringView("myabout"), QLatin1StringView("\r\n\r\n\r\n"), QLatin1StringView("mycont")},
    {CmdHelp, QLatin1StringView("myhelp"), QLatin1StringView("\r\n\r\n\r\n"), QLatin1StringView("mycont")},
    {CmdLicense, QLatin1StringView("mylic"), QLatin1StringView("\r\n\r\n"), QLatin1StringView("specialnotes")},
}};

} // namespace

std::optional<QString> InfoCommandText(int command)
{
    for (const InfoCommandTexts &entry : kCommands) {
        // A resource that is not found loads as an empty text, so the result still holds the
        // separator.
        if (entry.command == command)
            return LoadTextResource(entry.first) + entry.separator + LoadTextResource(entry.second);
    }
    return std::nullopt;
}

bool RunInfoCommand(QWidget *owner, int command, const QString &versionLine)
{
    const std::optional<QString> text = InfoCommandText(command);
    // An unknown command returns false before any dialog is built.
    if (!text)
        return false;
    ShowInfoDialog(owner, *text, versionLine);
    return true;
}

} // namespace talvex::info
