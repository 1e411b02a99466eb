/*
 * Builds the batch tool's --report output: the options and exit status from ReportBatchOptions, a
 * check of the file name, and a writer that turns the batch calculation into report data and saves
 * the PDF.
 */
#include "report/reportbatchoutput.h"

#include "batchoutput/outputname.h"
#include "report/reportbatchoptions.h"
#include "report/reportdocument.h"

#include <QFile>

#include <exception>

namespace talvex::report {

ReportData ReportDataOf(const BatchCalculation &calculation)
{
    ReportData data;
    // The batch record's time point is brought to whole seconds since the epoch.
    data.calculatedAt = QDateTime::fromSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::seconds>(calculation.calculatedAt.time_since_epoch()).count());
    for (std::size_t i = 0; i < InputFieldCount; ++i)
        data.inputTexts[i] = QString::fromLocal8Bit(calculation.inputTexts[i]);
    data.calculation = calculation.data;
    for (const std::string &line : calculation.logLines)
        data.logLines.push_back(QString::fromStdString(line));
    if (calculation.projectName)
        data.projectName = QString::fromLocal8Bit(*calculation.projectName);
    data.decimalSeparator = calculation.decimalSeparator;
    return data;
}

BatchOutput ReportBatchOutput()
{
    BatchOutput output = ReportBatchOptions();
    output.check = [](const BatchOptionValues &values) -> std::optional<std::string> {
        return outputNameProblem("--report", values.at("--report"));
    };
    output.write = [](const BatchCalculation &calculation, const BatchOptionValues &values,
                      std::ostream &) -> std::optional<std::string> {
        // Any exception from saving becomes the returned message; nothing returned means the
        // report was written, and the output stream is not used.
        try {
            SaveReport(QFile::decodeName(values.at("--report").c_str()), ReportDataOf(calculation));
        } catch (const std::exception &error) {
            return std::string(error.what());
        }
        return std::nullopt;
    };
    return output;
}

} // namespace talvex::report
