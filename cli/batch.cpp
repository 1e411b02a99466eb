#include "cli/batch.h"

#include "calc/fpfault.h"
#include "calc/inputvalidation.h"
#include "calc/mathunit.h"
#include "calc/numbertext.h"
#include "calc/plausibility.h"
#include "calc/quantities.h"
#include "cli/versiontext.h"
#include "platform/atomicfile/atomicfile.h"
#include "platform/text/asciitext.h"
#include "projectformat/projectformat.h"

#include <algorithm>
#include <array>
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

// Streams the profile into a replacement of the file, so a failed write never leaves a
// half-written file under the requested name.
bool writeProfileCsv(const std::string &path, const ConcentrationProfile &profile, std::string &error)
{
    atomicfile::FileError failure;
    auto file = atomicfile::Replacement::start(path, {}, failure);
    if (file) {
        failure = file->write("distance_m,concentration\n");
        std::string row;
        for (std::size_t i = 0; i < profile.size() && !failure; ++i) {
            row = std::to_string(i);
            row += ',';
            row += FormatGeneral(profile[i], '.');
            row += '\n';
            failure = file->write(row);
        }
        if (!failure)
            failure = file->commit();
    }
    error = failure.reason;
    return !failure;
}

} // namespace

namespace {

// "  --map FILE      write the map ..." with the help's further lines under the first.
void appendOptionHelp(std::string &text, const BatchOption &option)
{
    std::string head = "  " + option.flag + (option.argument.empty() ? "" : " " + option.argument);
    constexpr std::size_t HelpColumn = 18;
    // A flag too long for its column gets a line of its own, so every help text starts in the column.
    head +=
        head.size() + 1 < HelpColumn ? std::string(HelpColumn - head.size(), ' ') : "\n" + std::string(HelpColumn, ' ');
    std::size_t begin = 0;
    bool first = true;
    while (begin <= option.help.size()) {
        const std::size_t end = std::min(option.help.find('\n', begin), option.help.size());
        text += (first ? head : std::string(HelpColumn, ' ')) + option.help.substr(begin, end - begin) + '\n';
        first = false;
        begin = end + 1;
    }
}

// The help is read in an 80-column terminal and fed to the manual page.
constexpr std::size_t UsageLineWidth = 80;

// Breaks a sentence into lines of at most width characters, between words.
std::string wrappedAtWords(const std::string &sentence, std::size_t width)
{
    std::string wrapped;
    std::size_t lineLength = 0;
    std::size_t begin = 0;
    while (begin < sentence.size()) {
        std::size_t end = sentence.find(' ', begin);
        if (end == std::string::npos)
            end = sentence.size();
        const std::string word = sentence.substr(begin, end - begin);
        if (lineLength > 0 && lineLength + 1 + word.size() > width) {
            wrapped += '\n';
            lineLength = 0;
        } else if (lineLength > 0) {
            wrapped += ' ';
            ++lineLength;
        }
        wrapped += word;
        lineLength += word.size();
        begin = end + 1;
    }
    return wrapped;
}

const BatchOutput *outputOfFlag(const std::vector<BatchOutput> &outputs, std::string_view flag,
                                std::size_t &outputIndex)
{
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        for (const BatchOption &option : outputs[i].options) {
            if (option.flag == flag) {
                outputIndex = i;
                return &outputs[i];
            }
        }
    }
    return nullptr;
}

} // namespace

std::string BatchUsage(const std::vector<BatchOutput> &outputs)
{
    std::string usage = "Usage: talvex-batch [--project NAME [--file PATH]] NAME=VALUE ... [--profile FILE]";
    for (const BatchOutput &output : outputs)
        usage += " [" + output.options.front().flag + " " + output.options.front().argument + "]";
    usage += "\n"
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
             "Options:\n";
    appendOptionHelp(usage, {"--project", "NAME",
                             "take the ten values from the project NAME saved by the program\n"
                             "(a value missing there is 0; NAME=VALUE arguments override)"});
    appendOptionHelp(usage, {"--file", "PATH",
                             "the project file to read (default ./talvex.PRJ, the file the\n"
                             "program uses when started in the current directory)"});
    appendOptionHelp(usage, {"--profile", "FILE",
                             "write the concentration profile as CSV\n"
                             "(distance_m,concentration; one row per metre from 0;\n"
                             "values always with '.' as decimal separator)"});
    for (const BatchOutput &output : outputs) {
        for (const BatchOption &option : output.options)
            appendOptionHelp(usage, option);
    }
    appendOptionHelp(usage, {"--strict", "",
                             "exit with status 9 when a plausibility check warns (the\n"
                             "results and outputs are written all the same)"});
    appendOptionHelp(usage, {"--help", "", "show this text"});
    appendOptionHelp(usage, {"--version", "", "show the version"});
    std::vector<std::string> statuses = {"0 done",
                                         "1 bad arguments",
                                         "2 invalid input",
                                         "3 floating-point fault",
                                         "4 the profile file could not be written",
                                         "5 no such project or the project file cannot be read"};

    std::vector<int> statusesSaid; // outputs of one kind (the pictures) share their status
    for (const BatchOutput &output : outputs) {
        if (std::find(statusesSaid.begin(), statusesSaid.end(), output.failureStatus) != statusesSaid.end())
            continue;
        statusesSaid.push_back(output.failureStatus);
        statuses.push_back(std::to_string(output.failureStatus) + " " + output.failureMeaning);
    }
    std::string statusSentence = "Exit status:";
    for (std::size_t i = 0; i < statuses.size(); ++i)
        statusSentence += " " + statuses[i] + (i + 1 < statuses.size() ? "," : ".");
    usage += "\n" + wrappedAtWords(statusSentence, UsageLineWidth) + "\n";
    usage += "\nWith --strict, exit status 9 says that a plausibility check warned.\n";
    usage += "\n"
             "Example:\n"
             "  talvex-batch MAC=0.05 H=50 D=2 dT=100 M=20 W0=10 Xf=1 A=200 F=1 U=3 --profile out.csv\n";
    return usage;
}

