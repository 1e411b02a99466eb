#pragma once

// Poppler's tools as independent readers of the PDF files the program writes: the text as
// pdftotext extracts it, the page facts of pdfinfo, the fonts of pdffonts, the images
// pdfimages finds and the pages pdftoppm renders. Each helper adds a test failure with the
// tool's message when the tool is missing or fails (package poppler-utils).

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <vector>

namespace talvex::testing {

// The text of the whole document, laid out as on the pages (-layout) when asked; pages
// are separated by form feeds.
QString pdfText(const QString &pdf, bool layout = true);

struct PdfInfo
{
    int pages = 0;
    QSizeF pageSize; // of the first page, in points
    QString producer;
    QString creator;
    QString title;
};
PdfInfo pdfInfo(const QString &pdf);

struct PdfFont
{
    QString name;
    QString type;
    bool embedded = false;
};
std::vector<PdfFont> pdfFonts(const QString &pdf);

struct PdfImage
{
    int page = 0;
    int width = 0;
    int height = 0;
    QString colour; // "rgb", "gray", ...
    QString encoding;
};
std::vector<PdfImage> pdfImageList(const QString &pdf);

// The images as pdfimages writes them (PNG), in the order of the list.
std::vector<QImage> pdfImages(const QString &pdf);

// A page (1-based) rendered at `dpi`.
QImage pdfPage(const QString &pdf, int page, int dpi);

// Every word with its page (1-based) and box in points, as pdftotext -bbox gives them.
struct PdfWord
{
    QString text;
    int page = 0;
    QRectF box;
};
std::vector<PdfWord> pdfWords(const QString &pdf);

} // namespace talvex::testing
