// talvex-make-site-file SOURCES SETTINGS SITE.gpkg: writes a site file from a file of
// sources any GDAL reader opens and a table of settings (a CSV of the columns setting,
// name, value), as the site window saves it. The example site under docs/ is made with it.

#include "site/sitedocument.h"

#include <exception>
#include <iostream>

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::cerr << "usage: talvex-make-site-file SOURCES SETTINGS SITE.gpkg\n";
        return 1;
    }
    try {
        talvex::site::SiteDocument site = talvex::site::ReadSiteDocument(argv[1]);
        site.settings = talvex::site::ReadSiteSettings(argv[2]);
        talvex::site::WriteSiteDocument(argv[3], site);
    } catch (const std::exception &error) {
        std::cerr << "talvex-make-site-file: " << error.what() << '\n';
        return 2;
    }
    return 0;
}
