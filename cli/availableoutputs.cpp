// The outputs drawn or written with Qt. They need the toolkit but never a display: it is
// started on the offscreen platform the first time an output is written.
#include "cli/availableoutputs.h"

#include "cli/batch.h"

#include "graph/chartbatchoutput.h"
#include "map/mapbatchoutput.h"
#include "platform/modules/modules.h"
#include "report/reportbatchoutput.h"
#include "site/sitemodule.h"
#include "zones/zonesbatch.h"

#include <QApplication>

#include <clocale>

namespace talvex {
namespace {

void EnsureToolkit()
{
    if (QCoreApplication::instance())
        return;
    // The tool shows no window, whatever display the user has.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "talvex-batch";
    static char *argv[] = {name, nullptr};
    static QApplication application(argc, argv);
    // The toolkit takes the user's locale for the C library too; numbers are formatted
    // with the separator given explicitly, so the C library keeps its '.'.
    std::setlocale(LC_NUMERIC, "C");
}

// Starts the toolkit before the output is written.
BatchOutput withToolkit(BatchOutput output)
{
    output.write = [write = std::move(output.write)](const BatchCalculation &calculation,
                                                     const BatchOptionValues &values, std::ostream &err) {
        EnsureToolkit();
        return write(calculation, values, err);
    };
    return output;
}

} // namespace

std::vector<BatchOutput> AvailableBatchOutputs()
{
    std::vector<BatchOutput> outputs;
    outputs.push_back(map::MapBatchOutput());
    outputs.push_back(ChartBatchOutput());
    outputs.push_back(report::ReportBatchOutput());
    outputs.push_back(zones::ZonesBatchOutput());
    for (BatchOutput &output : outputs)
        output = withToolkit(std::move(output));
    return outputs;
}

std::vector<BatchCommand> AvailableBatchCommands()
{
    // The site command lives in the module talvex-site (with GDAL), loaded on first use.
    const auto module = []() -> const site::SiteModule & {
        return modules::ModuleTable<site::SiteModule>(site::SiteModuleName, site::SiteModuleEntry);
    };
    const auto help = [module]() -> std::string {
        try {
            return module().usage();
        } catch (const modules::ModuleError &error) {
            return std::string("Site of many stacks (--site): not available: ") + error.what() + "\n";
        }
    };
    return {{"--site", help, [module](const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
                 EnsureToolkit(); // the picture and the report draw text
                 try {
                     return module().run(args, out, err);
                 } catch (const modules::ModuleError &error) {
                     err << "talvex-batch: " << error.what() << '\n';
                     return static_cast<int>(BatchSiteFileError);
                 }
             }}};
}

} // namespace talvex
