#include "graph/graphoutput.h"

#include "graph/chartpictures.h"
#include "graph/chartprinting.h"
#include "graph/mapsaving.h"
#include "platform/dialogs/dialogs.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

namespace talvex {
namespace {

const QString kBitmapFilter = QStringLiteral("Windows Bitmap files (*.bmp)");

// The window's one save dialog: same title for both pictures, the current folder at first.
dialogs::SaveFileRequest saveRequest(const QStringList &filters, const QString &proposedName, int filterIndex)
{
    dialogs::SaveFileRequest request;
    request.title = QStringLiteral("Save chart");
    request.directory = QStringLiteral(".");
    request.filters = filters;
    request.selectedFilter = filterIndex;
    request.defaultSuffix = QStringLiteral("bmp");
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
    // The specified three first, at their indices: they write by the filter whatever the
    // name. Then the formats other programs open, whose files are named as they are.
    const QStringList filters{kBitmapFilter,
                              QStringLiteral("Windows Metafile (*.wmf)"),
                              QStringLiteral("Enhanced Metafile (*.emf)"),
                              QStringLiteral("PNG pictures (*.png)"),
                              QStringLiteral("SVG drawings (*.svg)"),
                              QStringLiteral("PDF documents (*.pdf)")};
    const QStringList suffixes{{}, {}, {}, QStringLiteral("png"), QStringLiteral("svg"), QStringLiteral("pdf")};
    const bool addedFilterRemembered = !suffixes.value(m_filterIndex - 1).isEmpty();
    dialogs::SaveFileRequest request =
        saveRequest(filters,
                    addedFilterRemembered ? QStringLiteral("chart.") + suffixes.value(m_filterIndex - 1)
                                          : QStringLiteral("chart.bmp"),
                    m_filterIndex);
    request.filterSuffixes = suffixes;
    const std::optional<dialogs::SaveFileChoice> choice = dialogs::saveFile(m_parent, request);
    if (!choice)
        return;
    m_filterIndex = choice->selectedFilter;
    const int index =
        choice->selectedFilter >= 1 && choice->selectedFilter <= filters.size() ? choice->selectedFilter : 1;
    QString path = choice->path;
    auto format = static_cast<ChartPictureFormat>(index);
    if (!suffixes.value(index - 1).isEmpty()) {
        // A filter we added: a name with one of our extensions decides the format; any
        // other name gets the filter's extension.
        if (const std::optional<ChartPictureFormat> named = ChartFormatOfFileName(path))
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
    const QStringList filters{kBitmapFilter, QStringLiteral("PNG pictures (*.png)")};
    const std::optional<dialogs::SaveFileChoice> choice =
        dialogs::saveFile(m_parent, saveRequest(filters, QStringLiteral("MAC_plot.bmp"), m_filterIndex));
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