int RunBatch(const std::vector<std::string> &args, char decimalSeparator, std::ostream &out, std::ostream &err,
             const std::vector<BatchOutput> &outputs)
{
    std::array<std::optional<std::string>, InputFieldCount> given;
    std::optional<std::string> profilePath;
    std::optional<std::string> projectName;
    std::optional<std::string> projectFile;
    bool strict = false;
    std::vector<BatchOptionValues> outputValues(outputs.size());

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (arg == "--help" || arg == "-h") {
            out << BatchUsage(outputs);
            return BatchOk;
        }
        if (arg == "--version") {
            out << VersionText("talvex-batch", BuildVersion(), BuildCopyright());
            return BatchOk;
        }
        if (arg == "--strict") {
            strict = true;
            continue;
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
        std::size_t outputIndex = 0;
        if (const BatchOutput *output = outputOfFlag(outputs, arg, outputIndex)) {
            const auto option = std::find_if(output->options.begin(), output->options.end(),
                                             [&arg](const BatchOption &o) { return o.flag == arg; });
            if (i + 1 >= args.size()) {
                err << "talvex-batch: " << arg << " needs " << option->argument << " (see --help)\n";
                return BatchUsageError;
            }
            outputValues[outputIndex][arg] = args[++i];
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
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const BatchOptionValues &values = outputValues[i];
        if (values.empty())
            continue;
        const std::string &mainFlag = outputs[i].options.front().flag;
        if (!values.count(mainFlag)) {
            err << "talvex-batch: " << values.begin()->first << " needs " << mainFlag << " (see --help)\n";
            return BatchUsageError;
        }
        if (outputs[i].check) {
            if (const std::optional<std::string> problem = outputs[i].check(values)) {
                err << "talvex-batch: " << *problem << '\n';
                return BatchUsageError;
            }
        }
    }

    // The texts exactly as a project load puts them into the input fields; the values
    // given on the command line take their place.
    BatchCalculation calculation;
    calculation.decimalSeparator = decimalSeparator;
    calculation.projectName = projectName;
    std::array<std::string, InputFieldCount> &texts = calculation.inputTexts;
    texts.fill("0");
    if (projectName) {
        const std::string path = projectFile.value_or(ProjectFilePathFor(ProgramName));
        atomicfile::FileError error;
        const std::optional<ProjectTexts> project = ProjectFile::read(path, error).project(*projectName);
        if (error) {
            err << "talvex-batch: cannot read " << path << ": " << error.reason << '\n';
            return BatchProjectError;
        }
        if (!project) {
            err << "talvex-batch: no project \"" << *projectName << "\" in " << path << '\n';
            return BatchProjectError;
        }
        texts = *project;
    }
    for (std::size_t i = 0; i < InputFieldCount; ++i) {
        if (given[i])
            texts[i] = *given[i];
    }

    CalculationData &data = calculation.data;
    const LogSink log = [&out, &calculation](const std::string &line) {
        out << line << '\n';
        calculation.logLines.push_back(line);
    };
    try {
        std::array<std::string_view, InputFieldCount> views;
        std::copy(texts.begin(), texts.end(), views.begin());
        const ValidationOutcome validation = ConvertInputs(views, data.source, decimalSeparator);
        if (!validation.ok()) {
            err << terminalText(ValidationMessage(validation)) << '\n';
            return BatchInvalidInput;
        }
        calculation.calculatedAt = std::chrono::system_clock::now();
        RunCalculation(data, log, decimalSeparator);
    } catch (const FloatingPointFault &fault) {
        out.flush();
        err << fault.what() << ".\n";
        return BatchCalculationFault;
    }

    for (const ResultQuantity &field : ShownResults)
        out << field.symbol << " = " << FormatGeneral(data.results.*field.member, decimalSeparator) << '\n';
    // Doubtful inputs are reported, never refused: one "warning:" or "note:" line each.
    const std::vector<Finding> findings = CheckCalculation(data.source, data.results, decimalSeparator);
    for (const Finding &finding : findings)
        err << GradeName(finding.grade) << ": " << finding.text << '\n';

    if (profilePath) {
        std::string error;
        if (!writeProfileCsv(*profilePath, data.profile, error)) {
            err << "talvex-batch: cannot write " << *profilePath << ": " << error << '\n';
            return BatchFileError;
        }
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (outputValues[i].empty())
            continue;
        if (const std::optional<std::string> problem = outputs[i].write(calculation, outputValues[i], err)) {
            err << "talvex-batch: " << *problem << '\n';
            return outputs[i].failureStatus;
        }
    }
    return strict && HasWarning(findings) ? BatchImplausible : BatchOk;
}

} // namespace talvex
