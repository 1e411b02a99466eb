// write_city_site CITY.gpkg: writes the city benchmark's site (2,000 stacks of three
// substances over 20 x 20 km, the 201 x 201 grid at 100 m, every degree, the method's
// speeds) as a site file, so the programs themselves can be timed on it: talvex-batch
// --site, and talvex-site-mpi with any number of ranks (bench/site/mpi_city.sh).

#include "site/sitedocument.h"
#include "tests/support/benchmarksite.h"

#include <exception>
#include <iostream>

int main(int argc, char **argv)
{
    using namespace talvex;
    if (argc != 2) {
        std::cerr << "usage: write_city_site CITY.gpkg\n";
        return 1;
    }
    try {
        const site::Grid grid = testing::CityGrid();
        site::SiteDocument city;
        city.sources = testing::CitySite().sources;
        city.systemName = "local metres";
        city.settings.extent = {grid.xMin, grid.yMin, grid.xMin + grid.step * (grid.columns - 1),
                                grid.yMin + grid.step * (grid.rows - 1)};
        city.settings.step = grid.step;
        city.settings.directionStep = 1;
        city.settings.speedRule = site::SpeedRule::Method;
        site::WriteSiteDocument(argv[1], city);
    } catch (const std::exception &error) {
        std::cerr << "write_city_site: " << error.what() << '\n';
        return 2;
    }
    return 0;
}
