#pragma once

// Independent readers for the pictures the program writes: libwmf's converters for WMF and
// LibreOffice for EMF (and WMF). Tests read our files back through these, never only
// through our own code. Each helper fails the running test with a clear message when the
// tool is missing or fails.

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

namespace talvex::testing {

// Runs a program with arguments, waiting at most `timeoutMs`. Returns true when it ran and
// exited with 0; `output` receives its standard output and error.
bool runTool(const QString &program, const QStringList &arguments, int timeoutMs, QString *output = nullptr);

// The SVG text wmf2svg makes of a WMF file (empty on failure, with a test failure added).
QString wmfToSvg(const QString &wmfPath);
// The picture wmf2gd rasterises from a WMF file (null on failure).
QImage wmfToImage(const QString &wmfPath);
// Converts `path` with LibreOffice headless to `format` ("png", "svg") in `outDir`, using a
// private user profile inside `outDir` so parallel runs do not clash. Returns the path of
// the converted file, empty on failure.
QString convertWithLibreOffice(const QString &path, const QString &format, const QString &outDir);

// The pixels ImageMagick decodes from a picture file (any format it reads), as raw RGB
// bytes turned into an image, of the whole picture or of `crop` only; null on failure,
// with a test failure added. Nothing of Qt's own decoders is involved.
QImage readWithImageMagick(const QString &path, const QRect &crop = {});
// The width and height ImageMagick's identify reports (empty on failure).
QSize identifyWithImageMagick(const QString &path);

// The smallest rectangle holding every pixel that is not (near) white.
QRect inkBounds(const QImage &image);
// The share of the pixels on the rectangle's edges that are dark (a frame drawn there
// gives 1).
double darkShareOfEdges(const QImage &image, const QRect &rect);
// True when some pixel within `radius` of `centre` is close to `color`.
bool hasColorNear(const QImage &image, QPoint centre, int radius, QRgb color, int tolerance = 60);

// A clearly red pixel, also when anti-aliasing lightened it.
bool isReddish(QRgb color);
bool hasReddishNear(const QImage &image, QPoint centre, int radius);

} // namespace talvex::testing
