#pragma once

// "Save zones…" of the graph window: asks where the source is and which way the wind
// blows (starting from what was given last time, which the per-user registry store
// keeps beside the project opened last), then for the file; writes it on a thread while
// the window stays served, and logs "Saved zones as <file>". A file that cannot be
// written is reported in the error box and any file of that name is left as it was.

#include "calc/mathunit.h"

#include <QString>

#include <functional>

class QWidget;

namespace talvex::zones {

// The texts of the dialog as the registry store keeps them.
struct RememberedPlacement
{
    QString position; // as typed, "50.0875, 14.4213"; empty when never given
    QString windFrom; // "225"
    bool noPosition = false;
};

RememberedPlacement LoadRememberedPlacement();
void RememberPlacement(const RememberedPlacement &placement);

// Where the values live: the key of the project opened last, and these names.
inline constexpr char RememberedPositionName[] = "zones.position";
inline constexpr char RememberedWindName[] = "zones.wind_from";
inline constexpr char RememberedNoPositionName[] = "zones.no_position";

// The whole command. Returns true when a file was written.
bool SaveZones(QWidget *parent, const CalculationData &data, const std::function<void(const QString &)> &logLine);

} // namespace talvex::zones
