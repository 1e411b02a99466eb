#include "site/sitefield.h"

#include "calc/fpfault.h"
#include "map/parallel.h"
#include "map/vectorclones.h"
#include "site/sitesettings.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <mutex>
#include <numbers>
#include <numeric>
#include <set>

namespace talvex::site {

std::vector<double> DirectionsEvery(double step)
{
    if (!Allows(Setting::DirectionStep, step))
        throw SiteError("the wind direction step " + RuleOf(Setting::DirectionStep));
    std::vector<double> directions;
    for (int k = 0;; ++k) {
        const double degrees = k * step;
        if (degrees >= 360 - 1e-9)
            break;
        directions.push_back(degrees);
    }
    return directions;
}

SourceAtSpeed ChainAt(const Source &source, float speed)
{
    SourceAtSpeed at;
    at.stack = source.stack;
    at.stack.U = speed;
    try {
        CalculateCharacteristics(at.stack, at.results, {}, '.');
        // The profile's first metre: inputs the chain survives can still fault there (F = 5
        // makes Xmn 0), and the field must not quietly hold zeros where the single-stack
        // calculation stops with a fault.
        clearFloatingPointFlags();
        WorkingValues working;
        ConcentrationAt(1.0f, at.stack, at.results, working);
        throwOnFloatingPointFault();
    } catch (const FloatingPointFault &fault) {
        char speedText[32];
        std::snprintf(speedText, sizeof speedText, "%g", static_cast<double>(speed));
        throw SourceFault("the source \"" + source.name + "\" at " + speedText + " m/s: " + fault.what());
    }
    return at;
}

DispersionResults CharacteristicsOf(const Source &source)
{
    SourceAtSpeed at;
    at.stack = source.stack;
    at.stack.U = 1;
    try {
        CalculateCharacteristics(at.stack, at.results, {}, '.');
    } catch (const FloatingPointFault &fault) {
        throw SourceFault("the source \"" + source.name + "\": " + fault.what());
    }
    return at.results;
}

void RequireMemoryForFields(const Grid &grid, std::size_t layers, std::optional<std::uint64_t> available)
{
    const std::uint64_t needed = FieldBytes(grid, layers);
    if (!available || needed <= *available)
        return;
    const auto gibibytes = [](std::uint64_t bytes) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0));
        return std::string(text);
    };
    throw SiteOutOfMemory("the field of " + std::to_string(grid.columns) + " x " + std::to_string(grid.rows)
                          + " receptors for " + std::to_string(layers) + " substances and groups needs "
                          + gibibytes(needed) + ", and only " + gibibytes(*available)
                          + " of memory is available; choose a larger step or a smaller grid");
}

double PeakStepOf(const Source &source)
{
    return static_cast<double>(CharacteristicsOf(source).Xm) / 2;
}

std::vector<float> DefaultSpeeds(const std::vector<Source> &sources)
{
    std::set<float> speeds;
    // Per substance: sum Cm Um and sum Cm.
    std::map<std::string, std::pair<double, double>> weighted;
    for (const Source &source : sources) {
        const DispersionResults results = CharacteristicsOf(source);
        speeds.insert(results.Um);
        auto &[cmUm, cm] = weighted[source.substance];
        cmUm += static_cast<double>(results.Cm) * results.Um;
        cm += results.Cm;
    }
    for (const auto &[substance, sums] : weighted) {
        if (sums.second > 0)
            speeds.insert(static_cast<float>(sums.first / sums.second));
    }
    return {speeds.begin(), speeds.end()};
}

const std::vector<float> &SpeedsOf(const Layer &layer, const WindSet &wind)
{
    return layer.speeds.empty() ? wind.speeds : layer.speeds;
}

std::vector<float> MethodSpeeds(const Site &site, const Layer &layer, std::optional<float> uStar)
{
    if (uStar && !(*uStar > 0 && std::isfinite(*uStar)))
        throw SiteError("U* must be a number of metres per second above 0");
    double weightedUm = 0;
    double weights = 0;
    for (std::size_t t = 0; t < layer.sources.size(); ++t) {
        const DispersionResults results = CharacteristicsOf(site.sources[layer.sources[t]]);
        const double weight = static_cast<double>(results.Cm) / layer.divisors[t];
        weightedUm += weight * results.Um;
        weights += weight;
    }
    std::vector<double> wanted = {0.5};
    if (weights > 0) {
        const double umc = weightedUm / weights;
        wanted.insert(wanted.end(), {0.5 * umc, umc, 1.5 * umc});
    }
    if (uStar)
        wanted.push_back(*uStar);
    std::set<float> speeds;
    for (double u : wanted) {
        float speed = std::max(static_cast<float>(u), 0.5f);
        if (uStar)
            speed = std::min(speed, *uStar);
        speeds.insert(speed);
    }
    return {speeds.begin(), speeds.end()};
}

Downwind DownwindOf(double degrees)
{
    double d = std::fmod(degrees, 360.0);
    if (d < 0)
        d += 360;
    int quadrant = static_cast<int>(d / 90);
    if (quadrant > 3)
        quadrant = 0, d = 0;
    // d - 90 q is exact (Sterbenz: 90 q <= d < 2 * 90 q for q >= 1), so a direction and the
    // same direction turned by a multiple of 90 degrees share their angle within the quarter.
    const double within = d - 90.0 * quadrant;
    double east = 0;
    double north = -1;
    if (within != 0) {
        const double radians = within * (std::numbers::pi / 180);
        east = -std::sin(radians);
        north = -std::cos(radians);
    }
    // Each quarter turns the vector clockwise by 90 degrees: (e, n) -> (n, -e), exactly.
    for (int q = 0; q < quadrant; ++q) {
        const double turned = north;
        north = -east;
        east = turned;
    }
    return {east, north};
}

float Contribution(const SourceAtSpeed &source, double dx, double dy, const Downwind &wind)
{
    const float along = static_cast<float>(dx * wind.east + dy * wind.north);
    if (!(along > 0))
        return 0;
    const float across = static_cast<float>(std::fabs(dx * wind.north - dy * wind.east));
    WorkingValues working;
    const float axial = ConcentrationAt(along, source.stack, source.results, working);
    return LateralConcentrationAt(across, along, axial, source.stack.U, working);
}

