#pragma once

// The chart library's header spells its signal sections and two loops with the plain
// keywords, which this project switches off (QT_NO_KEYWORDS); lend it those keywords for
// the one include.
#ifndef signals
#define signals Q_SIGNALS
#define TALVEX_LENT_SIGNALS
#endif
#ifndef foreach
#define foreach Q_FOREACH
#define TALVEX_LENT_FOREACH
#endif
#include <qcustomplot.h>
#ifdef TALVEX_LENT_SIGNALS
#undef signals
#undef TALVEX_LENT_SIGNALS
#endif
#ifdef TALVEX_LENT_FOREACH
#undef foreach
#undef TALVEX_LENT_FOREACH
#endif
