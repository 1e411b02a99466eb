#pragma once

// The field of one layer as pixels on the screen, at any number of pixels per receptor.
//
// The grid lies on a canvas north up: receptor (i, j) covers the canvas square
// [i s, (i + 1) s) x [(rows - 1 - j) s, (rows - j) s) at s pixels per receptor, so at one
// pixel per receptor pixel (i, rows - 1 - j) is receptor (i, j), as in the site picture.
// Along each axis pixel p stands for receptors floor(p / s) up to, not including,
// floor((p + 1) / s), and at least for the first of them: zoomed out every receptor belongs
// to exactly one pixel, which shows the darkest class among its receptors, so no
// exceedance disappears at any scale; zoomed in a pixel shows the receptor its corner lies
// in. The colours are the map's classes above MAC.
//
// Any rectangle of the canvas can be painted on its own (a tile) and every pixel comes out
// the same whatever rectangle it is painted in.

#include "site/sitefield.h"
#include "site/sitefiles.h"

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>

#include <vector>

namespace talvex::siteview {

// The receptors [first, end) a pixel stands for along one axis of `count` receptors at
// `scale` pixels per receptor; empty (first == end) beyond the grid.
struct ReceptorSpan
{
    int first = 0;
    int end = 0;
};
ReceptorSpan PixelSpan(int pixel, double scale, int count);

// What a tile is painted from: one layer's values and its MAC per 100 as the map classes
// it (site::ShareOfMac's unit: a group's values against 1).
struct FieldLayerView
{
    const site::Grid *grid = nullptr;
    const std::vector<double> *values = nullptr;
    double macPer100 = 1;
    double scale = 1;    // pixels per receptor
    bool shades = false; // below MAC shaded by the share of MAC (site::FieldColour)
};

// The canvas size in pixels.
QSize CanvasSize(const site::Grid &grid, double scale);

// Paints the classes of the canvas rectangle whose top-left corner is `origin` and whose
// size is the image's into `tile` (Format_RGB32). Pixels beyond the grid are white.
void PaintFieldTile(QImage &tile, QPoint origin, const FieldLayerView &field);

// One pixel of the same canvas, evaluated on its own by the rule above: the plain form
// PaintFieldTile must equal.
QRgb FieldPixel(int x, int y, const FieldLayerView &field);

// A piece of an isoline short enough that a tile draws only the pieces that cross it.
struct IsolinePiece
{
    double level = 0;
    QRectF bounds;    // in the field's metres
    QPolygonF points; // in the field's metres
};

// Cuts isolines into pieces of at most `points` points; consecutive pieces share their
// end point so the line stays whole.
std::vector<IsolinePiece> CutIsolines(const std::vector<site::Isoline> &isolines, int points = 64);

// Where a point of the field lies on the canvas (receptor centres at square centres).
QPointF CanvasPoint(const site::Grid &grid, double scale, double x, double y);

// Draws the pieces that cross the tile over it, antialiased, in the site picture's pens.
void PaintIsolines(QImage &tile, QPoint origin, const site::Grid &grid, double scale,
                   const std::vector<IsolinePiece> &pieces);

} // namespace talvex::siteview