std::vector<Layer> LayersOf(const Site &site)
{
    std::vector<Layer> layers;
    std::map<std::string, std::size_t> substanceLayer;
    std::map<std::string, std::size_t> firstSource;
    for (std::size_t k = 0; k < site.sources.size(); ++k) {
        const Source &source = site.sources[k];
        auto found = substanceLayer.find(source.substance);
        if (found == substanceLayer.end()) {
            Layer layer;
            layer.name = source.substance;
            layer.mac = source.stack.MAC;
            found = substanceLayer.emplace(source.substance, layers.size()).first;
            firstSource.emplace(source.substance, k);
            layers.push_back(std::move(layer));
        } else if (static_cast<double>(source.stack.MAC) != layers[found->second].mac) {
            const Source &first = site.sources[firstSource.at(source.substance)];
            throw SiteError("the sources \"" + first.name + "\" and \"" + source.name + "\" give the substance \""
                            + source.substance + "\" different MACs");
        }
        Layer &layer = layers[found->second];
        layer.sources.push_back(k);
        layer.divisors.push_back(1.0);
    }
    for (const auto &[substance, value] : site.background) {
        const auto found = substanceLayer.find(substance);
        if (found == substanceLayer.end())
            throw SiteError("the background names the substance \"" + substance + "\", which no source emits");
        if (!(value >= 0) || !std::isfinite(value))
            throw SiteError("the background of \"" + substance + "\" must be a number of at least 0");
        layers[found->second].background = value;
    }
    const std::size_t substances = layers.size();
    for (const Group &group : site.groups) {
        if (group.substances.empty())
            throw SiteError("the group \"" + group.name + "\" names no substance");
        if (substanceLayer.count(group.name) != 0)
            throw SiteError("the group \"" + group.name + "\" has the name of a substance");
        Layer layer;
        layer.name = group.name;
        layer.group = true;
        std::set<std::string> members;
        for (const std::string &substance : group.substances) {
            const auto found = substanceLayer.find(substance);
            if (found == substanceLayer.end())
                throw SiteError("the group \"" + group.name + "\" names the substance \"" + substance
                                + "\", which no source emits");
            if (!members.insert(substance).second)
                throw SiteError("the group \"" + group.name + "\" names the substance \"" + substance + "\" twice");
            layer.background += layers[found->second].background / layers[found->second].mac;
        }
        for (std::size_t k = 0; k < site.sources.size(); ++k) {
            if (members.count(site.sources[k].substance) != 0) {
                layer.sources.push_back(k);
                layer.divisors.push_back(site.sources[k].stack.MAC);
            }
        }
        for (std::size_t other = substances; other < layers.size(); ++other) {
            if (layers[other].name == group.name)
                throw SiteError("two groups are named \"" + group.name + "\"");
        }
        layers.push_back(std::move(layer));
    }
    return layers;
}

namespace {

// Each source's speeds: those of the layers it belongs to, in order of first appearance;
// a source in none of `layers` (or every source when there are none) has the wind set's.
std::vector<std::vector<float>> SpeedsPerSource(const Site &site, const std::vector<Layer> &layers, const WindSet &wind)
{
    std::vector<std::vector<float>> speeds(site.sources.size());
    for (const Layer &layer : layers) {
        for (std::size_t k : layer.sources) {
            for (float u : SpeedsOf(layer, wind)) {
                if (std::find(speeds[k].begin(), speeds[k].end(), u) == speeds[k].end())
                    speeds[k].push_back(u);
            }
        }
    }
    for (std::vector<float> &own : speeds) {
        if (own.empty())
            own = wind.speeds;
    }
    return speeds;
}

// The chains the layers need, each (source, speed) once: of[layer][speed][term] indexes
// `store`, the speed indexing SpeedsOf(layer, wind).
struct Chains
{
    std::vector<SourceAtSpeed> store;
    std::vector<std::vector<std::vector<std::size_t>>> of;

    const SourceAtSpeed &at(std::size_t layer, std::size_t speed, std::size_t term) const
    {
        return store[of[layer][speed][term]];
    }
};

// Calls `tick` after each source (the sources' count is the progress of this phase); a
// false return throws SiteCancelled.
Chains ChainsOf(const Site &site, const std::vector<Layer> &layers, const WindSet &wind,
                const std::function<bool()> &tick = {})
{
    std::vector<bool> used(site.sources.size(), false);
    for (const Layer &layer : layers) {
        for (std::size_t k : layer.sources)
            used[k] = true;
    }
    const auto speeds = SpeedsPerSource(site, layers, wind);
    Chains chains;
    std::vector<std::map<float, std::size_t>> index(site.sources.size());
    for (std::size_t k = 0; k < site.sources.size(); ++k) {
        if (used[k]) {
            for (float u : speeds[k]) {
                index[k].emplace(u, chains.store.size());
                chains.store.push_back(ChainAt(site.sources[k], u));
            }
        }
        if (tick && !tick())
            throw SiteCancelled();
    }
    for (const Layer &layer : layers) {
        auto &of = chains.of.emplace_back();
        for (float u : SpeedsOf(layer, wind)) {
            auto &terms = of.emplace_back();
            for (std::size_t k : layer.sources)
                terms.push_back(index[k].at(u));
        }
    }
    return chains;
}

void CheckSpeeds(const std::vector<float> &speeds)
{
    if (speeds.empty())
        throw SiteError("no wind speed is given");
    for (float u : speeds) {
        if (!(u > 0) || !std::isfinite(u))
            throw SiteError("every wind speed must be a number above 0");
    }
}

void CheckWind(const std::vector<Layer> &layers, const WindSet &wind)
{
    if (wind.directions.empty())
        throw SiteError("no wind direction is given");
    if (layers.empty() || !wind.speeds.empty())
        CheckSpeeds(wind.speeds);
    for (const Layer &layer : layers)
        CheckSpeeds(SpeedsOf(layer, wind));
}

void CheckGrid(const Grid &grid)
{
    if (grid.columns < 1 || grid.rows < 1 || !(grid.step > 0) || !std::isfinite(grid.step) || !std::isfinite(grid.xMin)
        || !std::isfinite(grid.yMin))
        throw SiteError("the grid holds no receptor");
}

std::vector<Downwind> DownwindVectors(const WindSet &wind)
{
    std::vector<Downwind> vectors;
    for (double d : wind.directions)
        vectors.push_back(DownwindOf(d));
    return vectors;
}

} // namespace

