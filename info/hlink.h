#pragma once

// The information texts: the loader of the embedded texts, the information dialog with
// its link controls, and the three commands that show About, Help and License.
#include "hyperlink.h"
#include "infocommands.h"
#include "infodialog.h"
#include "textresource.h"
