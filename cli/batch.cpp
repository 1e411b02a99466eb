#include "cli/batch.h"

#include "calc/fpfault.h"
#include "calc/inputvalidation.h"
#include "calc/mathunit.h"
#include "calc/numbertext.h"
#include "calc/resultfields.h"
#include "platform/profile/inifile.h"
#include "platform/text/asciitext.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string_view>

namespace talvex {
namespace {

std::optional<std::size_t> fieldIndex(std::string_view name)
{
    for (std::size_t i = 0; i < InputFieldCount; ++i) {
        if (text::equalIgnoringCase(name, InputFieldNames[i]))
            return i;
    }
    return std::nullopt;
}

// The validation message with plain line breaks for a terminal.
std::string terminalText(std::string text)
{
    std::string out;
    for (char c : text) {
        if (c != '\r')
            out += c;
    }
    return out;
}

// Writes the profile next to the target and renames it into place, so a failed write
// never leaves a half-written file under the requested name.
bool writeProfileCsv(const std::string &path, const ConcentrationProfile &profile, std::string &error)
{
    const std::filesystem::path target(path);
    std::filesystem::path temporary = target;
    temporary += ".part";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file) {
            error = std::strerror(errno);
            return false;
        }
        std::string text = "distance_m,concentration\n";
        text.reserve(profile.size() * 24 + text.size());
        for (std::size_t i = 0; i < profile.size(); ++i) {
            text += std::to_string(i);
            text += ',';
            text += FormatGeneral(profile[i], '.');
            text += '\n';
        }
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        file.flush();
        if (!file) {
            error = std::strerror(errno);
            file.close();
            std::filesystem::remove(temporary);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, target, ec);
    if (ec) {
        error = ec.message();
        std::filesystem::remove(temporary);
        return false;
    }
    return true;
}

} // namespace

std::string BatchUsage()
{
    return "Usage: talvex-batch [--project NAME [--file PATH]] NAME=VALUE ... [--profile FILE]\n"
           "\n"
           "Computes the characteristic ground-level concentrations of one stack, as the\n"
           "Calculate command of the main window does, and prints the log and the results.\n"
           "\n"
           "Source parameters (a parameter not given is 0, which validation refuses):\n"
           "  MAC  maximum acceptable concentration [mg/(m^3)]\n"
           "  H    height of tube [m]\n"
           "  D    diameter of tube at output point [m]\n"
           "  dT   temperature difference (air <> pollutant) [K]\n"
           "  M    mass flow of the pollutant [g/s]\n"
           "  W0   average velocity of the pollutant [m/s]\n"
           "  Xf   effectiveness of the pollutant [%]\n"
           "  A    dispersion coefficient [(s^1/3)(m^3)(K^1/3)/g]\n"
           "  F    sedimentation/settling coefficient []\n"
           "  U    wind velocity [m/s]\n"
           "Values are read with the decimal separator of the locale (LC_NUMERIC).\n"
           "\n"
           "Options:\n"
           "  --project NAME  take the ten values from the project NAME saved by the program\n"
           "                  (a value missing there is 0; NAME=VALUE arguments override)\n"
           "  --file PATH     the project file to read (default ./talvex.PRJ, the file the\n"
           "                  program uses when started in the current directory)\n"
           "  --profile FILE  write the concentration profile as CSV\n"
           "                  (distance_m,concentration; one row per metre from 0;\n"
           "                  values always with '.' as decimal separator)\n"
           "  --help          show this text\n"
           "\n"
           "Exit status: 0 done, 1 bad arguments, 2 invalid input, 3 floating-point fault,\n"
           "4 the profile file could not be written, 5 no such project.\n"
           "\n"
           "Example:\n"
           "  talvex-batch MAC=0.05 H=50 D=2 dT=100 M=20 W0=10 Xf=1 A=200 F=1 U=3 --profile out.csv\n";
}

int RunBatch(const std::vector<std::string> &args, char decimalSeparator, std::ostream &out, std::ostream &err)
{
    std::array<std::optional<std::string>, InputFieldCount> given;
    std::optional<std::string> profilePath;
    std::optional<std::string> projectName;
    std::optional<std::string> projectFile;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (arg == "--help" || arg == "-h") {
            out << BatchUsage();
            return BatchOk;
        }
        if (arg == "--profile") {
            if (i + 1 >= args.size()) {
                err << "talvex-batch: --profile needs a file name\n";
                return BatchUsageError;
            }
            profilePath = args[++i];
            continue;
        }
        if (arg == "--project" || arg == "--file") {
            if (i + 1 >= args.size()) {
                err << "talvex-batch: " << arg << " needs " << (arg == "--file" ? "a file name" : "a project name")
                    << '\n';
                return BatchUsageError;
            }
            (arg == "--project" ? projectName : projectFile) = args[++i];
            continue;
        }
        const auto equals = arg.find('=');
        const auto index =
            equals == std::string::npos ? std::nullopt : fieldIndex(std::string_view(arg).substr(0, equals));
        if (!index) {
            err << "talvex-batch: unknown argument '" << arg << "' (see --help)\n";
            return BatchUsageError;
        }
        given[*index] = arg.substr(equals + 1);
    }
    if (projectFile && !projectName) {
        err << "talvex-batch: --file needs --project (see --help)\n";
        return BatchUsageError;
    }

    // The texts exactly as a project load puts them into the input fields; the values
    // given on the command line take their place.
    std::array<std::string, InputFieldCount> texts;
    texts.fill("0");
    if (projectName) {
        const profile::IniFile project(projectFile.value_or("./talvex.PRJ"));
        if (!project.sectionExists(*projectName)) {
            err << "talvex-batch: no project \"" << *projectName << "\" in " << project.path() << '\n';
            return BatchProjectError;
        }
        for (std::size_t i = 0; i < InputFieldCount; ++i)
            texts[i] = project.readString(*projectName, std::string("val_") + InputFieldNames[i], "0");
    }
    for (std::size_t i = 0; i < InputFieldCount; ++i) {
        if (given[i])
            texts[i] = *given[i];
    }

    CalculationData data;
    const LogSink log = [&out](const std::string &line) { out << line << '\n'; };
    try {
        std::array<std::string_view, InputFieldCount> views;
        std::copy(texts.begin(), texts.end(), views.begin());
        const ValidationOutcome validation = ConvertInputs(views, data.source, decimalSeparator);
        if (!validation.ok()) {
            err << terminalText(ValidationMessage(validation)) << '\n';
            return BatchInvalidInput;
        }
        RunCalculation(data, log, decimalSeparator);
    } catch (const FloatingPointFault &fault) {
        out.flush();
        err << fault.what() << ".\n";
        return BatchCalculationFault;
    }

    for (const ResultField &field : ShownResults)
        out << field.name << " = " << FormatGeneral(data.results.*field.member, decimalSeparator) << '\n';

    if (profilePath) {
        std::string error;
        if (!writeProfileCsv(*profilePath, data.profile, error)) {
            err << "talvex-batch: cannot write " << *profilePath << ": " << error << '\n';
            return BatchFileError;
        }
    }
    return BatchOk;
}

} // namespace talvex
