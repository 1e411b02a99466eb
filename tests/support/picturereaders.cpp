/*
 * Outside tools read back what the program writes. runTool runs one program with a start wait, a
 * timeout and merged output, and the converters build on it: WMF to SVG or PNG, office files
 * through LibreOffice, and any picture ImageMagick reads as raw RGB. Each converter adds a test
 * failure and returns an empty value when its tool fails. The pixel helpers inspect QImages: the
 * dark share of a rectangle's border, the box of non-white ink, and whether a colour or a red lies
 * near a point.
 */
#include "tests/support/picturereaders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>

namespace talvex::testing {

bool runTool(const QString &program, const QStringList &arguments, int timeoutMs, QString *output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // A program that is not installed fails to start here and gets the "cannot start" message.
    if (!process.waitForStarted(30000)) {
        if (output)
            *output = QStringLiteral("cannot start ") + program;
        return false;
    }
    if (!process.waitForFinished(timeoutMs)) {
        // A tool past its time is killed and waited on for up to five seconds more.
        process.kill();
        process.waitForFinished(5000);
        if (output)
            *output = program + QStringLiteral(" timed out");
        return false;
    }
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    // A crash or a nonzero exit code is a failure even when the tool printed output.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QString wmfToSvg(const QString &wmfPath)
{
    // The SVG lands beside the input with .svg appended: a.wmf becomes a.wmf.svg.
    const QString svgPath = wmfPath + QStringLiteral(".svg");
    QString output;
    if (!runTool(QStringLiteral("wmf2svg"), {QStringLiteral("-o"), svgPath, wmfPath}, 60000, &output)) {
        ADD_FAILURE() << "wmf2svg (package libwmf-bin) failed: " << output.toStdString();
        return {};
    }
    QFile file(svgPath);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "wmf2svg wrote no file";
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

QImage wmfToImage(const QString &wmfPath)
{
    const QString pngPath = wmfPath + QStringLiteral(".png");
    QString output;
    if (!runTool(QStringLiteral("wmf2gd"),
                 {QStringLiteral("-t"), QStringLiteral("png"), QStringLiteral("-o"), pngPath, wmfPath}, 60000,
                 &output)) {
        ADD_FAILURE() << "wmf2gd (package libwmf-bin) failed: " << output.toStdString();
        return {};
    }
    QImage image(pngPath);
    if (image.isNull())
        ADD_FAILURE() << "wmf2gd wrote no readable picture";
    // RGB32 gives callers one pixel format; a null picture stays null.
    return image.convertToFormat(QImage::Format_RGB32);
}

QString convertWithLibreOffice(const QString &path, const QString &format, const QString &outDir)
{
    // A profile of its own inside outDir, passed as a file URL, keeps this conversion apart from
    // any other LibreOffice profile.
    const QString profile = QUrl::fromLocalFile(QDir(outDir).absoluteFilePath(QStringLiteral("lo-profile"))).toString();
    QString output;
    // LibreOffice can take long on its first start in a fresh profile; be generous.
    const bool ok = runTool(QStringLiteral("soffice"),
                            {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                             QStringLiteral("--norestore"), QStringLiteral("--convert-to"), format,
                             QStringLiteral("--outdir"), outDir, path},
                            300000, &output);
    // LibreOffice names its output after the input's base name with the format as extension:
    // report.odt with "pdf" becomes report.pdf in outDir.
    const QString result =
        QDir(outDir).absoluteFilePath(QFileInfo(path).completeBaseName() + QLatin1Char('.') + format);
    if (!ok || !QFileInfo::exists(result)) {
        ADD_FAILURE() << "LibreOffice (soffice) could not convert " << path.toStdString() << ": "
                      << output.toStdString();
        return {};
    }
    return result;
}

QSize identifyWithImageMagick(const QString &path)
{
    QString output;
    if (!runTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w %h"), path}, 120000,
                 &output)) {
        ADD_FAILURE() << "identify (package imagemagick) failed on " << path.toStdString() << ": "
                      << output.toStdString();
        return {};
    }
    const QStringList sides = output.trimmed().split(QLatin1Char(' '));
    return sides.size() == 2 ? QSize(sides[0].toInt(), sides[1].toInt()) : QSize();
}

QImage readWithImageMagick(const QString &path, const QRect &crop)
{
    // Raw RGB carries no size, so without a crop the picture's size is first asked of identify;
    // with one, the output is exactly the crop's size.
    const QSize size = crop.isValid() ? crop.size() : identifyWithImageMagick(path);
    if (size.isEmpty())
        return {};
    const QString raw = path + QStringLiteral(".rgb");
    QStringList arguments{path};
    // +repage drops the offset the crop leaves, so the output starts at the crop's corner.
    if (crop.isValid())
        arguments << QStringLiteral("-crop")
                  << QStringLiteral("%1x%2+%3+%4").arg(crop.width()).arg(crop.height()).arg(crop.x()).arg(crop.y())
                  << QStringLiteral("+repage");
    // -depth 8 with the rgb: prefix writes bare 8-bit R, G, B triples with no header.
    arguments << QStringLiteral("-depth") << QStringLiteral("8") << QStringLiteral("rgb:") + raw;
    QString output;
    if (!runTool(QStringLiteral("convert"), arguments, 300000, &output)) {
        ADD_FAILURE() << "convert (package imagemagick) failed on " << path.toStdString() << ": "
                      << output.toStdString();
        return {};
    }
    QFile file(raw);
    // The size check guards the row reads: a 640 x 480 picture must give 640 * 480 * 3 = 921600
    // bytes.
    if (!file.open(QIODevice::ReadOnly) || file.size() != qint64(size.width()) * size.height() * 3) {
        ADD_FAILURE() << "convert wrote " << file.size() << " bytes for " << size.width() << 'x' << size.height();
        return {};
    }
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        const QByteArray row = file.read(qint64(size.width()) * 3);
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            out[x] = qRgb(static_cast<unsigned char>(row[3 * x]), static_cast<unsigned char>(row[3 * x + 1]),
                          static_cast<unsigned char>(row[3 * x + 2]));
    }
    // The raw file sits beside the input rather than in a temporary directory, so it is removed
    // once read.
    file.remove();
    return image;
}

double darkShareOfEdges(const QImage &image, const QRect &rect)
{
    int dark = 0, all = 0;
    const auto visit = [&](int x, int y) {
        // Gray below 100 of 255 counts as dark.
        dark += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
        ++all;
    };
    // The top and bottom rows take the corners, so the side columns skip them: a 3 x 3 rectangle
    // visits 3 + 3 + 1 + 1 = 8 pixels.
    for (int x = rect.left(); x <= rect.right(); ++x) {
        visit(x, rect.top());
        visit(x, rect.bottom());
    }
    for (int y = rect.top() + 1; y < rect.bottom(); ++y) {
        visit(rect.left(), y);
        visit(rect.right(), y);
    }
    // An empty rectangle visits nothing and gives 0.
    return all ? double(dark) / all : 0.0;
}

QRect inkBounds(const QImage &source)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = line[x];
            // A pixel is ink when any channel is below 235, so tints of 235 and above count as
            // background.
            if (qRed(c) < 235 || qGreen(c) < 235 || qBlue(c) < 235) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // right stays -1 when no pixel is ink, which gives a null rectangle.
    if (right < 0)
        return {};
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

bool hasColorNear(const QImage &image, QPoint centre, int radius, QRgb color, int tolerance)
{
    for (int y = centre.y() - radius; y <= centre.y() + radius; ++y) {
        for (int x = centre.x() - radius; x <= centre.x() + radius; ++x) {
            // The square is clipped to the image, so near an edge only the pixels inside are
            // checked.
            if (!image.valid(x, y))
                continue;
            const QRgb c = image.pixel(x, y);
            // Each channel must lie within tolerance: with tolerance 10, (250, 5, 5) matches (255,
            // 0, 0).
            if (std::abs(qRed(c) - qRed(color)) <= tolerance && std::abs(qGreen(c) - qGreen(color)) <= tolerance
                && std::abs(qBlue(c) - qBlue(color)) <= tolerance)
                return true;
        }
    }
    return false;
}

bool isReddish(QRgb color)
{
    // Red must be at least 150 and exceed the larger of green and blue by 60: (200, 120, 90)
    // passes with 80, (200, 160, 90) fails with 40.
    return qRed(color) >= 150 && qRed(color) - std::max(qGreen(color), qBlue(color)) >= 60;
}

bool hasReddishNear(const QImage &image, QPoint centre, int radius)
{
    // The same clipped square as hasColorNear, with isReddish as the test.
    for (int y = centre.y() - radius; y <= centre.y() + radius; ++y)
        for (int x = centre.x() - radius; x <= centre.x() + radius; ++x)
            if (image.valid(x, y) && isReddish(image.pixel(x, y)))
                return true;
    return false;
}

} // namespace talvex::testing
