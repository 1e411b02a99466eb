#include "batchoutput/toolkit.h"

#include <QApplication>

#include <clocale>

namespace talvex {

void ensureToolkit()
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

BatchOutput withToolkit(BatchOutput output)
{
    output.write = [write = std::move(output.write)](const BatchCalculation &calculation,
                                                     const BatchOptionValues &values, std::ostream &err) {
        ensureToolkit();
        return write(calculation, values, err);
    };
    return output;
}

} // namespace talvex
