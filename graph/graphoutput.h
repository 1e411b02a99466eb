#pragma once

// The graph window's save and print commands: its one save dialog (title, filters, the
// filter chosen last), the overwrite questions and the log lines. The window's handlers
// Chart1DblClick, Image1DblClick and Button2Click call these.

#include "graph/qcustomplotinclude.h"

#include <QImage>
#include <QString>

#include <functional>

class QWidget;

namespace talvex {

class GraphOutput
{
public:
    GraphOutput(QWidget *parent, std::function<void(const QString &)> logLine);

    // Save chart: BMP, WMF or EMF by the filter chosen; asks before overwriting and writes
    // only on Yes; logs "Saved chart as <file>".
    void saveChart(QCustomPlot &chart);
    // Save plot: always a bitmap of the full map; a No to the overwrite question logs
    // "Error: Nothing saved. (0)", any other answer overwrites; logs the success line
    // when the file exists afterwards.
    void saveMap(const QImage &map);
    // Print the chart after the user agreed; printerName empty means the default printer.
    void printChart(QCustomPlot &chart, const QString &printerName, bool landscape);

    // The filter index (1-based) the dialog opens with next.
    int filterIndex() const { return m_filterIndex; }

private:
    QWidget *m_parent;
    std::function<void(const QString &)> m_logLine;
    int m_filterIndex = 1;
};

} // namespace talvex
