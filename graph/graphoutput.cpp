#include "graph/graphoutput.h"

#include "graph/chartpictures.h"
#include "graph/chartprinting.h"
#include "graph/mapsaving.h"
#include "map/mapfiles.h"
#include "platform/dialogs/dialogs.h"
#include "platform/formats/pictureformats.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

namespace talvex {
namespace {

using formats::PictureFormat;

// The chart's first three filters (bitmap and metafiles), at their specified indices,
// write by the filter whatever the name; the rest let the name decide.
constexpr int FiltersThatDecide = 3;

QString filterOf(PictureFormat format)
{
    return QString::fromStdString(formats::pictureFileFilter(format));
}

// "chart.bmp"
QString nameWithExtension(const QString &base, PictureFormat format)
{
    return base + QString::fromLatin1(formats::pictureFormatInfo(format).extensions.front());
}

// The window's one save dialog: same title for both pictures, the current folder at first.
dialogs::SaveFileRequest saveRequest(const QStringList &filters, const QString &proposedName, int filterIndex)
{
    dialogs::SaveFileRequest request;
    request.title = QStringLiteral("Save chart");
    request.directory = QStringLiteral(".");
    request.filters = filters;
    request.selectedFilter = filterIndex;
    request.defaultSuffix =
        QString::fromLatin1(formats::DefaultSuffix(formats::pictureFormatInfo(PictureFormat::Bitmap)));
    request.proposedName = proposedName;
    return request;
}

QString fullName(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

} // namespace

GraphOutput::GraphOutput(QWidget *parent, std::function<void(const QString &)> logLine)
    : m_parent(parent)
    , m_logLine(std::move(logLine))
{
}

void GraphOutput::saveChart(QCustomPlot &chart)
{
    // Every picture format in the table's order: the specified three first, at their
    // indices, which write by the filter whatever the name. Then the formats other
    // programs open, whose files are named as they are.
    QStringList filters;
    QStringList suffixes;
    for (const formats::PictureFormatInfo &info : formats::PictureFormats) {
        filters << filterOf(info.format);
        suffixes << (filters.size() <= FiltersThatDecide ? QString()
                                                         : QString::fromLatin1(formats::DefaultSuffix(info)));
    }
    const bool addedFilterRemembered = !suffixes.value(m_filterIndex - 1).isEmpty();
    dialogs::SaveFileRequest request =
        saveRequest(filters,
                    addedFilterRemembered ? QStringLiteral("chart.") + suffixes.value(m_filterIndex - 1)
                                          : nameWithExtension(QStringLiteral("chart"), PictureFormat::Bitmap),
                    m_filterIndex);
    request.filterSuffixes = suffixes;
    const std::optional<dialogs::SaveFileChoice> choice = dialogs::saveFile(m_parent, request);
    if (!choice)
        return;
    m_filterIndex = choice->selectedFilter;
    const int index =
        choice->selectedFilter >= 1 && choice->selectedFilter <= filters.size() ? choice->selectedFilter : 1;
    QString path = choice->path;
    PictureFormat format = formats::PictureFormats.at(static_cast<std::size_t>(index - 1)).format;
    if (!suffixes.value(index - 1).isEmpty()) {
        // A filter we added: a name with one of our extensions decides the format; any
        // other name gets the filter's extension.
        if (const std::optional<PictureFormat> named = formats::PictureFormatOfPath(path.toStdString()))
            format = *named;
        else
            path += QLatin1Char('.') + suffixes.value(index - 1);
    }
    if (QFileInfo::exists(path)
        && dialogs::confirm(m_parent, QStringLiteral("File exists. Overwrite?")) != dialogs::Answer::Yes)
        return;

    SaveChartPicture(chart, path, format);
    m_logLine(QStringLiteral("Saved chart as ") + fullName(path));
}

void GraphOutput::saveMap(const map::MapPicture *picture)
{
    // The bitmap first, where it always was; then PNG, which opens anywhere at any size.
    QStringList filters;
    for (const map::MapFileFormatInfo &info : map::MapFileFormats)
        filters << filterOf(info.picture);
    const std::optional<dialogs::SaveFileChoice> choice = dialogs::saveFile(
        m_parent,
        saveRequest(filters, nameWithExtension(QStringLiteral("MAC_plot"), PictureFormat::Bitmap), m_filterIndex));
    if (!choice)
        return;
    m_filterIndex = choice->selectedFilter;
    if (QFileInfo::exists(choice->path)
        && dialogs::confirm(m_parent, QStringLiteral("The file already exists!\r\nOverwrite?"))
               == dialogs::Answer::No) {
        m_logLine(QStringLiteral("Error: Nothing saved. (0)"));
        return;
    }
    if (!SaveMapPicture(m_parent, picture, choice->path, MapFormatOfFilterIndex(choice->selectedFilter)))
        return; // cancelled: the old file, if any, is as it was
    if (QFileInfo::exists(choice->path))
        m_logLine(QStringLiteral("Success: ") + fullName(choice->path) + QStringLiteral(" saved."));
}

void GraphOutput::printChart(QCustomPlot &chart, const QString &printerName, bool landscape)
{
    if (dialogs::confirm(m_parent, QStringLiteral("Do you want to proceed printing? No preview available!"))
        != dialogs::Answer::Yes)
        return;
    PrintChart(chart, printerName, landscape);
}

} // namespace talvex
