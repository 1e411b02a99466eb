#pragma once

// The worked examples the suites and benchmarks calculate, draw and type, in one place.

#include "calc/inputvalidation.h"
#include "calc/mathunit.h"

#include <array>
#include <string>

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

} // namespace talvex::testing