struct ReceptorEvaluator::Prepared
{
    const Site &site;
    const std::vector<Layer> &layers;
    Chains chains;
    std::vector<Downwind> downwind;
};

ReceptorEvaluator::ReceptorEvaluator(const Site &site, const std::vector<Layer> &layers, const WindSet &wind)
{
    CheckWind(layers, wind);
    m_prepared.reset(new Prepared{site, layers, ChainsOf(site, layers, wind), DownwindVectors(wind)});
}

ReceptorEvaluator::~ReceptorEvaluator() = default;

WorstWind ReceptorEvaluator::worstAt(std::size_t l, double x, double y) const
{
    const Prepared &p = *m_prepared;
    const Layer &layer = p.layers[l];
    const std::size_t speeds = p.chains.of[l].size();
    double best = -1;
    WorstWind worst;
    for (std::size_t s = 0; s < speeds; ++s) {
        for (std::size_t d = 0; d < p.downwind.size(); ++d) {
            double sum = 0;
            for (std::size_t t = 0; t < layer.sources.size(); ++t) {
                const Source &source = p.site.sources[layer.sources[t]];
                sum +=
                    static_cast<double>(Contribution(p.chains.at(l, s, t), x - source.x, y - source.y, p.downwind[d]))
                    / layer.divisors[t];
            }
            if (sum > best) {
                best = sum;
                worst.worstSpeed = static_cast<int>(s);
                worst.worstDirection = static_cast<int>(d);
            }
        }
    }
    worst.value = best + layer.background;
    return worst;
}

std::vector<double> ReceptorEvaluator::termsAt(std::size_t l, double x, double y, int speedIndex,
                                               int directionIndex) const
{
    const Prepared &p = *m_prepared;
    const Layer &layer = p.layers[l];
    const auto s = static_cast<std::size_t>(speedIndex);
    const Downwind &downwind = p.downwind.at(static_cast<std::size_t>(directionIndex));
    std::vector<double> terms;
    for (std::size_t t = 0; t < layer.sources.size(); ++t) {
        const Source &source = p.site.sources[layer.sources[t]];
        terms.push_back(static_cast<double>(Contribution(p.chains.at(l, s, t), x - source.x, y - source.y, downwind))
                        / layer.divisors[t]);
    }
    return terms;
}

std::vector<LayerField> NaiveSiteField(const Site &site, const std::vector<Layer> &layers, const WindSet &wind,
                                       const Grid &grid)
{
    CheckWind(layers, wind);
    CheckGrid(grid);
    const ReceptorEvaluator evaluator(site, layers, wind);
    std::vector<LayerField> fields;
    for (std::size_t l = 0; l < layers.size(); ++l) {
        LayerField field;
        field.value.resize(grid.receptors());
        field.worstSpeed.resize(grid.receptors());
        field.worstDirection.resize(grid.receptors());
        for (int j = 0; j < grid.rows; ++j) {
            for (int i = 0; i < grid.columns; ++i) {
                const WorstWind worst = evaluator.worstAt(l, grid.x(i), grid.y(j));
                const std::size_t cell = static_cast<std::size_t>(j) * grid.columns + i;
                field.value[cell] = worst.value;
                field.worstSpeed[cell] = worst.worstSpeed;
                field.worstDirection[cell] = worst.worstDirection;
            }
        }
        fields.push_back(std::move(field));
    }
    return fields;
}

std::vector<double> ContributionsAt(const Site &site, const Layer &layer, const WindSet &wind, double x, double y,
                                    int speedIndex, int directionIndex)
{
    const Downwind downwind = DownwindOf(wind.directions.at(static_cast<std::size_t>(directionIndex)));
    const float speed = SpeedsOf(layer, wind).at(static_cast<std::size_t>(speedIndex));
    std::vector<double> contributions;
    for (std::size_t t = 0; t < layer.sources.size(); ++t) {
        const Source &source = site.sources[layer.sources[t]];
        contributions.push_back(
            static_cast<double>(Contribution(ChainAt(source, speed), x - source.x, y - source.y, downwind))
            / layer.divisors[t]);
    }
    return contributions;
}

