#pragma once

// The information texts: the loader of the embedded texts, the information dialog with
// its link controls, and the three commands that show About, Help and License.
#include "info/hyperlink.h"
#include "info/infocommands.h"
#include "info/infodialog.h"
#include "info/textresource.h"
