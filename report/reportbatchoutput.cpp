#include "report/reportbatchoutput.h"

#include "batchoutput/outputname.h"
#include "report/reportbatchoptions.h"
#include "report/reportdocument.h"

#include <QFile>

#include <exception>
#include <string>

namespace talvex::report {

namespace {

std::string valueOf(const BatchOptionValues &values, const char *flag)
{
    const auto found = values.find(flag);
    return found == values.end() ? std::string() : found->second;
}

// The notes as typed on one command line: "\n" (backslash, n) breaks the line.
std::string notesOf(const std::string &text)
{
    std::string notes;
    notes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            notes += '\n';
            ++i;
        } else {
            notes += text[i];
        }
    }
    return notes;
}

// The calculation with what the options say it is about.
ReportData Described(const BatchCalculation &calculation, const BatchOptionValues &values)
{
    ReportData data = calculation;
    data.about.site = valueOf(values, "--report-site");
    data.about.source = valueOf(values, "--report-source");
    data.about.substance = valueOf(values, "--report-substance");
    data.about.author = valueOf(values, "--report-author");
    data.about.notes = notesOf(valueOf(values, "--report-notes"));
    return data;
}

} // namespace

BatchOutput ReportBatchOutput()
{
    BatchOutput output = ReportBatchOptions();
    output.check = [](const BatchOptionValues &values) -> std::optional<std::string> {
        return outputNameProblem("--report", values.at("--report"));
    };
    output.write = [](const BatchCalculation &calculation, const BatchOptionValues &values,
                      std::ostream &) -> std::optional<std::string> {
        try {
            SaveReport(QFile::decodeName(values.at("--report").c_str()), Described(calculation, values));
        } catch (const std::exception &error) {
            return std::string(error.what());
        }
        return std::nullopt;
    };
    return output;
}

} // namespace talvex::report
