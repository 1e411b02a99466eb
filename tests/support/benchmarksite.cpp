#include "tests/support/benchmarksite.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

namespace talvex::testing {

site::Site BenchmarkSite()
{
    // Heights, diameters, temperatures, flows and exit velocities of a plant's stacks,
    // from small boiler flues to a tall main stack; four of them with the settling law of
    // coarse dust (F = 2.5).
    struct Stack
    {
        double x, y;
        float h, d, dT, m, w0, f;
    };
    constexpr std::array<Stack, 20> stacks = {{
        {-850, -620, 120, 3.0f, 140, 18, 14, 1},  {-420, -910, 45, 1.2f, 60, 4, 9, 1},
        {-130, -480, 30, 0.8f, 35, 2.5f, 7, 1},   {260, -750, 80, 2.2f, 110, 11, 12, 1},
        {690, -940, 25, 0.6f, 20, 1.2f, 6, 2.5f}, {930, -300, 60, 1.6f, 90, 7, 11, 1},
        {-960, 80, 35, 1.0f, 45, 3, 8, 1},        {-560, 340, 100, 2.6f, 130, 15, 15, 1},
        {-220, 60, 20, 0.5f, 15, 0.8f, 5, 2.5f},  {110, 290, 55, 1.4f, 75, 6, 10, 1},
        {480, 20, 40, 1.1f, 50, 3.5f, 9, 1},      {820, 410, 90, 2.4f, 120, 13, 13, 1},
        {-780, 760, 28, 0.7f, 25, 1.5f, 6, 2.5f}, {-340, 940, 65, 1.8f, 95, 8, 12, 1},
        {40, 700, 32, 0.9f, 40, 2.2f, 7, 1},      {370, 860, 110, 2.8f, 150, 20, 16, 1},
        {700, 720, 22, 0.6f, 18, 1, 5, 2.5f},     {990, 980, 50, 1.3f, 70, 5, 10, 1},
        {-640, -250, 75, 2.0f, 100, 9, 12, 1},    {590, -520, 38, 1.0f, 55, 3, 8, 1},
    }};
    site::Site result;
    int number = 1;
    for (const Stack &stack : stacks) {
        site::Source source;
        source.name = "Stack " + std::to_string(number++);
        source.substance = "SO2";
        source.x = stack.x;
        source.y = stack.y;
        source.stack.MAC = 0.2f;
        source.stack.H = stack.h;
        source.stack.D = stack.d;
        source.stack.dT = stack.dT;
        source.stack.M = stack.m;
        source.stack.W0 = stack.w0;
        source.stack.Xf = 1;
        source.stack.A = 200;
        source.stack.F = stack.f;
        result.sources.push_back(source);
    }
    return result;
}

site::WindSet BenchmarkWind()
{
    return {site::DirectionsEvery(1), {1.5f, 4.0f}};
}

site::Grid BenchmarkGrid()
{
    return {-2000, -2000, 20, 201, 201};
}

namespace {

// A fixed sequence of numbers in [0, 1) (splitmix64): the standard library's
// distributions may differ between its versions.
class Sequence
{
public:
    double next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return static_cast<double>(z >> 11) * 0x1.0p-53;
    }
    double between(double low, double high) { return low + (high - low) * next(); }

private:
    std::uint64_t m_state = 35;
};

} // namespace

site::Site CitySite(int stacks, double side)
{
    // Boiler houses, works and incinerators: sulphur dioxide and nitrogen dioxide from hot
    // flues, and settling dust (F = 2.5 or 3) from cooler ones.
    struct Substance
    {
        const char *name;
        float mac;
    };
    constexpr std::array<Substance, 3> substances = {{{"SO2", 0.5f}, {"NO2", 0.2f}, {"Dust", 0.15f}}};
    Sequence random;
    site::Site city;
    for (int k = 0; k < stacks; ++k) {
        const Substance &substance = substances[static_cast<std::size_t>(k % 3)];
        site::Source source;
        source.name = "Stack " + std::to_string(k + 1);
        source.substance = substance.name;
        source.x = std::round(random.between(-side / 2, side / 2));
        source.y = std::round(random.between(-side / 2, side / 2));
        // Heights from 10 to 150 m, more low stacks than tall ones; the diameter and the
        // flow grow with the height.
        const double height = 10 + 140 * std::pow(random.next(), 2);
        source.stack.MAC = substance.mac;
        source.stack.H = static_cast<float>(std::round(height));
        source.stack.D = static_cast<float>(std::round(10 * (0.3 + height / 50 * random.between(0.5, 1.2))) / 10);
        source.stack.dT = static_cast<float>(std::round(k % 3 == 2 ? random.between(5, 60) : random.between(40, 160)));
        source.stack.M = static_cast<float>(std::round(100 * random.between(0.05, 0.3) * height / 10) / 100);
        source.stack.W0 = static_cast<float>(std::round(random.between(3, 18)));
        source.stack.Xf = 1;
        source.stack.A = 200;
        source.stack.F = k % 3 == 2 ? (random.next() < 0.33 ? 3.0f : 2.5f) : 1.0f;
        city.sources.push_back(source);
    }
    return city;
}

std::vector<site::Layer> CityLayers(const site::Site &city)
{
    std::vector<site::Layer> layers = site::LayersOf(city);
    for (site::Layer &layer : layers)
        layer.speeds = site::MethodSpeeds(city, layer);
    return layers;
}

site::WindSet CityWind(double directionStep)
{
    return {site::DirectionsEvery(directionStep), {}};
}

site::Grid CityGrid(double side, double step)
{
    const int receptors = static_cast<int>(std::round(side / step)) + 1;
    return {-side / 2, -side / 2, step, receptors, receptors};
}

} // namespace talvex::testing
