#pragma once

// The twelve results the results page shows, in the order of its fields
// (Edit10, Edit11, Edit12, Edit13, Edit14, Edit15, Edit16, Edit20, Edit21, Edit22, Edit23, Edit24).

#include "calc/mathunit.h"

#include <array>

namespace talvex {

struct ResultField
{
    const char *name;
    float DispersionResults::*member;
};

inline constexpr std::array<ResultField, 12> ShownResults = {{
    {"Cm", &DispersionResults::Cm},
    {"Cmn", &DispersionResults::Cmn},
    {"Xm", &DispersionResults::Xm},
    {"Xmn", &DispersionResults::Xmn},
    {"Vm", &DispersionResults::Vm},
    {"V1", &DispersionResults::V1},
    {"Hm", &DispersionResults::Hm},
    {"MTO", &DispersionResults::MTO},
    {"Um", &DispersionResults::Um},
    {"f", &DispersionResults::f},
    {"m", &DispersionResults::m},
    {"n", &DispersionResults::n},
}};

} // namespace talvex
