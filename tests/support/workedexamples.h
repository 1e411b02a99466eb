#pragma once

// The worked examples the suites and benchmarks calculate, draw and type, in one place.

#include "calc/inputvalidation.h"
#include "calc/mathunit.h"

#include <array>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace talvex::testing {

// The ten inputs in the order the window's fields are read (InputField order).
struct WorkedExample
{
    float mac, h, d, dT, m, w0, xf, a, f, u;
};

inline constexpr WorkedExample FirstExample{0.05f, 50, 2, 100, 20, 10, 1, 200, 1, 3};
inline constexpr WorkedExample SecondExample{0.1f, 30, 1, 20, 5, 5, 1, 200, 2, 5};
inline constexpr WorkedExample ThirdExample{0.02f, 20, 0.5f, 10, 2, 2, 1, 160, 2.5f, 0.4f};

SourceParameters SourceOf(const WorkedExample &example);

// The example calculated the way the main window calculates it ('.' as the separator of
// the log texts, which are dropped).
CalculationData Calculated(const WorkedExample &example);

// The ten inputs as a user types them, in InputField order, with '.' as the decimal
// separator: the shortest text that reads back as the same float ("0.05", "2.5").
std::array<std::string, InputFieldCount> InputTexts(const WorkedExample &example);

// The ten NAME=VALUE arguments of talvex-batch for the example, in InputField order
// ("MAC=0.05", "H=50", ...).
std::vector<std::string> BatchArgumentTexts(const WorkedExample &example);

// What `make` builds of the first worked example with another MAC (its calculation, its
// report), built the first time a MAC is asked for and kept: benchmarks compare the same
// stack at several MACs without timing the building.
template <typename Made> class FirstExampleByMac
{
public:
    explicit FirstExampleByMac(std::function<Made(const WorkedExample &)> make)
        : m_make(std::move(make))
    {
    }

    const Made &operator()(float mac)
    {
        auto found = m_made.find(mac);
        if (found == m_made.end()) {
            WorkedExample example = FirstExample;
            example.mac = mac;
            found = m_made.emplace(mac, m_make(example)).first;
        }
        return found->second;
    }

private:
    std::function<Made(const WorkedExample &)> m_make;
    std::map<float, Made> m_made;
};

} // namespace talvex::testing
