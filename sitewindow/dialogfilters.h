#pragma once

// The site window's file dialogs take their filters and default suffixes from the tables
// of formats, never from typed extension lists.

#include "platform/formats/fileformats.h"
#include "site/siteformats.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace talvex::sitewindow {

// A filter and a default suffix for each row of a format table, in the table's order.
template <typename Table, typename Filter>
std::pair<QStringList, QStringList> FiltersOf(const Table &table, Filter filter)
{
    QStringList filters;
    QStringList suffixes;
    for (const auto &row : table) {
        filters << QString::fromStdString(filter(row));
        suffixes << QString::fromLatin1(formats::DefaultSuffix(row));
    }
    return {filters, suffixes};
}

// The formats the sources can be exported to, in the table's order.
std::vector<site::SourcesFormatInfo> ExportedSourcesFormats();

} // namespace talvex::sitewindow
