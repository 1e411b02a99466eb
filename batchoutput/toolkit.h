#pragma once

// The outputs drawn or written with Qt need the toolkit but never a display: it is started
// on the offscreen platform the first time such an output is written.

#include "batchoutput/batchoutput.h"

namespace talvex {

// Starts the toolkit on the offscreen platform, once; a module whose command draws (the
// site's picture and report) calls it before it does.
void ensureToolkit();

// The output, starting the toolkit before it is written.
BatchOutput withToolkit(BatchOutput output);

} // namespace talvex
