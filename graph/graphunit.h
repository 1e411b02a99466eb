#pragma once

// The graph window: the concentration chart of the last calculation with a live readout
// of the axis values under the pointer, the concentration map drawn on request, and the
// buttons that save the chart and the map and print the chart.
//
// The window only reads the calculation data it is given and reports through the log
// callback; it knows nothing of the main window.

#include "calc/mathunit.h"
#include "graph/concentrationchart.h"
#include "graph/graphoutput.h"
#include "graph/viewtiles.h"
#include "platform/longwork/windowwork.h"

#include <QDialog>
#include <QImage>

#include <functional>
#include <memory>
#include <vector>

class QKeyEvent;
class QMouseEvent;

namespace talvex::map {
class MapPicture;
}
class QResizeEvent;

namespace Ui {
class TForm8;
}

namespace talvex {

class MapOverlay;

// The graph window (TForm8 and its controls' names are the historical names the program
// keeps; CONTRIBUTING.md says which is which).
class TForm8 : public QDialog
{
    Q_OBJECT

public:
    // data must outlive the window; logLine receives each log text without time stamp.
    TForm8(QWidget *parent, const CalculationData &data, std::function<void(const QString &)> logLine);
    ~TForm8() override;

    // For saving and printing: the chart as shown, and the map last drawn, which paints any
    // part of the full-size picture on request (null before the first drawing).
    QCustomPlot *chart() const;
    std::shared_ptr<const map::MapPicture> mapPicture() const { return m_map; }

    // The printer chosen in the list (empty without printers) and the orientation box.
    QString chosenPrinter() const;
    bool landscapeChosen() const;

    bool isDrawing() const { return m_drawing; }
    bool isSavingMap() const { return m_savingMap; }

    // Time between two services of pending events while the map is drawn, in ms: short
    // enough that the window feels live, long enough that serving costs nothing measurable.
    static constexpr int EventSliceMs = 30;

public Q_SLOTS:
    // Save the chart (Button1, double click on the chart).
    void Chart1DblClick();
    // Save the map (Button3, double click on the preview).
    void Image1DblClick();
    // Print the chart (Button2).
    void Button2Click();
    // "Plot now!": draw the map.
    void Button4Click();
    // "Close graphics".
    void SpeedButton1Click();
    // "Save zones…": the zone above MAC as a file for GIS and CAD programs.
    void saveZonesClick();
    // Readout of the axis values under the pointer.
    void Chart1MouseMove(QMouseEvent *event);

protected:
    // A close asked for while the map is drawn waits for the drawing's end.
    void done(int result) override;
    void resizeEvent(QResizeEvent *event) override;
    // On the map's page, + and - zoom in and out around the middle of the view.
    void keyPressEvent(QKeyEvent *event) override;
    // The mouse wheel over the map zooms in and out around the pointer (below the preview
    // the whole map fits the view), Shift+wheel scrolls sideways; the overlay's readout
    // follows the pointer.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void Calc();
    // Draws the map: its preview, made band by band from the full-size picture.
    void Plot(float mac);

    void fillPrinterList();
    void placeCloseButton();
    int scrollBoxWidth() const;
    void chartPressed(QMouseEvent *event);
    void chartRectangleDrawn(const QRect &rect, QMouseEvent *event);
    void showFullView();
    // Zoom: level 0 is the preview, level i the map at m_detailScales[i - 1] metres per
    // pixel. The point of the ground under `viewportPoint` stays under it.
    bool zoomBy(int levels, QPoint viewportPoint);
    void setZoomLevel(int level, QPoint viewportPoint);
    // Level 0: the preview; level -1: the whole map fitted into the view.
    void showPreview(int level = 0);
    QSize fitRoom() const;   // empty when the preview fits already
    QImage fitImage() const; // the preview made as small as the view
    int lowestZoomLevel() const;
    // The overlay over the map: its scale, its place in the view, the readout.
    void updateOverlay();
    void placeOverlay();
    QString readoutAt(QPoint viewportPoint) const;
    QPointF groundAt(QPoint contentPoint) const;
    QPoint contentPointOf(QPointF ground) const;

    std::unique_ptr<Ui::TForm8> ui;
    const CalculationData &m_data;
    std::function<void(const QString &)> m_logLine;
    NumberSeparators m_separators;
    ChartRanges m_fullView;
    bool m_drawing = false;
    bool m_savingMap = false;
    // The map of the last completed drawing. Shared, so a save still writing it keeps it
    // while a new drawing replaces it.
    std::shared_ptr<const map::MapPicture> m_map;
    float m_mapMac = 0;
    QImage m_preview; // the last drawing's preview
    MapOverlay *m_overlay = nullptr;
    std::vector<int> m_detailScales;
    int m_zoomLevel = 0;
    WheelSteps m_wheelSteps;
    bool m_savingZones = false;
    // The drawing and the saves: a close asked for meanwhile is carried out at their end.
    WindowWork m_work;
    GraphOutput m_output; // the save dialog and the save and print commands
};

} // namespace talvex
