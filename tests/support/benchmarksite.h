#pragma once

// The fixed site the site suites and the site benchmark share: twenty stacks of varied
// inputs within two kilometres, one substance, a 201 x 201 grid at 20 m, 360 wind
// directions and two wind speeds.

#include "site/sitefield.h"

namespace talvex::testing {

site::Site BenchmarkSite();
site::WindSet BenchmarkWind();
site::Grid BenchmarkGrid();

} // namespace talvex::testing
