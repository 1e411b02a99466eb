#pragma once

// The worked examples the graph suites and benchmarks draw, calculated the way the main
// window calculates them.

#include "calc/mathunit.h"

namespace talvex::testing {

struct WorkedExample
{
    float mac, h, d, dT, m, w0, xf, a, f, u;
};

inline constexpr WorkedExample FirstExample{0.05f, 50, 2, 100, 20, 10, 1, 200, 1, 3};
inline constexpr WorkedExample SecondExample{0.1f, 30, 1, 20, 5, 5, 1, 200, 2, 5};
inline constexpr WorkedExample ThirdExample{0.02f, 20, 0.5f, 10, 2, 2, 1, 160, 2.5f, 0.4f};

inline CalculationData Calculated(const WorkedExample &e)
{
    CalculationData data;
    SourceParameters &s = data.source;
    s.MAC = e.mac;
    s.H = e.h;
    s.D = e.d;
    s.dT = e.dT;
    s.M = e.m;
    s.W0 = e.w0;
    s.Xf = e.xf;
    s.A = e.a;
    s.F = e.f;
    s.U = e.u;
    RunCalculation(
        data, [](const std::string &) {}, '.');
    return data;
}

} // namespace talvex::testing
