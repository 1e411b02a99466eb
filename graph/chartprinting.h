#pragma once

// Printing the chart: one page, the chart filling it less margins of 15 % of the page's
// width and height on each side, as the print job "Chart1".

#include "graph/qcustomplotinclude.h"

#include <QString>

class QPrinter;

namespace talvex {

// Prints on the named printer (an empty name means the system's default printer) in the
// given orientation. The orientation is this job's option only: the printer's own setting
// stays as it was. Throws std::runtime_error when the printer is unknown or stopped, or
// the job cannot be started; a job that fails while the chart is drawn is aborted first.
void PrintChart(QCustomPlot &chart, const QString &printerName, bool landscape);

// Names the job's orientation to CUPS, whichever it is: Qt's CUPS engine names only
// landscape, so a queue whose own default is landscape would turn a portrait job.
void NameJobOrientation(QPrinter &printer);

// Draws the chart as the one page of a job on a set-up printer; false when the job failed.
// Throws when the job cannot start; a job failing while drawn is aborted first.
bool DrawChartPage(QPrinter &printer, QCustomPlot &chart);

} // namespace talvex
