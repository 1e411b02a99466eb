#include "graph/mapsaving.h"

#include "map/mapfiles.h"
#include "map/mappicture.h"
#include "map/parallel.h"
#include "platform/longwork/longwork.h"

#include <QProgressDialog>
#include <QTimer>

#include <atomic>

namespace talvex {

map::MapFileFormat MapFormatOfFilterIndex(int filterIndex)
{
    return filterIndex == 2 ? map::MapFileFormat::Png : map::MapFileFormat::Bmp;
}

bool SaveMapPicture(QWidget *parent, const map::MapPicture *picture, const QString &path, map::MapFileFormat format)
{
    if (!picture) {
        map::WritePictureFile(map::EmptyMapPicture(), path, format);
        return true;
    }

    const int rowsTotal = picture->geometry().height();
    QProgressDialog progress(
        QStringLiteral("Saving the map (%1 x %2 pixels)...").arg(picture->geometry().width()).arg(rowsTotal),
        QStringLiteral("Cancel"), 0, rowsTotal, parent);
    progress.setWindowTitle(QStringLiteral("Save plot"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setAutoReset(false);
    progress.setAutoClose(false);

    // The worker reports rows and reads the cancel flag; the GUI thread moves the bar.
    std::atomic<int> rowsDone{0};
    std::atomic<bool> cancelled{false};
    QObject::connect(&progress, &QProgressDialog::canceled, &progress, [&cancelled] { cancelled = true; });
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &progress, [&] {
        if (progress.wasCanceled())
            cancelled = true;
        else
            progress.setValue(rowsDone.load());
    });
    ticker.start(100);
    progress.setValue(0);

    try {
        runWhileServing([&] {
            map::WriteMapFile(
                *picture, path, format,
                [&](int done, int) {
                    rowsDone = done;
                    return !cancelled.load();
                },
                map::WorkerThreads());
        });
    } catch (const map::MapWriteCancelled &) {
        return false;
    }
    return true;
}

} // namespace talvex
