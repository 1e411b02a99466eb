#include "cli/batch.h"

#include "calc/fpfault.h"
#include "calc/inputvalidation.h"
#include "calc/mathunit.h"
#include "calc/numbertext.h"
#include "calc/plausibility.h"
#include "calc/quantities.h"
#include "cli/cases.h"
#include "platform/atomicfile/atomicfile.h"
#include "platform/text/asciitext.h"
#include "platform/version/versiontext.h"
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
             "       talvex-batch --cases FILE [--results OUT]\n"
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
                             "exit with status " + std::to_string(BatchImplausible)
                                 + " when a plausibility check warns (the\n"
                                   "results and outputs are written all the same)"});
    appendOptionHelp(usage, {"--cases", "FILE",
                             "calculate every case of the CSV file FILE (a header naming the\n"
                             "ten inputs in any order and optionally name; '.' as decimal\n"
                             "point) on every core and write one result row per case, in\n"
                             "input order; combines with no other option but --results"});
    appendOptionHelp(usage, {"--results", "OUT", "write the result rows of --cases to OUT (default: standard output)"});
    appendOptionHelp(usage, {"--help", "", "show this text"});
    appendOptionHelp(usage, {"--version", "", "show the version"});
    // The statuses of the tool itself, then those of the outputs this build offers.
    std::vector<std::string> statuses;
    for (const BatchStatusMeaning &entry : BatchStatuses) {
        const bool offered =
            entry.fromTheTool || std::any_of(outputs.begin(), outputs.end(), [&entry](const BatchOutput &output) {
                return output.failureStatus == entry.status;
            });
        if (offered)
            statuses.push_back(std::to_string(entry.status) + " " + std::string(entry.meaning));
    }
    std::string statusSentence = "Exit status:";
    for (std::size_t i = 0; i < statuses.size(); ++i)
        statusSentence += " " + statuses[i] + (i + 1 < statuses.size() ? "," : ".");
    usage += "\n" + wrappedAtWords(statusSentence, UsageLineWidth) + "\n";
    usage += "\n"
             "Example:\n"
             "  talvex-batch MAC=0.05 H=50 D=2 dT=100 M=20 W0=10 Xf=1 A=200 F=1 U=3 --profile out.csv\n";
    return usage;
}

namespace {

// What the command line asks for.
struct BatchRequest
{
    enum class Action { Calculate, Help, Version };
    Action action = Action::Calculate;
    std::array<std::optional<std::string>, InputFieldCount> given;
    std::optional<std::string> profilePath;
    std::optional<std::string> projectName;
    std::optional<std::string> projectFile;
    std::optional<std::string> casesPath;
    std::optional<std::string> resultsPath;
    // The first NAME=VALUE argument, for the message that refuses it beside --cases.
    std::optional<std::string> firstValueArgument;
    // --strict: a plausibility warning ends the run with its own status.
    bool strict = false;
    // The values of each offered output's options, empty for an output not asked for.
    std::vector<BatchOptionValues> outputValues;
};

// Takes the value of the option at args[i] and moves past it; false when the arguments
// end there.
bool takeValue(const std::vector<std::string> &args, std::size_t &i, std::optional<std::string> &value)
{
    if (i + 1 >= args.size())
        return false;
    value = args[++i];
    return true;
}

// An option given twice is refused rather than one of its values chosen silently.
int givenTwice(std::string_view flag, std::ostream &err)
{
    err << "talvex-batch: " << flag << " is given twice; give it once (see --help)\n";
    return BatchUsageError;
}

// The tool's own options that take one value, each given at most once.
struct ValueOption
{
    const char *flag;
    std::optional<std::string> BatchRequest::*value;
    const char *needs; // what the value is, for the message when it is missing
};

constexpr ValueOption ValueOptions[] = {
    {"--profile", &BatchRequest::profilePath, "a file name"},
    {"--cases", &BatchRequest::casesPath, "a file name"},
    {"--results", &BatchRequest::resultsPath, "a file name"},
    {"--project", &BatchRequest::projectName, "a project name"},
    {"--file", &BatchRequest::projectFile, "a file name"},
};

const ValueOption *valueOptionOf(std::string_view flag)
{
    for (const ValueOption &option : ValueOptions) {
        if (flag == option.flag)
            return &option;
    }
    return nullptr;
}

// Step 1: reads the arguments into a request, or says what is wrong with them.
int parseArguments(const std::vector<std::string> &args, const std::vector<BatchOutput> &outputs, BatchRequest &request,
                   std::ostream &err)
{
    request.outputValues.assign(outputs.size(), {});
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (arg == "--help" || arg == "-h") {
            request.action = BatchRequest::Action::Help;
            return BatchOk;
        }
        if (arg == "--version") {
            request.action = BatchRequest::Action::Version;
            return BatchOk;
        }
        if (arg == "--strict") {
            request.strict = true;
            continue;
        }
        if (const ValueOption *option = valueOptionOf(arg)) {
            std::optional<std::string> &value = request.*option->value;
            if (value)
                return givenTwice(arg, err);
            if (!takeValue(args, i, value)) {
                err << "talvex-batch: " << arg << " needs " << option->needs << '\n';
                return BatchUsageError;
            }
            continue;
        }
        std::size_t outputIndex = 0;
        if (const BatchOutput *output = outputOfFlag(outputs, arg, outputIndex)) {
            const auto option = std::find_if(output->options.begin(), output->options.end(),
                                             [&arg](const BatchOption &o) { return o.flag == arg; });
            if (request.outputValues[outputIndex].count(arg))
                return givenTwice(arg, err);
            std::optional<std::string> value;
            if (!takeValue(args, i, value)) {
                err << "talvex-batch: " << arg << " needs " << option->argument << " (see --help)\n";
                return BatchUsageError;
            }
            request.outputValues[outputIndex][arg] = *value;
            continue;
        }
        const auto equals = arg.find('=');
        const auto index =
            equals == std::string::npos ? std::nullopt : fieldIndex(std::string_view(arg).substr(0, equals));
        if (!index) {
            err << "talvex-batch: unknown argument '" << arg << "' (see --help)\n";
            return BatchUsageError;
        }
        request.given[*index] = arg.substr(equals + 1);
        if (!request.firstValueArgument)
            request.firstValueArgument = arg;
    }
    return BatchOk;
}

