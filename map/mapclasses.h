#pragma once

// The classes of the concentration map, without any picture: the per-cent-of-MAC class of
// every point of the ground around the source, evaluated where it is asked for, and the
// lateral half-width the map covers. Pictures, previews, files and the zones for GIS and
// CAD all ask these functions, so they agree point for point.
//
// Plain C++ without Qt (target talvex_mapclasses): whatever turns the map into something
// else than a picture can use it without the picture code.

#include "calc/mathunit.h"
#include "map/classblock.h"

#include <cstddef>
#include <cstdint>

namespace talvex::map {

// The classes: 99 below MAC (white), then each whole per cent of MAC from 100 to 300,
// 300 from 300 % on.
inline constexpr int WhiteClass = 99;
inline constexpr int DarkestClass = 300;

// The grey level (0 .. 255) every picture, file and zone of the map shows a class in:
// white (255) for WhiteClass and below, then 310 - class, from 210 for 100 % of MAC down
// to 10 for DarkestClass and above.
constexpr int ClassGrey(int colourClass)
{
    if (colourClass <= WhiteClass)
        return 255;
    return 310 - (colourClass < DarkestClass ? colourClass : DarkestClass);
}

// mac / 100 as the map holds it: in double precision.
double MacPer100(float mac);

// Class of a concentration: its per cent of MAC rounded to a float and truncated, 99
// below 100 % and 300 from 300 % on. macPer100 is MacPer100(mac).
int ColourClass(float concentration, double macPer100);

// The widest the map reaches to each side of the axis, in metres, as the profile reaches
// at most ProfileDistanceLimit metres downwind. A zone still above MAC there is cut.
inline constexpr int HalfWidthLimit = 1'000'000;

struct HalfWidthSearch
{
    int halfWidth = 20; // Ymax: a multiple of 10, at least 20
    bool cut = false;   // the zone still exceeded MAC at HalfWidthLimit
};

// The lateral half-width Ymax: start with y = 10; for each sample distance x = 10, 20, ...
// up to the last multiple of 10 in the profile, add 10 to y while the concentration at
// offset y is above MAC; then Ymax = y + 10. The offset only grows. The search stops at
// HalfWidthLimit, so a plume that never falls below MAC cannot keep it going.
HalfWidthSearch LateralHalfWidth(const ConcentrationProfile &profile, float mac, float windVelocity);

// The map sampled every metresPerPixel metres: column j stands for the distance
// j * metresPerPixel, offset index y (1, 2, ...) for the lateral offset y * metresPerPixel.
// At one metre per pixel every point is the point of the map's definition; at K metres per
// pixel the same function is sampled at every K-th metre in both directions.
class MapField
{
public:
    // The profile must outlive the field. metresPerPixel is at least 1.
    MapField(const ConcentrationProfile &profile, float windVelocity, float mac, int metresPerPixel);

    int metresPerPixel() const { return m_metresPerPixel; }
    // The map's columns are 1 .. lastColumn(): every sampled distance from the first
    // sample to the last profile entry.
    int lastColumn() const { return m_lastColumn; }

    // The class at column (1 .. lastColumn()) and offset index (1 and up), evaluated alone:
    // the off-axis concentration from the profile entry at that distance, classed. This is
    // the map's definition, which classBlock and ClassBlock (map/classblock.h) reproduce.
    int classAt(int column, int offset) const;

    // The classes of the block of columns [firstColumn, endColumn) and offset indices
    // [firstOffset, endOffset), as class - WhiteClass (0 .. 201), row by row: the class of
    // (column, offset) goes to out[(offset - firstOffset) * stride + column - firstColumn].
    // Equal to classAt() everywhere, but each column is walked outward from firstOffset, a
    // block of offsets at a time (ClassBlock), and, where classes cannot rise with the
    // offset, left white from its first white point on without evaluating the rest.
    void classBlock(int firstColumn, int endColumn, int firstOffset, int endOffset, std::uint8_t *out,
                    std::ptrdiff_t stride) const;

    // The classes of one column at offset indices [firstOffset, endOffset), as
    // class - WhiteClass, into out[0 .. endOffset - firstOffset): returns how many leading
    // entries it wrote; every offset from there on is white and its entry is left as it was.
    // The fast path of classBlock, for pictures that fill the white tail themselves.
    int classColumn(int column, int firstOffset, int endOffset, std::uint8_t *out) const;

    // Whether the rule that lets classBlock stop at the first white point holds in this
    // column (for tests and measurements).
    bool fallsOffMonotonically(int column) const;

private:
    float axialValue(int column) const { return m_profile[static_cast<std::size_t>(column) * m_metresPerPixel]; }

    const ConcentrationProfile &m_profile;
    float m_windVelocity;
    double m_macPer100;
    ClassBlock m_block;
    int m_metresPerPixel;
    int m_lastColumn;
    bool m_monotoneWind; // the wind and MAC allow the rule at all
};

} // namespace talvex::map
