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
    if (!process.waitForStarted(30000)) {
        if (output)
            *output = QStringLiteral("cannot start ") + program;
        return false;
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        if (output)
            *output = program + QStringLiteral(" timed out");
        return false;
    }
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QString wmfToSvg(const QString &wmfPath)
{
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
    return image.convertToFormat(QImage::Format_RGB32);
}

QString convertWithLibreOffice(const QString &path, const QString &format, const QString &outDir)
{
    const QString profile = QUrl::fromLocalFile(QDir(outDir).absoluteFilePath(QStringLiteral("lo-profile"))).toString();
    QString output;
    // LibreOffice can take long on its first start in a fresh profile; be generous.
    const bool ok = runTool(QStringLiteral("soffice"),
                            {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                             QStringLiteral("--norestore"), QStringLiteral("--convert-to"), format,
                             QStringLiteral("--outdir"), outDir, path},
                            300000, &output);
    const QString result =
        QDir(outDir).absoluteFilePath(QFileInfo(path).completeBaseName() + QLatin1Char('.') + format);
    if (!ok || !QFileInfo::exists(result)) {
        ADD_FAILURE() << "LibreOffice (soffice) could not convert " << path.toStdString() << ": "
                      << output.toStdString();
        return {};
    }
    return result;
}

QRect inkBounds(const QImage &source)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = line[x];
            if (qRed(c) < 235 || qGreen(c) < 235 || qBlue(c) < 235) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0)
        return {};
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

bool hasColorNear(const QImage &image, QPoint centre, int radius, QRgb color, int tolerance)
{
    for (int y = centre.y() - radius; y <= centre.y() + radius; ++y) {
        for (int x = centre.x() - radius; x <= centre.x() + radius; ++x) {
            if (!image.valid(x, y))
                continue;
            const QRgb c = image.pixel(x, y);
            if (std::abs(qRed(c) - qRed(color)) <= tolerance && std::abs(qGreen(c) - qGreen(color)) <= tolerance
                && std::abs(qBlue(c) - qBlue(color)) <= tolerance)
                return true;
        }
    }
    return false;
}

bool isReddish(QRgb color)
{
    return qRed(color) >= 150 && qRed(color) - std::max(qGreen(color), qBlue(color)) >= 60;
}

bool hasReddishNear(const QImage &image, QPoint centre, int radius)
{
    for (int y = centre.y() - radius; y <= centre.y() + radius; ++y)
        for (int x = centre.x() - radius; x <= centre.x() + radius; ++x)
            if (image.valid(x, y) && isReddish(image.pixel(x, y)))
                return true;
    return false;
}

} // namespace talvex::testing
