/*
 * Turns Save plot's chosen filter into a map file format and writes the map picture to disk. The
 * writing runs through runWhileServing with a busy cursor and a delayed progress box. The progress
 * callback feeds the box, and its return value tells the writer whether to go on. A cancel arrives
 * as map::MapWriteCancelled and becomes the false result, while other exceptions pass to the
 * caller.
 */
#include "graph/mapsaving.h"

#include "map/mapfiles.h"
#include "map/mappicture.h"
#include "map/parallel.h"
#include "platform/longwork/longwork.h"
#include "platform/longwork/windowwork.h"

namespace talvex {

map::MapFileFormat MapFormatOfFilterIndex(int filterIndex)
{
    // The filter index counts from 1. An index of 0 or beyond the list falls back to entry 0; for
    // example, index 3 with two formats writes the first format.
    const bool listed = filterIndex >= 1 && filterIndex <= static_cast<int>(map::MapFileFormats.size());
    return map::MapFileFormats.at(listed ? static_cast<std::size_t>(filterIndex - 1) : 0).format;
}

bool SaveMapPicture(QWidget *parent, const map::MapPicture *picture, const QString &path, map::MapFileFormat format)
{
    // Without a picture the empty map picture is written at once, with no progress box or worker
    // threads.
    if (!picture) {
        map::WritePictureFile(map::EmptyMapPicture(), path, format);
        return true;
    }

    const int rowsTotal = picture->geometry().height();
    const BusyCursor busy;
    DelayedProgress progress(
        parent, QStringLiteral("Save plot"),
        QStringLiteral("Saving the map (%1 x %2 pixels)...").arg(picture->geometry().width()).arg(rowsTotal),
        QStringLiteral("Cancel"));

    try {
        runWhileServing([&] {
            map::WriteMapFile(
                *picture, path, format,
                [&](int done, int total) {
                    progress.setProgress(done, total);
                    // Returning false asks the writer to stop; the stop comes back as the
                    // exception caught below.
                    return !progress.cancelled();
                },
                map::WorkerThreads());
        });
    } catch (const map::MapWriteCancelled &) {
        return false;
    }
    return true;
}

} // namespace talvex
