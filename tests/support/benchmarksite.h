#pragma once

// The fixed sites the site suites and the site benchmark share.
//
// The plant: twenty stacks of varied inputs within two kilometres, one substance, a
// 201 x 201 grid at 20 m, 360 wind directions and two wind speeds.
//
// The city: `stacks` stacks of varied inputs and three substances scattered over
// `side` x `side` metres around the origin, drawn from a fixed sequence (the same site on
// every machine), and a grid over the same square; CityLayers gives each layer its method
// speeds, and the wind set holds directions only.

#include "site/sitefield.h"

namespace talvex::testing {

site::Site BenchmarkSite();
site::WindSet BenchmarkWind();
site::Grid BenchmarkGrid();

site::Site CitySite(int stacks = 2000, double side = 20'000);
std::vector<site::Layer> CityLayers(const site::Site &city);
site::WindSet CityWind(double directionStep = 1);
site::Grid CityGrid(double side = 20'000, double step = 100);

} // namespace talvex::testing