// The tiled computation.
//
// Why it stays within 1e-6 relative of the naive loop.
//
// 1. Lanes in double. A contribution is evaluated as the naive loop does, with along and
//    across computed by the very same double operations, but the axial factor, the
//    lateral factor and their quotients in double instead of long double, t as along
//    times 1 / Xmn, the lateral factor with q = across / along multiplied out
//    (L^3 / ((L^2 + a A^2) (L + b A)) with L = along^2, A = across^2) and a group's
//    divisor as a product by its inverse. Each is a short chain of operations on positive
//    terms or a sum without strong cancellation (the far-field denominators stay above 8.3
//    with terms below 6 times that), so the double value lies within 100 u (u = 2^-53) of
//    the long double one. Rounding two numbers eta apart (relative) to float gives floats
//    at most eta + 2^-23 apart; the products f * Cx are exact in double (24-bit by 24-bit).
//    Through the four roundings (axial factor, Cx, lateral factor, the product) the float
//    contribution differs by at most 4 * 2^-23 + 200 u < 4.8e-7 relative. The branches of
//    the axial factor are taken alike: along / Xmn is a quotient of two floats, so where it
//    exceeds 1 or 8 at all it does so by at least 2^-25 relative, far more than the few u
//    of either evaluation of t can undo. Sums of non-negative terms, in any order, keep the
//    largest relative error of their terms (plus n u), and so does the largest of such sums.
// 2. Upwind terms. Along and across are each computed as round(round(dx e) + round(dy n))
//    with dx, dy computed monotonically from the receptor's column and row, and every
//    step is monotone in its operand, so over a tile, or a block of it, they are extreme at
//    its corners (the corner the signs of e and n pick). A term whose largest along over
//    the tile's corners is not positive is 0 at every receptor of the tile, and is skipped.
// 3. Near terms. The sources within a tile's side of the tile are evaluated at every
//    receptor of the tile for every wind: a bound over the tile says little about them.
//    Every receptor's largest so far starts as the largest of its near sums, each a lower
//    bound of its wind's whole sum (the far terms are not negative).
// 4. Bounds of the far terms. The lateral factor is at most s2(q) with q at least the
//    smallest |across| over the largest along of the corners, s2 falling with q. The axial
//    factor is at most its largest over the corners' range of t = along / Xmn (widened by
//    1e-6 for the roundings of along and t): it rises to 1 at t = 1 and falls after it,
//    and the far-field law starts below where the middle law ends. With a margin of 1e-4
//    for the roundings, B = Cmn s1max s2(qmin) (1 + 1e-4) / divisor bounds the term at
//    every receptor of the tile or block whose corners were taken.
//    - A wind is evaluated (its far terms added to its near sum) on the blocks of 4 x 4
//      receptors holding a receptor where its near sum plus its far terms' bounds, first
//      over the tile and then over the block, reaches the receptor's largest so far.
//      Elsewhere its whole sum stays below the receptor's largest: it cannot change the
//      largest or the worst wind. A largest that is still a near sum alone when its wind
//      comes is reached by that wind, so every final largest is a whole sum (up to the
//      terms left out below).
//    - Far terms are left out of a wind's sum on a block by whole binary orders of
//      magnitude of their bounds, from the smallest up, while the bounds left out add up
//      to at most 1e-7 of the smallest largest-so-far among the block's receptors the wind
//      can reach: what is left out of a sum at such a receptor is at most 1e-7 of its final
//      largest value, which moves the largest by at most 1e-7 relative.
//    So the work per receptor grows with the sources near it and the winds and terms that
//    can still matter there, not with every source for every wind. Together with 1. the
//    field stays within 6e-7 relative of the naive loop.
namespace {

using Doubles = double __attribute__((vector_size(32)));
using Floats = float __attribute__((vector_size(16)));
constexpr int Lanes = 4;
constexpr int TileLanes = TileSize / Lanes;
constexpr double BoundMargin = 1 + 1e-4;
constexpr double BoundShrink = 1 - 1e-6; // along, widened for its rounding to float
constexpr double BoundGrowth = 1 + 1e-6;
constexpr double DroppedShare = 1e-7;
// How far from a tile (in its sides) a source is evaluated for every wind: measured on the
// city benchmark, half a side left too many winds in reach, one and a half cost more near
// terms than it saved.
constexpr double NearReach = 1.0;
// The winds whose near sums a tile holds at once (256 doubles each).
constexpr std::size_t WindsAtOnce = 2048;
// The binary orders of magnitude the far terms' bounds are counted in when some are left
// out: a positive double's biased exponent.
constexpr int BoundOrders = 2048;
int BoundOrder(double bound)
{
    return static_cast<int>(std::bit_cast<std::uint64_t>(bound) >> 52);
}

struct LaneSource
{
    double x = 0;
    double y = 0;
    double cmn = 0;
    double xmn = 0;
    double perXmn = 0; // 1 / Xmn
    double squareTerm = 0;
    double linearTerm = 0;
    double divisor = 1;
    double perDivisor = 1;
    bool farLawOfF2 = false; // F >= 2
};

// Adds the term's contributions of one row of the tile (TileSize receptors, or the lanes
// from firstLane up to endLane) to sum.
TALVEX_WIDE_VECTOR_CLONES
void AddRow(const LaneSource &term, const double *xs, double dy, double east, double north, double *sum,
            int firstLane = 0, int endLane = TileLanes)
{
    for (int lane = firstLane; lane < endLane; ++lane) {
        Doubles x;
        __builtin_memcpy(&x, xs + lane * Lanes, sizeof x);
        const Doubles dx = x - term.x;
        const Doubles alongWide = dx * east + dy * north;
        const Doubles acrossSigned = dx * north - dy * east;
        const Doubles acrossWide = acrossSigned < 0.0 ? -acrossSigned : acrossSigned;
        const Doubles along = __builtin_convertvector(__builtin_convertvector(alongWide, Floats), Doubles);
        const Doubles across = __builtin_convertvector(__builtin_convertvector(acrossWide, Floats), Doubles);
        const auto downwind = along > 0.0;
        // Two divisions per lane: the middle or far law as one quotient, and the lateral
        // factor with q = across / along multiplied out.
        const Doubles t = along * term.perXmn;
        const Doubles t2 = t * t;
        const Doubles near = 3.0 * (t2 * t2) - 8.0 * (t2 * t) + 6.0 * t2;
        const auto middle = t <= 8.0;
        const Doubles numerator = middle ? Doubles{} + 1.13 : (term.farLawOfF2 ? Doubles{} + 1.0 : t);
        const Doubles denominator =
            middle ? 0.13 * t2 + 1.0 : (term.farLawOfF2 ? 0.1 * t2 + 2.47 * t - 17.8 : 3.58 * t2 - 35.2 * t + 120.0);
        const Doubles axialFactor = t <= 1.0 ? near : numerator / denominator;
        const Doubles factor = __builtin_convertvector(__builtin_convertvector(axialFactor, Floats), Doubles);
        const Doubles axial = __builtin_convertvector(__builtin_convertvector(factor * term.cmn, Floats), Doubles);
        // 1 / ((1 + a q^4) (1 + b q^2)) = L^3 / ((L^2 + a A^2) (L + b A)), L = along^2, A = across^2.
        const Doubles l = along * along;
        const Doubles a = across * across;
        const Doubles lateralWide = (l * l * l) / ((l * l + term.squareTerm * (a * a)) * (l + term.linearTerm * a));
        const Doubles lateral = __builtin_convertvector(__builtin_convertvector(lateralWide, Floats), Doubles);
        const Doubles c = __builtin_convertvector(__builtin_convertvector(lateral * axial, Floats), Doubles);
        const Doubles contribution = downwind ? c : Doubles{};
        Doubles total;
        __builtin_memcpy(&total, sum + lane * Lanes, sizeof total);
        total += term.divisor == 1 ? contribution : contribution * term.perDivisor;
        __builtin_memcpy(sum + lane * Lanes, &total, sizeof total);
    }
}

// The largest axial factor s1 (the single-stack law, as AddRow evaluates it) at any t in
// [tMin, tMax]: s1 rises to 1 at t = 1 and falls after it, and its far-field law starts
// below where the middle law ends (at t = 8: 0.1185 and 0.1196 against 0.1212).
double LargestAxialFactor(double tMin, double tMax, bool farLawOfF2)
{
    if (tMin <= 1 && tMax >= 1)
        return 1;
    if (tMax < 1) {
        const double t = tMax;
        const double t2 = t * t;
        return 3 * (t2 * t2) - 8 * (t2 * t) + 6 * t2;
    }
    const double t = tMin;
    const double t2 = t * t;
    if (t <= 8)
        return 1.13 / (0.13 * t2 + 1);
    return farLawOfF2 ? 1 / (0.1 * t2 + 2.47 * t - 17.8) : t / (3.58 * t2 - 35.2 * t + 120);
}

// A bound of the term's contribution at every receptor whose along lies in [alongMin,
// alongMax] (alongMax > 0) and whose |across| is at least acrossMinAbs.
double TermBound(const LaneSource &lane, double alongMin, double alongMax, double acrossMinAbs)
{
    const double q = acrossMinAbs / alongMax;
    const double q2 = q * q;
    const double s2 = 1 / ((1 + lane.squareTerm * (q2 * q2)) * (1 + lane.linearTerm * q2));
    const double s1 =
        LargestAxialFactor(alongMin * BoundShrink * lane.perXmn, alongMax * BoundGrowth * lane.perXmn, lane.farLawOfF2);
    return lane.cmn * s1 * s2 * BoundMargin * lane.perDivisor;
}

// A term's geometry over the tile for one direction, from the tile's corners.
struct TileCorners
{
    double alongMin = 0;
    double alongMax = 0;
    double acrossMinAbs = 0;
    bool upwind() const { return !(alongMax > 0); } // 0 at every receptor of the tile
};

class TiledField
{
public:
    TiledField(const Site &site, const std::vector<Layer> &layers, const WindSet &wind, const Grid &grid, Chains chains)
        : m_layers(layers)
        , m_wind(wind)
        , m_grid(grid)
        , m_downwind(DownwindVectors(wind))
        , m_chains(std::move(chains))
        , m_site(site)
        , m_tileColumns((grid.columns + TileSize - 1) / TileSize)
        , m_tileRows((grid.rows + TileSize - 1) / TileSize)
    {
        for (std::size_t l = 0; l < layers.size(); ++l) {
            auto &speeds = m_lanes.emplace_back();
            for (std::size_t s = 0; s < SpeedsOf(layers[l], wind).size(); ++s) {
                auto &terms = speeds.emplace_back();
                for (std::size_t t = 0; t < layers[l].sources.size(); ++t)
                    terms.push_back(laneSource(l, t, s));
            }
        }
    }

