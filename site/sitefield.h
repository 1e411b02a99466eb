#pragma once

// A site of many stacks and its summed field: the definition, in one place.
//
// - A source is one stack placed on the ground at (x, y), metres east and north, with a
//   name, a substance with its MAC, and the stack inputs H, D, dT, M, W0, A, F (Xf is
//   carried). Its U is ignored: the wind set supplies it.
// - The wind set: directions the wind blows from (degrees clockwise from north) and
//   speeds (m/s, 32-bit floats as the chain uses them). Each layer may have speeds of its
//   own (Layer::speeds, say the `method` set of its sources); a layer without them takes
//   the wind set's.
// - One source's contribution at a receptor for speed u and direction phi: the chain of
//   the source with U = u (Cmn, Xmn); the downwind unit vector is (-sin phi, -cos phi);
//   the receptor's offset (dx, dy) from the source, in double, gives
//     along  = float(dx * ex + dy * ey)
//     across = float(|dx * ey - dy * ex|)
//   and the contribution is 0 where along <= 0, else
//     LateralConcentrationAt(across, along, ConcentrationAt(along))
//   evaluated by the single-stack code with U = u. On the axis at a whole number of metres
//   it is the profile element of that source at that speed, bit for bit.
// - A layer is a substance (its sources summed, in mg/m^3) or a summation group (the sum
//   of C_k / MAC_k over its substances' sources, in shares of MAC). Its field at a
//   receptor is the largest, over every (speed of the layer, direction), of the sum
//   over the layer's sources (accumulated in double, in the order of the sources), plus
//   the layer's background (a group's is the sum of its substances' backgrounds over
//   their MACs). The worst speed and direction are where that largest sum occurs (the
//   first in speed-major order among equal sums).
// - The grid: receptors at (xMin + i step, yMin + j step), i < columns, j < rows.
//
// ComputeSiteField evaluates the field in independent tiles on every core; the result
// equals the naive loop (NaiveSiteField, the definition above written out) within 1e-6
// relative or 1e-12 absolute at every receptor.

#include "calc/mathunit.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace talvex::site {

// A site that cannot be calculated: a conflict, an empty set, a bad group. The message is
// a sentence for the user without a full stop.
class SiteError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// What a site asks for does not fit in the memory there is; the message names what was
// too large.
class SiteOutOfMemory : public SiteError
{
public:
    using SiteError::SiteError;
};

struct Source
{
    std::string name;
    std::string substance;
    double x = 0;           // east, m
    double y = 0;           // north, m
    SourceParameters stack; // MAC and the stack inputs; U is set per wind speed
};

struct Group
{
    std::string name;
    std::vector<std::string> substances;
};

struct WindSet
{
    std::vector<double> directions; // degrees the wind blows from, clockwise from north
    std::vector<float> speeds;      // m/s
};

struct Grid
{
    double xMin = 0;
    double yMin = 0;
    double step = 1;
    int columns = 0;
    int rows = 0;
    double x(int i) const { return xMin + i * step; }
    double y(int j) const { return yMin + j * step; }
    double xMax() const { return x(columns - 1); }
    double yMax() const { return y(rows - 1); }
    std::size_t receptors() const { return static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows); }
};

// The farthest a source or a grid's corner may lie from the origin of its system, in
// metres: 100,000 km, more than twice around the earth. A position beyond it is a typing
// error (x = 1e20), and no grid of whole-metre steps could be laid out over it.
inline constexpr double PositionLimit = 1e8;
inline bool WithinPositionLimit(double x, double y)
{
    return std::fabs(x) <= PositionLimit && std::fabs(y) <= PositionLimit;
}
// Said of a position beyond it: "lies more than 100000 km from the origin".
inline constexpr char PositionLimitRule[] = "lies more than 100000 km from the origin of its system";

struct Site
{
    std::vector<Source> sources;
    std::vector<Group> groups;
    std::map<std::string, double> background; // substance -> mg/m^3
};

// Every direction from 0 up to 360 (excluded) every `step` degrees.
std::vector<double> DirectionsEvery(double step);

// The `stacks` speeds: each source's Um and, per substance, the weighted Um
// (sum Cm Um / sum Cm), rounded to float, sorted, duplicates removed. The number of
// speeds grows with the number of stacks. Throws SourceFault when a source's chain faults.
std::vector<float> DefaultSpeeds(const std::vector<Source> &sources);

// The coarsest step of a grid that still catches a source's largest value: half of Xm,
// where its value peaks at the dangerous wind speed. At every other speed the peak lies
// farther (Xmn = p Xm with p >= 1) and is broader, so the bound holds for every speed.
// Throws SourceFault when the source's chain faults.
double PeakStepOf(const Source &source);