// Step 2: checks that the options go together, before anything is loaded, read or
// calculated.
int checkRequest(const BatchRequest &request, const std::vector<BatchOutput> &outputs, std::ostream &err)
{
    if (request.resultsPath && !request.casesPath) {
        err << "talvex-batch: --results needs --cases (see --help)\n";
        return BatchUsageError;
    }
    if (request.casesPath) {
        // The cases file gives every input and the rows are its only output.
        std::optional<std::string> other = request.firstValueArgument;
        if (request.strict)
            other = "--strict";
        if (request.projectName)
            other = "--project";
        else if (request.projectFile)
            other = "--file";
        else if (request.profilePath)
            other = "--profile";
        for (std::size_t i = 0; i < outputs.size() && !other; ++i) {
            if (!request.outputValues[i].empty())
                other = request.outputValues[i].begin()->first;
        }
        if (other) {
            err << "talvex-batch: --cases takes every input from its file and writes only the result rows; it "
                   "does not combine with "
                << *other << " (see --help)\n";
            return BatchUsageError;
        }
        return BatchOk;
    }
    if (request.projectFile && !request.projectName) {
        err << "talvex-batch: --file needs --project (see --help)\n";
        return BatchUsageError;
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const BatchOptionValues &values = request.outputValues[i];
        const std::string &mainFlag = outputs[i].options.front().flag;
        if (!values.empty() && !values.count(mainFlag)) {
            err << "talvex-batch: " << values.begin()->first << " needs " << mainFlag << " (see --help)\n";
            return BatchUsageError;
        }
    }
    return BatchOk;
}

// Step 3: the checks and writers of the outputs asked for, from their modules; a module
// that cannot be loaded fails its output.
int loadOutputs(const BatchRequest &request, std::vector<BatchOutput> &outputs, std::ostream &err)
{
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (request.outputValues[i].empty() || !outputs[i].load)
            continue;
        if (const std::optional<std::string> problem = outputs[i].load(outputs[i])) {
            err << "talvex-batch: " << *problem << '\n';
            return outputs[i].failureStatus;
        }
    }
    return BatchOk;
}

// Step 4: each output's own check of its values.
int checkOutputs(const BatchRequest &request, const std::vector<BatchOutput> &outputs, std::ostream &err)
{
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const BatchOptionValues &values = request.outputValues[i];
        if (values.empty())
            continue;
        if (outputs[i].check) {
            if (const std::optional<std::string> problem = outputs[i].check(values)) {
                err << "talvex-batch: " << *problem << '\n';
                return BatchUsageError;
            }
        }
    }
    return BatchOk;
}

// Step 5: the input texts exactly as a project load puts them into the input fields, with
// the values given on the command line in their place.
int readInputTexts(const BatchRequest &request, std::array<std::string, InputFieldCount> &texts, std::ostream &err)
{
    texts.fill("0");
    if (request.projectName) {
        const std::string path = request.projectFile.value_or(ProjectFilePathFor(ProgramName));
        atomicfile::FileError error;
        const std::optional<ProjectTexts> project = ProjectFile::read(path, error).project(*request.projectName);
        if (error) {
            err << "talvex-batch: cannot read " << path << ": " << error.reason << '\n';
            return BatchProjectError;
        }
        if (!project) {
            err << "talvex-batch: no project \"" << *request.projectName << "\" in " << path << '\n';
            return BatchProjectError;
        }
        texts = *project;
    }
    for (std::size_t i = 0; i < InputFieldCount; ++i) {
        if (request.given[i])
            texts[i] = *request.given[i];
    }
    return BatchOk;
}