    int tiles() const { return m_tileColumns * m_tileRows; }

    int tileColumns() const { return m_tileColumns; }
    std::size_t layers() const { return m_layers.size(); }
    const Grid &grid() const { return m_grid; }

    void computeTile(std::size_t layerIndex, int tile, const SiteTiles::Out &out) const;

private:
    LaneSource laneSource(std::size_t layerIndex, std::size_t term, std::size_t speed) const
    {
        const Layer &layer = m_layers[layerIndex];
        const Source &source = m_site.sources[layer.sources[term]];
        const SourceAtSpeed &chain = m_chains.at(layerIndex, speed, term);
        const LateralFormula formula(chain.stack.U);
        LaneSource lane;
        lane.x = source.x;
        lane.y = source.y;
        lane.cmn = chain.results.Cmn;
        lane.xmn = chain.results.Xmn;
        lane.perXmn = 1 / lane.xmn;
        lane.squareTerm = static_cast<double>(formula.squareTerm());
        lane.linearTerm = static_cast<double>(formula.linearTerm());
        lane.divisor = layer.divisors[term];
        lane.perDivisor = 1 / lane.divisor;
        lane.farLawOfF2 = chain.stack.F >= 2;
        return lane;
    }

    const std::vector<Layer> &m_layers;
    const WindSet &m_wind;
    const Grid &m_grid;
    std::vector<Downwind> m_downwind;
    Chains m_chains;
    const Site &m_site;
    int m_tileColumns;
    int m_tileRows;
    std::vector<std::vector<std::vector<LaneSource>>> m_lanes; // [layer][speed][term]
};

void TiledField::computeTile(std::size_t layerIndex, int tile, const SiteTiles::Out &out) const
{
    const Layer &layer = m_layers[layerIndex];
    const int i0 = (tile % m_tileColumns) * TileSize;
    const int j0 = (tile / m_tileColumns) * TileSize;
    const int width = std::min(TileSize, m_grid.columns - i0);
    const int height = std::min(TileSize, m_grid.rows - j0);
    // The receptors' coordinates exactly as the naive loop forms them; the padding lanes
    // repeat the last column and are not stored.
    std::array<double, TileSize> xs{};
    for (int i = 0; i < TileSize; ++i)
        xs[static_cast<std::size_t>(i)] = m_grid.x(i0 + std::min(i, width - 1));
    const std::array<double, 2> cornerX = {m_grid.x(i0), m_grid.x(i0 + width - 1)};
    const std::array<double, 2> cornerY = {m_grid.y(j0), m_grid.y(j0 + height - 1)};

    const std::size_t terms = layer.sources.size();
    const std::size_t directions = m_downwind.size();
    const auto &lanes = m_lanes[layerIndex];
    const std::size_t speeds = lanes.size();

    // Near terms: sources within NearReach tile sides of the tile, evaluated exactly for
    // every wind; a bound over the whole tile says little about them.
    const double side = std::max(cornerX[1] - cornerX[0], cornerY[1] - cornerY[0]);
    std::vector<std::size_t> near;
    std::vector<std::size_t> far;
    for (std::size_t t = 0; t < terms; ++t) {
        const Source &source = m_site.sources[layer.sources[t]];
        const double outsideX = std::max({cornerX[0] - source.x, source.x - cornerX[1], 0.0});
        const double outsideY = std::max({cornerY[0] - source.y, source.y - cornerY[1], 0.0});
        (std::max(outsideX, outsideY) <= NearReach * side ? near : far).push_back(t);
    }

    // The tile's geometry per direction and term (the same at every speed).
    std::vector<TileCorners> corners(directions * terms);
    for (std::size_t d = 0; d < directions; ++d) {
        const Downwind &w = m_downwind[d];
        for (std::size_t t = 0; t < terms; ++t) {
            const Source &source = m_site.sources[layer.sources[t]];
            double alongMin = std::numeric_limits<double>::infinity();
            double alongMax = -std::numeric_limits<double>::infinity();
            double acrossMin = std::numeric_limits<double>::infinity();
            double acrossMax = -std::numeric_limits<double>::infinity();
            for (double cx : cornerX) {
                for (double cy : cornerY) {
                    const double dx = cx - source.x;
                    const double dy = cy - source.y;
                    const double along = dx * w.east + dy * w.north;
                    alongMin = std::min(alongMin, along);
                    alongMax = std::max(alongMax, along);
                    const double across = dx * w.north - dy * w.east;
                    acrossMin = std::min(acrossMin, across);
                    acrossMax = std::max(acrossMax, across);
                }
            }
            TileCorners &c = corners[d * terms + t];
            c.alongMin = alongMin;
            c.alongMax = alongMax;
            c.acrossMinAbs =
                (acrossMin <= 0 && acrossMax >= 0) ? 0 : std::min(std::fabs(acrossMin), std::fabs(acrossMax));
        }
    }

    constexpr int Cells = TileSize * TileSize;
    std::array<double, Cells> best;
    best.fill(-1);
    std::array<std::size_t, Cells> bestWind{};
    // The blocks of Lanes x Lanes receptors, each with its corners' coordinates (the
    // receptors' own), the bounds of the far terms being taken again over each block.
    struct Block
    {
        int i = 0;
        int j = 0;
        int columns = 0;
        int rows = 0;
        double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    };
    std::vector<Block> blocks;
    for (int j = 0; j < height; j += Lanes) {
        for (int i = 0; i < width; i += Lanes) {
            Block block{i, j, std::min(Lanes, width - i), std::min(Lanes, height - j)};
            block.x0 = xs[static_cast<std::size_t>(i)];
            block.x1 = xs[static_cast<std::size_t>(i + block.columns - 1)];
            block.y0 = m_grid.y(j0 + j);
            block.y1 = m_grid.y(j0 + j + block.rows - 1);
            blocks.push_back(block);
        }
    }

    // Then the far terms, where a wind can still raise a receptor's largest.
    std::array<double, Cells> sum;
    std::vector<double> blockBound(far.size());
    std::vector<std::size_t> kept;
    std::array<double, BoundOrders> orderSum{};
    // The winds in groups of whole speeds, so that the near sums held stay within a few
    // megabytes however many speeds there are. Any order of the winds gives the same
    // largest (see 4.), a good one only prunes more.
    thread_local std::vector<double> nearSum;
    const std::size_t groupSpeeds = std::max<std::size_t>(1, WindsAtOnce / directions);
    for (std::size_t firstSpeed = 0; firstSpeed < speeds; firstSpeed += groupSpeeds) {
        const std::size_t firstWind = firstSpeed * directions;
        const std::size_t endWind = std::min(speeds, firstSpeed + groupSpeeds) * directions;
        const std::size_t count = endWind - firstWind;
        // The near terms' sums for every wind of the group, each as the lanes compute it.
        nearSum.assign(count * Cells, 0.0);
        for (std::size_t k = firstWind; k < endWind; ++k) {
            const std::size_t s = k / directions;
            const std::size_t d = k % directions;
            double *nearOfWind = nearSum.data() + (k - firstWind) * Cells;
            for (std::size_t t : near) {
                if (corners[d * terms + t].upwind())
                    continue;
                const LaneSource &lane = lanes[s][t];
                for (int j = 0; j < height; ++j)
                    AddRow(lane, xs.data(), m_grid.y(j0 + j) - lane.y, m_downwind[d].east, m_downwind[d].north,
                           nearOfWind + j * TileSize);
            }
        }

        // The far terms' bounds per wind.
        std::vector<double> termBound(count * far.size(), 0.0);
        std::vector<double> farBound(count, 0.0);
        for (std::size_t k = firstWind; k < endWind; ++k) {
            const std::size_t s = k / directions;
            const std::size_t d = k % directions;
            double total = 0;
            for (std::size_t f = 0; f < far.size(); ++f) {
                const TileCorners &c = corners[d * terms + far[f]];
                if (c.upwind())
                    continue;
                const double bound = TermBound(lanes[s][far[f]], c.alongMin, c.alongMax, c.acrossMinAbs);
                termBound[(k - firstWind) * far.size() + f] = bound;
                total += bound;
            }
            farBound[k - firstWind] = total;
        }

        // Every receptor's largest so far: first over the near sums alone (each a lower bound
        // of its wind's whole sum).
        std::vector<double> reach(count); // the largest near sum plus the far bound, over the tile
        for (std::size_t k = firstWind; k < endWind; ++k) {
            const double *nearOfWind = nearSum.data() + (k - firstWind) * Cells;
            double largest = 0;
            for (int j = 0; j < height; ++j) {
                for (int i = 0; i < width; ++i) {
                    const auto cell = static_cast<std::size_t>(j * TileSize + i);
                    if (nearOfWind[cell] > best[cell]) {
                        best[cell] = nearOfWind[cell];
                        bestWind[cell] = k;
                    }
                    largest = std::max(largest, nearOfWind[cell]);
                }
            }
            reach[k - firstWind] = largest + farBound[k - firstWind];
        }
        std::vector<std::size_t> order(count);
        std::iota(order.begin(), order.end(), firstWind);
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return reach[a - firstWind] > reach[b - firstWind]; });