// The unit vector the wind blows towards for a wind from `degrees`: (-sin, -cos). Exact at
// every multiple of 90 degrees, and turning the direction by 90 degrees turns the vector
// exactly, so a site turned by a quarter gives the same numbers.
struct Downwind
{
    double east = 0;
    double north = 0;
};
Downwind DownwindOf(double degrees);

// A source's chain at one wind speed.
struct SourceAtSpeed
{
    SourceParameters stack; // with U = the speed
    DispersionResults results;
};

// A floating-point fault in a source's chain, or in its first metre downwind, where the
// single-stack profile would stop with the same fault. what() names the source: "the
// source \"Kiln\" at 2.5 m/s: Floating point division by zero".
class SourceFault : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Throws SourceFault.
SourceAtSpeed ChainAt(const Source &source, float speed);

// The chain of a source at 1 m/s, for what does not depend on the wind speed (Cm, Um, f).
// Throws SourceFault.
DispersionResults CharacteristicsOf(const Source &source);

// One source's contribution at offset (dx, dy) from it, as defined above.
float Contribution(const SourceAtSpeed &source, double dx, double dy, const Downwind &wind);

// A substance or a group, with what its sum is made of.
struct Layer
{
    std::string name;
    bool group = false;
    double mac = 1;                   // a substance's MAC; 1 for a group (its values are shares)
    double background = 0;            // in the layer's unit
    std::vector<std::size_t> sources; // indices into Site::sources, ascending
    std::vector<double> divisors;     // per source: 1 for a substance, the source's MAC in a group
    std::vector<float> speeds;        // m/s; empty: the wind set's speeds
};

// The speeds a layer is calculated at: its own, or else the wind set's. LayerField's
// worstSpeed indexes this list.
const std::vector<float> &SpeedsOf(const Layer &layer, const WindSet &wind);

// The `method` speeds of a layer, the set the rules for a group of sources are given with:
// 0.5 m/s, 0.5 Umc, Umc, 1.5 Umc and U* when given, where Umc is the layer's weighted
// dangerous speed, sum w Um / sum w over its sources with w = Cm / divisor (Cm for a
// substance, Cm / MAC in a group). Each is rounded to float; one below 0.5 m/s is raised
// to 0.5 and one above U* lowered to U*; ascending, duplicates removed. The number of
// speeds does not grow with the number of stacks. Throws SourceFault when a source's chain
// faults, SiteError when U* is not above 0.
std::vector<float> MethodSpeeds(const Site &site, const Layer &layer, std::optional<float> uStar = {});

// The substances (in order of first appearance), then the groups. Throws SiteError when
// two sources of one substance have different MACs (naming both), when a group names a
// substance no source has, or a background names an unknown substance.
std::vector<Layer> LayersOf(const Site &site);

// The field of one layer on the grid, receptor (i, j) at index j * columns + i.
struct LayerField
{
    std::vector<double> value;       // mg/m^3 for a substance, share of MAC for a group
    std::vector<int> worstSpeed;     // index into SpeedsOf(layer, wind)
    std::vector<int> worstDirection; // index into WindSet::directions
};

// The bytes the fields of `layers` layers on `grid` hold, for refusing a grid that the
// memory cannot hold before computing it.
inline std::uint64_t FieldBytes(const Grid &grid, std::size_t layers)
{
    constexpr std::uint64_t PerReceptor = sizeof(double) + 2 * sizeof(int);
    return static_cast<std::uint64_t>(grid.receptors()) * layers * PerReceptor;
}

// Throws SiteOutOfMemory, naming the grid and both sizes, when the fields of `layers`
// layers on `grid` need more than `available` bytes (the caller's platform says how many;
// nothing when it cannot tell).
void RequireMemoryForFields(const Grid &grid, std::size_t layers, std::optional<std::uint64_t> available);

// Reports how many of `total` pieces are done; returns false to stop (the computation then
// throws SiteCancelled).
using SiteProgress = std::function<bool(std::size_t done, std::size_t total)>;
class SiteCancelled : public std::runtime_error
{
public:
    SiteCancelled()
        : std::runtime_error("cancelled")
    {
    }
};

// The chosen grid when none is given: it covers the sources and, around them, the reach
// where the largest single-source axial value (over the speeds) has fallen below 5 % of
// its MAC, at a step (a whole number of metres, at least 1) that keeps the grid at or
// under `maxReceptors`. The speeds are the wind set's, or with `layers` each source's
// layers' speeds; `progress` counts the sources.
Grid AutomaticGrid(const Site &site, const WindSet &wind, std::size_t maxReceptors = 4'000'000);
Grid AutomaticGrid(const Site &site, const std::vector<Layer> &layers, const WindSet &wind,
                   std::size_t maxReceptors = 4'000'000, const SiteProgress &progress = {});

