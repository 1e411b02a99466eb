/*
 * Describes each result kind for the window's single save routine. RequestOf gives the dialog's
 * title, proposed name, filters and matching suffixes, and CompletedPath adds a default extension
 * where the name has none. WriteResultFile writes under that completed path, and FilesOf and
 * SavedMessage name what was written for the status line. Problem texts returned by the picture
 * and report writers are rethrown as site::SiteError.
 */
#include "sitewindow/resultfiles.h"

#include "platform/formats/pictureformats.h"
#include "site/sitefiles.h"
#include "site/siteformats.h"
#include "sitewindow/dialogfilters.h"
#include "zones/zoneformats.h"

#include <QDir>
#include <QFileInfo>

#include <tuple>

namespace talvex::sitewindow {
namespace {

// The one filter of a picture the site window writes in one format only ("PNG picture
// (*.png)").
std::pair<QStringList, QStringList> SingularFilterOf(formats::PictureFormat format)
{
    // Filters and suffixes are parallel lists; here each holds a single entry, the format's filter
    // and its default suffix.
    const formats::PictureFormatInfo &info = formats::pictureFormatInfo(format);
    return {{QString::fromStdString(formats::pictureFileFilter(format, formats::FilterWording::Singular))},
            {QString::fromLatin1(formats::DefaultSuffix(info))}};
}

} // namespace

ResultFileRequest RequestOf(ResultFile kind, const site::CalculatedSite &result)
{
    ResultFileRequest request;
    switch (kind) {
    case ResultFile::Field:
        // The filters and suffixes are left empty here and filled just below from the raster
        // format table, one pair per format.
        request = {QStringLiteral("Save the field"), QStringLiteral("field"), {}, {}};
        std::tie(request.filters, request.suffixes) =
            FiltersOf(site::RasterFormats,
                      [](const site::RasterFormatInfo &info) { return site::rasterFileFilter(info.format); });
        break;
    case ResultFile::Isolines: {
        // An empty systemWkt means the result has no coordinate system, and this flag is passed to
        // every isoline filter.
        const bool positioned = !result.placement.systemWkt.empty();
        request = {QStringLiteral("Save the isolines"), QStringLiteral("isolines"), {}, {}};
        std::tie(request.filters, request.suffixes) =
            FiltersOf(zones::ZoneFormats, [positioned](const zones::ZoneFormatInfo &info) {
                return zones::zoneFileFilter(info.format, positioned);
            });
        break;
    }
    case ResultFile::Picture:
        request = {QStringLiteral("Save the picture"), QStringLiteral("site"), {}, {}};
        // The picture is offered only as PNG and the report only as PDF.
        std::tie(request.filters, request.suffixes) = SingularFilterOf(formats::PictureFormat::Png);
        break;
    case ResultFile::Report:
        request = {QStringLiteral("Save the site report"), QStringLiteral("site-report"), {}, {}};
        std::tie(request.filters, request.suffixes) = SingularFilterOf(formats::PictureFormat::Pdf);
        break;
    }
    return request;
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
    // Reached only for a value outside the four enumerators, such as one cast from an int.
    return {};
}

QString CompletedPath(ResultFile kind, const QString &path)
{
    // A name without a format's extension gets the first row's, as the dialog proposes.
    if (kind == ResultFile::Field && !site::RasterFormatOfPath(path.toStdString()))
        return path + QString::fromLatin1(site::RasterFormats.front().extensions.front());
    // A path that the format tables already recognise is returned as typed, so only a missing or
    // unknown extension is added.
    if (kind == ResultFile::Isolines && !zones::ZoneFormatOfPath(path.toStdString()))
        return path + QString::fromLatin1(zones::ZoneFormats.front().extensions.front());
    // Picture and report paths are never changed here; their dialogs have a single filter each.
    return path;
}

QStringList FilesOf(ResultFile kind, const site::CalculatedSite &result, const QString &path)
{
    // One report holds every layer.
    if (kind == ResultFile::Report)
        return {path};
    QStringList files;
    // The picture also gives one name per layer; only the report is a single file.
    for (const site::Layer &layer : result.prepared.layers)
        files << QString::fromStdString(site::LayerFileName(path.toStdString(), layer.name));
    return files;
}

void WriteResultFile(ResultFile kind, const site::CalculatedSite &result, const QString &path,
                     const site::SiteReportDetails &details, bool shades, const site::Backdrop *backdrop)
{
    // The path is completed first, so the format lookups below find a format, and the dereferences
    // rely on CompletedPath having added a known extension for the field and the isolines.
    const std::string target = CompletedPath(kind, path).toStdString();
    const site::PreparedSite &p = result.prepared;
    // Only the picture and report writers return a problem text here, and it is rethrown after the
    // switch.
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
        // shades and backdrop reach only the picture and the report, through result.run.
        problem = site::WriteSitePictures(target, result.run(shades, backdrop));
        break;
    case ResultFile::Report:
        problem = site::WriteSiteReport(target, result.run(shades, backdrop), details);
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