        for (std::size_t k : order) {
            if (farBound[k - firstWind] == 0)
                continue; // the near sum is the whole sum, already counted
            const double *nearOfWind = nearSum.data() + (k - firstWind) * Cells;
            const std::size_t s = k / directions;
            const std::size_t d = k % directions;
            const Downwind &w = m_downwind[d];
            for (const Block &block : blocks) {
                // Whether the tile's bound leaves any receptor of the block in reach.
                const auto inReach = [&](double bound) {
                    for (int j = block.j; j < block.j + block.rows; ++j) {
                        for (int i = block.i; i < block.i + block.columns; ++i) {
                            const auto cell = static_cast<std::size_t>(j * TileSize + i);
                            if (nearOfWind[cell] + bound >= best[cell])
                                return true;
                        }
                    }
                    return false;
                };
                if (!inReach(farBound[k - firstWind]))
                    continue;
                double total = 0;
                for (std::size_t f = 0; f < far.size(); ++f) {
                    blockBound[f] = 0;
                    if (termBound[(k - firstWind) * far.size() + f] == 0)
                        continue; // upwind of the whole tile
                    const LaneSource &lane = lanes[s][far[f]];
                    // Along and across are monotone in dx and dy: their extremes over the block
                    // are at the corners the signs of the wind choose.
                    const double dxLow = block.x0 - lane.x;
                    const double dxHigh = block.x1 - lane.x;
                    const double dyLow = block.y0 - lane.y;
                    const double dyHigh = block.y1 - lane.y;
                    const double alongMax =
                        (w.east >= 0 ? dxHigh : dxLow) * w.east + (w.north >= 0 ? dyHigh : dyLow) * w.north;
                    if (!(alongMax > 0))
                        continue;
                    const double alongMin =
                        (w.east >= 0 ? dxLow : dxHigh) * w.east + (w.north >= 0 ? dyLow : dyHigh) * w.north;
                    const double acrossMax =
                        (w.north >= 0 ? dxHigh : dxLow) * w.north - (w.east >= 0 ? dyLow : dyHigh) * w.east;
                    const double acrossMin =
                        (w.north >= 0 ? dxLow : dxHigh) * w.north - (w.east >= 0 ? dyHigh : dyLow) * w.east;
                    const double acrossMinAbs =
                        (acrossMin <= 0 && acrossMax >= 0) ? 0 : std::min(std::fabs(acrossMin), std::fabs(acrossMax));
                    const double bound = TermBound(lane, alongMin, alongMax, acrossMinAbs);
                    blockBound[f] = bound;
                    total += bound;
                }
                if (!inReach(total))
                    continue;
                double floor = std::numeric_limits<double>::infinity(); // the smallest largest among the candidates
                for (int j = block.j; j < block.j + block.rows; ++j) {
                    for (int i = block.i; i < block.i + block.columns; ++i) {
                        const auto cell = static_cast<std::size_t>(j * TileSize + i);
                        if (nearOfWind[cell] + total >= best[cell])
                            floor = std::min(floor, best[cell]);
                    }
                }
                // The smallest far terms, up to DroppedShare of the floor in all, are left out: by
                // binary orders of magnitude of their bounds, from the smallest order up, as
                // long as what is left out stays within the share.
                int lowest = BoundOrders;
                int highest = -1;
                for (std::size_t f = 0; f < far.size(); ++f) {
                    if (blockBound[f] > 0) {
                        const int order = BoundOrder(blockBound[f]);
                        orderSum[static_cast<std::size_t>(order)] += blockBound[f];
                        lowest = std::min(lowest, order);
                        highest = std::max(highest, order);
                    }
                }
                const double allowed = floor > 0 ? DroppedShare * floor : 0;
                int keptFrom = lowest; // the smallest order kept
                for (double dropped = 0; keptFrom <= highest; ++keptFrom) {
                    dropped += orderSum[static_cast<std::size_t>(keptFrom)];
                    if (dropped > allowed)
                        break;
                }
                for (int order = lowest; order <= highest; ++order)
                    orderSum[static_cast<std::size_t>(order)] = 0;
                kept.clear();
                for (std::size_t f = 0; f < far.size(); ++f) {
                    if (blockBound[f] > 0 && BoundOrder(blockBound[f]) >= keptFrom)
                        kept.push_back(far[f]);
                }
                const int lane0 = block.i / Lanes;
                for (int j = block.j; j < block.j + block.rows; ++j)
                    std::copy(nearOfWind + j * TileSize + block.i, nearOfWind + j * TileSize + block.i + Lanes,
                              sum.data() + j * TileSize + block.i);
                for (std::size_t t : kept) {
                    const LaneSource &lane = lanes[s][t];
                    for (int j = block.j; j < block.j + block.rows; ++j)
                        AddRow(lane, xs.data(), m_grid.y(j0 + j) - lane.y, w.east, w.north, sum.data() + j * TileSize,
                               lane0, lane0 + 1);
                }
                for (int j = block.j; j < block.j + block.rows; ++j) {
                    for (int i = block.i; i < block.i + block.columns; ++i) {
                        const auto cell = static_cast<std::size_t>(j * TileSize + i);
                        const double v = sum[cell];
                        if (v > best[cell] || (v == best[cell] && k < bestWind[cell])) {
                            best[cell] = v;
                            bestWind[cell] = k;
                        }
                    }
                }
            }
        }
    }
    for (int j = 0; j < height; ++j) {
        for (int i = 0; i < width; ++i) {
            const std::size_t cell = static_cast<std::size_t>(j * TileSize + i);
            const std::size_t at = static_cast<std::size_t>(j) * out.stride + static_cast<std::size_t>(i);
            out.value[at] = best[cell] + layer.background;
            out.worstSpeed[at] = static_cast<int>(bestWind[cell] / directions);
            out.worstDirection[at] = static_cast<int>(bestWind[cell] % directions);
        }
    }
}

} // namespace

