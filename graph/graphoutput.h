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

namespace map {
class MapPicture;
}

class GraphOutput
{
public:
    GraphOutput(QWidget *parent, std::function<void(const QString &)> logLine);

    // Save chart: BMP, WMF or EMF by the filter chosen, whatever the name; with the PNG,
    // SVG or PDF filter the name decides when it ends in one of the six extensions, and any
    // other name gets the filter's extension. The dialog proposes "chart.bmp", or the
    // name with the extension of the PNG, SVG or PDF filter chosen last. Asks before
    // overwriting and writes only on Yes; logs "Saved chart as <file>".
    void saveChart(QCustomPlot &chart);
    // Save plot: the full-resolution map (the empty picture before any drawing) as a
    // bitmap, or as PNG when that filter is chosen; a No to the overwrite question logs
    // "Error: Nothing saved. (0)", any other answer overwrites; written band by band with
    // progress and cancel; logs the success line when the file exists afterwards and the
    // user did not cancel.
    void saveMap(const map::MapPicture *picture);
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