// Step 6: the texts as numbers, validated as the main window validates them.
int convertInputs(BatchCalculation &calculation, std::ostream &err)
{
    std::array<std::string_view, InputFieldCount> views;
    std::copy(calculation.inputTexts.begin(), calculation.inputTexts.end(), views.begin());
    const ValidationOutcome validation = ConvertInputs(views, calculation.data.source, calculation.decimalSeparator);
    if (!validation.ok()) {
        err << terminalText(ValidationMessage(validation)) << '\n';
        return BatchInvalidInput;
    }
    return BatchOk;
}

// Step 7: the formula chain and the profile, printing each log line as it is made.
void calculate(BatchCalculation &calculation, std::ostream &out, FaultChecks checks)
{
    const LogSink log = [&out, &calculation](const std::string &line) {
        out << line << '\n';
        calculation.logLines.push_back(line);
    };
    calculation.calculatedAt = std::chrono::system_clock::now();
    RunCalculation(calculation.data, log, calculation.decimalSeparator, checks);
}

// Step 8: the twelve results of the results page.
void printResults(const BatchCalculation &calculation, std::ostream &out)
{
    for (const ResultQuantity &field : ShownResults)
        out << field.symbol << " = "
            << FormatGeneral(calculation.data.results.*field.member, calculation.decimalSeparator) << '\n';
}

// Step 8b: doubtful inputs are reported, never refused: one "warning:" or "note:" line
// each. Returns whether any of them is a warning.
bool reportFindings(const BatchCalculation &calculation, std::ostream &err)
{
    bool warned = false;
    for (const Finding &finding :
         CheckCalculation(calculation.data.source, calculation.data.results, calculation.decimalSeparator)) {
        err << GradeName(finding.grade) << ": " << finding.text << '\n';
        warned = warned || finding.grade == FindingGrade::Warning;
    }
    return warned;
}

// Step 9: the profile file and the further outputs asked for; the first that fails ends
// the run with its status.
int writeOutputs(const BatchRequest &request, const BatchCalculation &calculation,
                 const std::vector<BatchOutput> &outputs, std::ostream &err)
{
    if (request.profilePath) {
        std::string error;
        if (!writeProfileCsv(*request.profilePath, calculation.data.profile, error)) {
            err << "talvex-batch: cannot write " << *request.profilePath << ": " << error << '\n';
            return BatchFileError;
        }
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (request.outputValues[i].empty())
            continue;
        if (const std::optional<std::string> problem = outputs[i].write(calculation, request.outputValues[i], err)) {
            err << "talvex-batch: " << *problem << '\n';
            return outputs[i].failureStatus;
        }
    }
    return BatchOk;
}

} // namespace

int calculateCase(BatchCalculation &calculation, std::ostream &out, std::ostream &err, FaultChecks checks)
{
    // A floating-point fault ends the case where it happens: in reading an input too
    // large for its type, or in the chain.
    try {
        if (const int status = convertInputs(calculation, err); status != BatchOk)
            return status;
        calculate(calculation, out, checks);
    } catch (const FloatingPointFault &fault) {
        out.flush();
        err << fault.what() << ".\n";
        return BatchCalculationFault;
    }
    printResults(calculation, out);
    return BatchOk;
}

int RunBatch(const std::vector<std::string> &args, char decimalSeparator, std::ostream &out, std::ostream &err,
             const std::vector<BatchOutput> &outputs, bool errIsTerminal)
{
    BatchRequest request;
    if (const int status = parseArguments(args, outputs, request, err); status != BatchOk)
        return status;
    switch (request.action) {
    case BatchRequest::Action::Help:
        out << BatchUsage(outputs);
        return BatchOk;
    case BatchRequest::Action::Version:
        out << VersionText("talvex-batch", BuildVersion(), BuildCopyright());
        return BatchOk;
    case BatchRequest::Action::Calculate:
        break;
    }
    if (const int status = checkRequest(request, outputs, err); status != BatchOk)
        return status;
    if (request.casesPath)
        return RunCases(*request.casesPath, request.resultsPath, out, err, errIsTerminal);
    std::vector<BatchOutput> asked = outputs;
    if (const int status = loadOutputs(request, asked, err); status != BatchOk)
        return status;
    if (const int status = checkOutputs(request, asked, err); status != BatchOk)
        return status;
    BatchCalculation calculation;
    calculation.decimalSeparator = decimalSeparator;
    calculation.projectName = request.projectName;
    if (const int status = readInputTexts(request, calculation.inputTexts, err); status != BatchOk)
        return status;
    if (const int status = calculateCase(calculation, out, err); status != BatchOk)
        return status;
    const bool warned = reportFindings(calculation, err);
    if (const int status = writeOutputs(request, calculation, asked, err); status != BatchOk)
        return status;
    return request.strict && warned ? BatchImplausible : BatchOk;
}

int StandardOutputWritten(std::ostream &out, std::ostream &err, int status)
{
    out.flush();
    if (out || status != BatchOk)
        return status;
    err << "talvex-batch: cannot write the standard output\n";
    return BatchFileError;
}

} // namespace talvex
