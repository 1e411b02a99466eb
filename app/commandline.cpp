/*
 * Answers --help and --version before any window exists. The usage text is a fixed string, and the
 * version line is built from the program's version block. RunInformationOption stops at the first
 * of these options in the argument list, so when both are given the earlier one wins.
 */
#include "app/commandline.h"

#include "app/uiresources.h"
#include "platform/version/versiontext.h"

namespace talvex {

std::string ProgramUsage()
{
    return "Usage: talvex [--help | --version] [toolkit options]\n"
           "\n"
           "Opens the Talvex window. From ten source parameters of one stack it computes the\n"
           "characteristic ground-level concentrations, tabulates the concentration along the\n"
           "plume axis metre by metre, draws it as a chart and as a map of where the maximum\n"
           "acceptable concentration (MAC) is reached, saves and reopens named projects,\n"
           "exports the table to a spreadsheet, saves pictures and prints the chart.\n"
           "\n"
           "Options:\n"
           "  --help            show this text\n"
           "  --version         show the version\n"
           "The options of the Qt toolkit (for example -platform NAME or -style NAME) are\n"
           "accepted as well.\n"
           "\n"
           "Files:\n"
           "  ./talvex.PRJ      the saved projects, in the current directory (INI text)\n"
           "  $XDG_CONFIG_HOME/talvex/registry.reg\n"
           "                    the project opened last, restored at the next start\n"
           "                    (default ~/.config/talvex/registry.reg)\n"
           "\n"
           "The same calculation from the command line, for scripts: talvex-batch --help.\n";
}

std::optional<int> RunInformationOption(const std::vector<std::string> &args, std::ostream &out)
{
    // Every argument is checked, not just the first, so an information option placed after toolkit
    // options still answers: {"-style", "x", "--version"} prints the version.
    for (const std::string &arg : args) {
        // "-h" is accepted as well, though the usage text lists only --help.
        if (arg == "--help" || arg == "-h") {
            out << ProgramUsage();
            return 0;
        }
        if (arg == "--version") {
            // The window's title comes from the same version block.
            const ExeFileInfo info = ReadVersionInfo();
            out << VersionText("talvex", info.productVersion.toStdString(), info.legalCopyright.toStdString());
            return 0;
        }
    }
    // With no information option, the caller starts the toolkit and passes it the arguments
    // unchanged.
    return std::nullopt;
}

} // namespace talvex
