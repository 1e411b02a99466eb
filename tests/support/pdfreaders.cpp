/*
 * Each reader runs one Poppler tool through runTool and parses its output, or the file it wrote
 * into a temporary directory, into plain values. A failing tool adds a test failure and the reader
 * returns an empty value. The directory goes away when the function returns, so pictures are
 * loaded from it before then.
 */
#include "tests/support/pdfreaders.h"

#include "tests/support/picturereaders.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace talvex::testing {
namespace {

// Each tool may run for two minutes before runTool kills it.
constexpr int ToolTimeoutMs = 120000;

bool run(const QString &tool, const QStringList &arguments, QString *output)
{
    if (runTool(tool, arguments, ToolTimeoutMs, output))
        return true;
    // output holds the tool's merged messages, or runTool's own note when the tool could not start
    // or timed out.
    ADD_FAILURE() << tool.toStdString() << " (package poppler-utils) failed: " << output->toStdString();
    return false;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QString pdfText(const QString &pdf, bool layout)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("text.txt"));
    QStringList arguments{QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    // -layout keeps the page's columns in place; without it the text follows reading order.
    if (layout)
        arguments << QStringLiteral("-layout");
    arguments << pdf << out;
    QString output;
    if (!run(QStringLiteral("pdftotext"), arguments, &output))
        return {};
    return QString::fromUtf8(readAll(out));
}

PdfInfo pdfInfo(const QString &pdf)
{
    PdfInfo info;
    QString output;
    if (!run(QStringLiteral("pdfinfo"), {pdf}, &output))
        return info;
    // Takes the value after "Name:" at the start of a line of pdfinfo's output; a missing field
    // gives an empty string, which toInt reads as 0.
    const auto field = [&output](const char *name) {
        const QRegularExpression line(QStringLiteral("^%1:\\s*(.*)$").arg(QLatin1String(name)),
                                      QRegularExpression::MultilineOption);
        return line.match(output).captured(1).trimmed();
    };
    info.pages = field("Pages").toInt();
    // pdfinfo prints the size like "612 x 792 pts (letter)"; the two numbers become width and
    // height in points, or 0 x 0 when nothing matches.
    const QRegularExpression size(QStringLiteral("([0-9.]+) x ([0-9.]+) pts"));
    const QRegularExpressionMatch match = size.match(field("Page size"));
    info.pageSize = QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble());
    info.producer = field("Producer");
    info.creator = field("Creator");
    info.title = field("Title");
    return info;
}

std::vector<PdfFont> pdfFonts(const QString &pdf)
{
    std::vector<PdfFont> fonts;
    QString output;
    if (!run(QStringLiteral("pdffonts"), {pdf}, &output))
        return fonts;
    // name, type (one or two words), encoding, emb, sub, uni, object, generation
    const QRegularExpression row(
        QStringLiteral("^(\\S+)\\s+(.+?)\\s+(\\S+)\\s+(yes|no)\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+$"));
    const QStringList lines = output.split(u'\n');
    for (const QString &line : lines) {
        // Header and rule lines fail the pattern and are skipped; the lazy type group lets a
        // two-word type such as "Type 1C" sit between the name and the one-word encoding.
        const QRegularExpressionMatch match = row.match(line.trimmed());
        if (match.hasMatch())
            fonts.push_back({match.captured(1), match.captured(2), match.captured(4) == u"yes"});
    }
    return fonts;
}

std::vector<PdfImage> pdfImageList(const QString &pdf)
{
    std::vector<PdfImage> images;
    QString output;
    if (!run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}, &output))
        return images;
    // page num type width height color comp bpc enc interp object ID ...
    const QStringList lines = output.split(u'\n');
    for (const QString &line : lines) {
        // simplified collapses the padding to single spaces, so the fields follow the header: 0
        // page, 3 width, 4 height, 5 color, 8 enc.
        const QStringList fields = line.simplified().split(u' ');
        bool numeric = false;
        if (fields.size() < 9)
            continue;
        // The header and its dashed rule do not start with a number and are skipped, as are short
        // lines such as the empty last one.
        const int page = fields[0].toInt(&numeric);
        if (!numeric)
            continue;
        images.push_back({page, fields[3].toInt(), fields[4].toInt(), fields[5], fields[8]});
    }
    return images;
}

std::vector<QImage> pdfImages(const QString &pdf)
{
    std::vector<QImage> images;
    QTemporaryDir dir;
    QString output;
    if (!run(QStringLiteral("pdfimages"), {QStringLiteral("-png"), pdf, dir.filePath(QStringLiteral("image"))},
             &output))
        return images;
    // pdfimages numbers its files after the prefix; sorting by name keeps the list's order.
    const QStringList names = QDir(dir.path()).entryList({QStringLiteral("image-*.png")}, QDir::Files, QDir::Name);
    for (const QString &name : names)
        images.emplace_back(dir.filePath(name));
    return images;
}

QImage pdfPage(const QString &pdf, int page, int dpi)
{
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("page"));
    QString output;
    // -f and -l set to the same page render it alone, and -singlefile drops the page number from
    // the name, so the picture is base plus .png.
    if (!run(QStringLiteral("pdftoppm"),
             {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
              QString::number(page), QStringLiteral("-l"), QString::number(page), QStringLiteral("-singlefile"), pdf,
              base},
             &output))
        return {};
    return QImage(base + QStringLiteral(".png"));
}

std::vector<PdfWord> pdfWords(const QString &pdf)
{
    std::vector<PdfWord> words;
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("words.html"));
    QString output;
    if (!run(QStringLiteral("pdftotext"),
             {QStringLiteral("-bbox"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, out}, &output))
        return words;
    // The -bbox output is XHTML with a page element per page and a word element carrying xMin,
    // yMin, xMax and yMax in points; counting page elements numbers the pages from 1.
    QXmlStreamReader xml(readAll(out));
    int page = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"page") {
            ++page;
        } else if (xml.name() == u"word") {
            const QXmlStreamAttributes a = xml.attributes();
            const QPointF topLeft(a.value(QStringLiteral("xMin")).toDouble(),
                                  a.value(QStringLiteral("yMin")).toDouble());
            const QPointF bottomRight(a.value(QStringLiteral("xMax")).toDouble(),
                                      a.value(QStringLiteral("yMax")).toDouble());
            // readElementText consumes the word's text up to its end element before the loop reads
            // on.
            words.push_back({xml.readElementText(), page, QRectF(topLeft, bottomRight)});
        }
    }
    return words;
}

} // namespace talvex::testing