struct SiteTiles::Tiled
{
    TiledField field;
};

namespace {

std::size_t TilesOf(const Grid &grid)
{
    return static_cast<std::size_t>((grid.columns + TileSize - 1) / TileSize)
           * static_cast<std::size_t>((grid.rows + TileSize - 1) / TileSize);
}

// The chains, counted as pieces of a whole that goes on with the tiles.
Chains CheckedChains(const Site &site, const std::vector<Layer> &layers, const WindSet &wind, const Grid &grid,
                     const SiteProgress &progress)
{
    CheckWind(layers, wind);
    CheckGrid(grid);
    // One piece per source's chains, then one per tile of every layer: a site of many
    // stacks spends a while on its chains before the first tile.
    const std::size_t pieces = site.sources.size() + layers.size() * TilesOf(grid);
    std::size_t done = 0;
    return ChainsOf(site, layers, wind, [&] { return !progress || progress(++done, pieces); });
}

} // namespace

SiteTiles::SiteTiles(const Site &site, const std::vector<Layer> &layers, const WindSet &wind, const Grid &grid,
                     const SiteProgress &progress)
    : m_tiled(new Tiled{TiledField(site, layers, wind, grid, CheckedChains(site, layers, wind, grid, progress))})
{
}

SiteTiles::~SiteTiles() = default;

std::size_t SiteTiles::tilesPerLayer() const
{
    return static_cast<std::size_t>(m_tiled->field.tiles());
}

