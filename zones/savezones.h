#pragma once

// "Save zones…" of the graph window: asks where the source is and which way the wind
// blows (starting from what was given last time, RememberedSettings::zonePlacement),
// then for the file; writes it on a thread while
// the window stays served, and logs "Saved zones as <file>". A file that cannot be
// written is reported in the error box and any file of that name is left as it was.

#include "calc/mathunit.h"

#include <QString>

#include <functional>

class QWidget;

namespace talvex::zones {

// The whole command. Returns true when a file was written.
bool SaveZones(QWidget *parent, const CalculationData &data, const std::function<void(const QString &)> &logLine);

} // namespace talvex::zones