// The fields of every layer, in tiles on up to `threads` threads (0: every core). The
// result does not depend on the number of threads. `progress` counts the sources' chains
// (one piece per source) and then the tiles of every layer.
std::vector<LayerField> ComputeSiteField(const Site &site, const std::vector<Layer> &layers, const WindSet &wind,
                                         const Grid &grid, int threads = 0, const SiteProgress &progress = {});

// The definition as a plain loop, one thread: every contribution evaluated once.
std::vector<LayerField> NaiveSiteField(const Site &site, const std::vector<Layer> &layers, const WindSet &wind,
                                       const Grid &grid);

// The definition above at single receptors, the chains of every layer prepared once. The
// naive field is this evaluation at each receptor of its grid, so any other receptor (a
// control point, a point on a ray) placed on a grid node gives the naive field's value
// there bit for bit, and the tiled field's within its bound.
struct WorstWind
{
    double value = 0;       // the largest sum plus the layer's background, in the layer's unit
    int worstSpeed = 0;     // index into SpeedsOf(layer, wind)
    int worstDirection = 0; // index into WindSet::directions
};

class ReceptorEvaluator
{
public:
    // Throws SiteError (no wind) and SourceFault as the field does. The site, layers and
    // wind must outlive it.
    ReceptorEvaluator(const Site &site, const std::vector<Layer> &layers, const WindSet &wind);
    ~ReceptorEvaluator();
    ReceptorEvaluator(const ReceptorEvaluator &) = delete;
    ReceptorEvaluator &operator=(const ReceptorEvaluator &) = delete;

    // The layer's value at (x, y) and the wind it occurs at.
    WorstWind worstAt(std::size_t layer, double x, double y) const;

    // Each source's term of the layer's sum at (x, y) for one wind, in the layer's unit, in
    // the order of Layer::sources: what worstAt adds up.
    std::vector<double> termsAt(std::size_t layer, double x, double y, int speedIndex, int directionIndex) const;

private:
    struct Prepared;
    std::unique_ptr<const Prepared> m_prepared;
};

// The tiles the grid is computed in: TileSize x TileSize receptors each, the last ones
// smaller. A tile's result depends only on the site, the wind and the tile.
inline constexpr int TileSize = 16;

// The field a piece at a time, for computing the pieces elsewhere (in other processes) and
// putting them together. Piece p is tile p % tilesPerLayer() of layer p / tilesPerLayer(),
// the tiles numbered row by row; its values are those of ComputeSiteField at its receptors,
// bit for bit. The site, layers, wind and grid must outlive it.
class SiteTiles
{
public:
    // Prepares the chains of every source (throws SourceFault, SiteError as ComputeSiteField
    // does); `progress` counts the sources out of sources + pieces(), as ComputeSiteField's.
    SiteTiles(const Site &site, const std::vector<Layer> &layers, const WindSet &wind, const Grid &grid,
              const SiteProgress &progress = {});
    ~SiteTiles();
    SiteTiles(const SiteTiles &) = delete;
    SiteTiles &operator=(const SiteTiles &) = delete;

    std::size_t tilesPerLayer() const;
    std::size_t pieces() const;

    // Where a piece's receptors are: columns x rows from receptor (i0, j0) of its layer.
    struct Place
    {
        std::size_t layer = 0;
        int i0 = 0;
        int j0 = 0;
        int columns = 0;
        int rows = 0;
    };
    Place placeOf(std::size_t piece) const;

    // The piece's receptors, row by row, `stride` values from one row to the next (the grid's
    // columns to write into a LayerField at i0 + j0 * columns; the piece's own columns for a
    // buffer of its own).
    struct Out
    {
        double *value = nullptr;
        int *worstSpeed = nullptr;
        int *worstDirection = nullptr;
        std::size_t stride = 0;
    };
    void compute(std::size_t piece, const Out &out) const;

private:
    struct Tiled;
    std::unique_ptr<const Tiled> m_tiled;
};

// Each source's contribution to a layer's sum at one receptor and wind (speedIndex into
// SpeedsOf(layer, wind)), in the layer's unit, in the order of Layer::sources.
std::vector<double> ContributionsAt(const Site &site, const Layer &layer, const WindSet &wind, double x, double y,
                                    int speedIndex, int directionIndex);

} // namespace talvex::site