std::size_t SiteTiles::pieces() const
{
    return m_tiled->field.layers() * tilesPerLayer();
}

SiteTiles::Place SiteTiles::placeOf(std::size_t piece) const
{
    const std::size_t tiles = tilesPerLayer();
    const int tile = static_cast<int>(piece % tiles);
    const int columns = m_tiled->field.tileColumns();
    const Grid &grid = m_tiled->field.grid();
    Place place;
    place.layer = piece / tiles;
    place.i0 = (tile % columns) * TileSize;
    place.j0 = (tile / columns) * TileSize;
    place.columns = std::min(TileSize, grid.columns - place.i0);
    place.rows = std::min(TileSize, grid.rows - place.j0);
    return place;
}

void SiteTiles::compute(std::size_t piece, const Out &out) const
{
    const std::size_t tiles = tilesPerLayer();
    m_tiled->field.computeTile(piece / tiles, static_cast<int>(piece % tiles), out);
}

namespace {

// The order the pieces are computed in: every stride-th piece, wrapping round, with a
// stride of about 0.618 of the count that shares no factor with it, so each piece comes
// exactly once. A tile far from every source costs many times one beside them (there the
// bounds leave little out), and tiles in their rows would make the count of pieces done
// run far behind the work done and then race ahead; spread over the grid and the layers,
// every stretch of pieces holds a like share of each, and the count moves with the work.
// Each piece is computed from the site alone into its own place, so the order changes
// nothing of the result.
std::size_t EvenStride(std::size_t count)
{
    if (count < 3)
        return 1;
    std::size_t stride = static_cast<std::size_t>(static_cast<double>(count) * 0.6180339887);
    while (std::gcd(stride, count) != 1)
        ++stride;
    return stride;
}

} // namespace

std::vector<LayerField> ComputeSiteField(const Site &site, const std::vector<Layer> &layers, const WindSet &wind,
                                         const Grid &grid, int threads, const SiteProgress &progress)
{
    const SiteTiles tiles(site, layers, wind, grid, progress);
    const std::size_t pieces = site.sources.size() + tiles.pieces();
    std::size_t done = site.sources.size();
    std::vector<LayerField> fields(layers.size());
    for (LayerField &field : fields) {
        field.value.assign(grid.receptors(), 0);
        field.worstSpeed.assign(grid.receptors(), 0);
        field.worstDirection.assign(grid.receptors(), 0);
    }
    std::atomic<bool> cancelled{false};
    std::mutex reporting;
    const std::size_t count = tiles.pieces();
    const std::size_t stride = EvenStride(count);
    map::ParallelFor(static_cast<int>(count), threads > 0 ? threads : map::WorkerThreads(), [&](int turn) {
        if (cancelled)
            return;
        const std::size_t piece = static_cast<std::size_t>(turn) * stride % count;
        const SiteTiles::Place place = tiles.placeOf(piece);
        LayerField &field = fields[place.layer];
        const std::size_t at = static_cast<std::size_t>(place.j0) * static_cast<std::size_t>(grid.columns) + place.i0;
        tiles.compute(piece, {field.value.data() + at, field.worstSpeed.data() + at, field.worstDirection.data() + at,
                              static_cast<std::size_t>(grid.columns)});
        if (progress) {
            // Counted under the lock, so the reports only ever rise.
            const std::lock_guard lock(reporting);
            if (!progress(++done, pieces))
                cancelled = true;
        }
    });
    if (cancelled)
        throw SiteCancelled();
    return fields;
}

Grid AutomaticGrid(const Site &site, const WindSet &wind, std::size_t maxReceptors)
{
    return AutomaticGrid(site, {}, wind, maxReceptors);
}

Grid AutomaticGrid(const Site &site, const std::vector<Layer> &layers, const WindSet &wind, std::size_t maxReceptors,
                   const SiteProgress &progress)
{
    if (site.sources.empty())
        throw SiteError("the site holds no source");
    const auto speeds = SpeedsPerSource(site, layers, wind);
    double reach = 0;
    for (std::size_t k = 0; k < site.sources.size(); ++k) {
        const Source &source = site.sources[k];
        for (float speed : speeds[k]) {
            const SourceAtSpeed at = ChainAt(source, speed);
            const double limit = 0.05 * static_cast<double>(source.stack.MAC);
            WorkingValues working;
            // Past Xmn the axial value only falls: find the first whole metre below the
            // limit by doubling, then halving.
            double low = std::max(1.0, std::ceil(static_cast<double>(at.results.Xmn)));
            if (!(ConcentrationAt(static_cast<float>(low), at.stack, at.results, working) >= limit))
                low = 1;
            double high = low;
            while (high < ProfileDistanceLimit
                   && ConcentrationAt(static_cast<float>(high), at.stack, at.results, working) >= limit)
                high *= 2;
            high = std::min<double>(high, ProfileDistanceLimit);
            while (high - low > 1) {
                const double middle = std::floor((low + high) / 2);
                if (ConcentrationAt(static_cast<float>(middle), at.stack, at.results, working) >= limit)
                    low = middle;
                else
                    high = middle;
            }
            reach = std::max(reach, high);
        }
        if (progress && !progress(k + 1, site.sources.size()))
            throw SiteCancelled();
    }
    double xMin = site.sources.front().x;
    double xMax = xMin;
    double yMin = site.sources.front().y;
    double yMax = yMin;
    for (const Source &source : site.sources) {
        xMin = std::min(xMin, source.x);
        xMax = std::max(xMax, source.x);
        yMin = std::min(yMin, source.y);
        yMax = std::max(yMax, source.y);
    }
    xMin -= reach;
    yMin -= reach;
    xMax += reach;
    yMax += reach;
    const double area = (xMax - xMin + 1) * (yMax - yMin + 1);
    double step = std::max(1.0, std::floor(std::sqrt(area / static_cast<double>(maxReceptors))));
    Grid grid;
    for (;; step += 1) {
        grid.step = step;
        grid.xMin = std::floor(xMin / step) * step;
        grid.yMin = std::floor(yMin / step) * step;
        grid.columns = static_cast<int>(std::ceil((xMax - grid.xMin) / step)) + 1;
        grid.rows = static_cast<int>(std::ceil((yMax - grid.yMin) / step)) + 1;
        if (grid.receptors() <= maxReceptors)
            break;
    }
    return grid;
}

} // namespace talvex::site
