#pragma once

// The files of a calculated site that the site window saves (the field, the isolines, the
// picture and the report), each described once: what the save dialog asks, which files a
// name gives and how they are written. One save routine in the window takes any of them.
// Plain C++ on the site library; the writing runs on a thread.

#include "site/siteoutputs.h"

#include <QString>
#include <QStringList>

namespace talvex::sitewindow {

enum class ResultFile { Field, Isolines, Picture, Report };

// What the save dialog shows for the kind: its title, the name proposed, the filters and
// the extension each filter adds.
struct ResultFileRequest
{
    QString title;
    QString proposedName;
    QStringList filters;
    QStringList suffixes;
};
ResultFileRequest RequestOf(ResultFile kind, const site::CalculatedSite &result);

// What the messages call the kind ("field", "site report").
QString NameOf(ResultFile kind);

// The name chosen, with the kind's default extension where it has none of its own.
QString CompletedPath(ResultFile kind, const QString &path);

// Every file saving under `path` writes: one per layer (named as site::LayerFileName
// does), or the one report of every layer.
QStringList FilesOf(ResultFile kind, const site::CalculatedSite &result, const QString &path);

// Writes the kind's files under `path` (completed); the report with `details`, the
// picture and the report's maps with shades below MAC where `shades` and over
// `backdrop` where one is given. Throws
// site::SiteError.
void WriteResultFile(ResultFile kind, const site::CalculatedSite &result, const QString &path,
                     const site::SiteReportDetails &details = {}, bool shades = false,
                     const site::Backdrop *backdrop = nullptr);

// The status line after saving: "Saved the field as field_SO2.tif, field_NO2.tif".
QString SavedMessage(ResultFile kind, const site::CalculatedSite &result, const QString &path);

} // namespace talvex::sitewindow
