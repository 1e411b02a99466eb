#pragma once

// The site report's sections on what the site is judged on: the control points' table, the
// protection zone's rhumbs, the map of the zones and points, and the checks that fail.

#include "site/siteoutputs.h"

namespace talvex::report {
class PageFlow;
}

namespace talvex::site {

// Adds the sections to the report; nothing when the run has neither points nor a zone.
void AddChecksSections(report::PageFlow &flow, const SiteRun &run);

} // namespace talvex::site
