#pragma once

// The map's classes in one column for a block of consecutive offsets, equal to the class of
// each point evaluated alone (MapField::classAt), several points at a time.
//
// The map's formula is evaluated in long double, one point after the other. Here a block
// is evaluated in double precision, several lanes per instruction, and a lane's class is
// kept only where it provably equals the class the long double evaluation gives; the few
// others are evaluated the long double way. Plain C++ without Qt.

#include "calc/mathunit.h"

#include <cstdint>

namespace talvex::map {

class ClassBlock
{
public:
    // Offsets per block.
    static constexpr int Size = 64;

    // macPer100 is MacPer100(mac).
    ClassBlock(float windVelocity, double macPer100);

    // One column of the map: the distance in metres, the profile value there, the metres
    // per offset step, and the largest offset any of its blocks reaches.
    struct Column
    {
        float distance;
        float axial;
        int metresPerPixel;
        double perMetre = 0; // 1 / distance
        // The double lanes' error bounds hold in every block of the column: the axial value
        // is finite and not negative, every offset is a float's whole number, and every
        // factor and every non-zero product of a factor and the axial value lies inside
        // the float's normal range.
        bool doubleLanesHold = false;
    };
    Column column(float distance, float axial, int metresPerPixel, int largestOffset) const;

    // out[i] = ColourClass(LateralConcentrationAt(float((firstOffset + i) * metresPerPixel),
    // distance, axial, U), macPer100) - WhiteClass for i = 0 .. count - 1 (count at most
    // Size), where firstOffset + Size - 1 is at most the column's largest offset. out holds
    // Size entries; those from count on may be overwritten. Returns how many of the count
    // took the long double evaluation.
    int classes(const Column &column, int firstOffset, int count, std::uint8_t *out) const;

private:
    // The class of one point, evaluated the long double way.
    std::uint8_t exactClass(const Column &column, int offset) const;

    LateralFormula m_formula;
    double m_macPer100;
    double m_squareTerm; // the formula's terms, rounded to double
    double m_linearTerm;
    double m_percentPerUnit; // 1 / macPer100, rounded to double
    // The double evaluation's error bounds hold: the wind is positive and finite (so no sum
    // cancels) and so is MAC.
    bool m_boundsHold;
};

} // namespace talvex::map
