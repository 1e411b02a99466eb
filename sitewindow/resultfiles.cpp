#include "sitewindow/resultfiles.h"

#include "site/sitefiles.h"
#include "zones/zoneformats.h"

#include <QDir>
#include <QFileInfo>

namespace talvex::sitewindow {

ResultFileRequest RequestOf(ResultFile kind, const site::CalculatedSite &result)
{
    switch (kind) {
    case ResultFile::Field:
        return {QStringLiteral("Save the field"),
                QStringLiteral("field"),
                {QStringLiteral("GeoTIFF (*.tif *.tiff)"), QStringLiteral("XYZ text (*.xyz)")},
                {QStringLiteral("tif"), QStringLiteral("xyz")}};
    case ResultFile::Isolines: {
        ResultFileRequest request{QStringLiteral("Save the isolines"), QStringLiteral("isolines"), {}, {}};
        for (const zones::ZoneFormatInfo &info : zones::ZoneFormats) {
            request.filters << QString::fromStdString(
                zones::zoneFileFilter(info.format, !result.placement.systemWkt.empty()));
            request.suffixes << QString::fromLatin1(info.extensions.front() + 1);
        }
        return request;
    }
    case ResultFile::Picture:
        return {QStringLiteral("Save the picture"),
                QStringLiteral("site"),
                {QStringLiteral("PNG picture (*.png)")},
                {QStringLiteral("png")}};
    case ResultFile::Report:
        return {QStringLiteral("Save the site report"),
                QStringLiteral("site-report"),
                {QStringLiteral("PDF document (*.pdf)")},
                {QStringLiteral("pdf")}};
    }
    return {};
}

QString NameOf(ResultFile kind)
{
    switch (kind) {
    case ResultFile::Field:
        return QStringLiteral("field");
    case ResultFile::Isolines:
        return QStringLiteral("isolines");
    case ResultFile::Picture:
        return QStringLiteral("picture");
    case ResultFile::Report:
        return QStringLiteral("site report");
    }
    return {};
}

QString CompletedPath(ResultFile kind, const QString &path)
{
    if (kind == ResultFile::Field && !site::RasterFormatOfPath(path.toStdString()))
        return path + QStringLiteral(".tif");
    if (kind == ResultFile::Isolines && !zones::ZoneFormatOfPath(path.toStdString()))
        return path + QStringLiteral(".geojson");
    return path;
}

QStringList FilesOf(ResultFile kind, const site::CalculatedSite &result, const QString &path)
{
    // One report holds every layer.
    if (kind == ResultFile::Report)
        return {path};
    QStringList files;
    for (const site::Layer &layer : result.prepared.layers)
        files << QString::fromStdString(site::LayerFileName(path.toStdString(), layer.name));
    return files;
}

void WriteResultFile(ResultFile kind, const site::CalculatedSite &result, const QString &path)
{
    const std::string target = CompletedPath(kind, path).toStdString();
    const site::PreparedSite &p = result.prepared;
    std::optional<std::string> problem;
    switch (kind) {
    case ResultFile::Field:
        site::WriteFieldFiles(target, *site::RasterFormatOfPath(target), p.layers, result.fields, p.wind, p.grid,
                              result.placement);
        break;
    case ResultFile::Isolines:
        site::WriteIsolineFiles(target, *zones::ZoneFormatOfPath(target), p.layers, result.fields, p.grid,
                                result.levels, result.placement);
        break;
    case ResultFile::Picture:
        problem = site::WriteSitePictures(target, result.run());
        break;
    case ResultFile::Report:
        problem = site::WriteSiteReport(target, result.run());
        break;
    }
    if (problem)
        throw site::SiteError(*problem);
}

QString SavedMessage(ResultFile kind, const site::CalculatedSite &result, const QString &path)
{
    if (kind == ResultFile::Report)
        return QStringLiteral("Saved the site report as ") + QDir::toNativeSeparators(path);
    QStringList names;
    for (const QString &file : FilesOf(kind, result, path))
        names << QFileInfo(QDir::toNativeSeparators(file)).fileName();
    return QStringLiteral("Saved the %1 as %2").arg(NameOf(kind), names.join(QStringLiteral(", ")));
}

} // namespace talvex::sitewindow
