#include "app/pictures.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <array>
#include <future>
#include <system_error>

namespace talvex {
namespace {

const QColor Outline(0x40, 0x40, 0x40);

void drawOpenProject(QPainter &p)
{
    // An open folder.
    p.setPen(QPen(QColor(0x8a, 0x6a, 0x10), 1));
    p.setBrush(QColor(0xe8, 0xc0, 0x40));
    p.drawPolygon(QPolygonF({{1.5, 3.5}, {6, 3.5}, {7.5, 5}, {13.5, 5}, {13.5, 13.5}, {1.5, 13.5}}));
    p.setBrush(QColor(0xf8, 0xdc, 0x70));
    p.drawPolygon(QPolygonF({{3.5, 7.5}, {15.5, 7.5}, {13.5, 13.5}, {1.5, 13.5}}));
}

void drawCalculate(QPainter &p)
{
    // A calculator.
    p.setPen(QPen(Outline, 1));
    p.setBrush(QColor(0xb0, 0xb8, 0xc0));
    p.drawRoundedRect(QRectF(2.5, 0.5, 11, 15), 1.5, 1.5);
    p.setBrush(QColor(0xc8, 0xf0, 0xc8));
    p.drawRect(QRectF(4.5, 2.5, 7, 3));
    p.setPen(Qt::NoPen);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            p.setBrush(row == 2 && col == 2 ? QColor(0xd0, 0x40, 0x30) : QColor(0x30, 0x30, 0x30));
            p.drawRect(QRectF(4.5 + 2.5 * col, 7.5 + 2.5 * row, 1.8, 1.8));
        }
    }
}

void drawGraph(QPainter &p)
{
    // Axes with a concentration curve rising and falling.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(2, 1, 13, 13));
    p.setPen(QPen(Outline, 1));
    p.drawLine(QPointF(2.5, 1), QPointF(2.5, 14.5));
    p.drawLine(QPointF(1, 14.5), QPointF(15, 14.5));
    QPainterPath curve;
    curve.moveTo(3, 14);
    curve.cubicTo(5, 14, 6, 3, 8, 3);
    curve.cubicTo(10, 3, 11, 11, 15, 12);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xd0, 0x20, 0x20), 1.4));
    p.drawPath(curve);
}

void drawClose(QPainter &p)
{
    // A door with an arrow leaving through it.
    p.setPen(QPen(QColor(0x60, 0x40, 0x20), 1));
    p.setBrush(QColor(0xb0, 0x80, 0x50));
    p.drawRect(QRectF(1.5, 1.5, 8, 13));
    p.setBrush(QColor(0x60, 0x40, 0x20));
    p.drawEllipse(QPointF(7.5, 8.5), 0.7, 0.7);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xc0, 0x20, 0x20));
    p.drawPolygon(QPolygonF({{8, 7}, {12, 7}, {12, 4.5}, {15.5, 8.5}, {12, 12.5}, {12, 10}, {8, 10}}));
}

void drawExport(QPainter &p)
{
    // A green worksheet.
    p.setPen(QPen(QColor(0x20, 0x60, 0x30), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x30, 0x90, 0x50));
    p.drawRect(QRectF(2, 2, 12, 3));
    p.setPen(QPen(QColor(0x30, 0x90, 0x50), 1));
    for (double y : {8.5, 11.5})
        p.drawLine(QPointF(2, y), QPointF(14, y));
    p.drawLine(QPointF(6.5, 5), QPointF(6.5, 14));
}

void drawTab(QPainter &p)
{
    // A sheet of paper with lines of figures.
    p.setPen(QPen(Outline, 1));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({{2.5, 1.5}, {10, 1.5}, {13.5, 5}, {13.5, 14.5}, {2.5, 14.5}}));
    p.setPen(QPen(QColor(0x40, 0x60, 0xc0), 1));
    for (double y : {6.5, 9.5, 12.5})
        p.drawLine(QPointF(4.5, y), QPointF(11.5, y));
}

// The picture at `size` × `size` pixels, as the toolkit's raster pixmaps hold it. Draws
// on an image, which any thread may do, and not on a pixmap, which only the main thread
// may touch.
QImage draw(Picture picture, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 16.0, size / 16.0);
    switch (picture) {
    case Picture::OpenProject:
        drawOpenProject(painter);
        break;
    case Picture::Calculate:
        drawCalculate(painter);
        break;
    case Picture::Graph:
        drawGraph(painter);
        break;
    case Picture::Close:
        drawClose(painter);
        break;
    case Picture::Export:
        drawExport(painter);
        break;
    case Picture::Tab:
        drawTab(painter);
        break;
    }
    return image;
}

constexpr std::array<Picture, 6> AllPictures = {Picture::OpenProject, Picture::Calculate, Picture::Graph,
                                                Picture::Close,       Picture::Export,    Picture::Tab};
constexpr std::array<int, 2> PictureSizes = {16, 32};
using DrawnPictures = std::array<std::array<QImage, PictureSizes.size()>, AllPictures.size()>;

DrawnPictures drawAll()
{
    DrawnPictures drawn;
    for (std::size_t picture = 0; picture < AllPictures.size(); ++picture) {
        for (std::size_t size = 0; size < PictureSizes.size(); ++size)
            drawn[picture][size] = draw(AllPictures[picture], PictureSizes[size]);
    }
    return drawn;
}

// The pictures being drawn in the background; not valid when that was never started or
// no thread could be had. Used by the main thread only.
std::shared_future<DrawnPictures> &backgroundDrawing()
{
    static std::shared_future<DrawnPictures> drawing;
    return drawing;
}

} // namespace

void StartDrawingPictures()
{
    if (backgroundDrawing().valid())
        return;
    try {
        backgroundDrawing() = std::async(std::launch::async, drawAll).share();
    } catch (const std::system_error &) {
        // No thread to be had: PictureIcon draws each picture when it is asked for.
    }
}

QIcon PictureIcon(Picture picture)
{
    const auto index =
        static_cast<std::size_t>(std::find(AllPictures.begin(), AllPictures.end(), picture) - AllPictures.begin());
    QIcon icon;
    for (std::size_t size = 0; size < PictureSizes.size(); ++size) {
        const QImage image =
            backgroundDrawing().valid() ? backgroundDrawing().get()[index][size] : draw(picture, PictureSizes[size]);
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace talvex
