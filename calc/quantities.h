#pragma once

// What each quantity of a calculation is: its symbol, a description that says what it
// means, its unit and the name of the field under which files we write carry it. The
// results page, the spreadsheet export, the report, the zone files and the batch tool
// read their quantities here; a window or file whose texts are fixed keeps them where it
// writes them and takes only the members and their order from this table.

#include "calc/inputvalidation.h"
#include "calc/mathunit.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace talvex {

struct InputQuantity
{
    InputField id;
    float SourceParameters::*member;
    std::string_view symbol;      // as the logs, the batch tool and the report name it
    std::string_view description; // what the value is, in a phrase
    std::string_view unit;        // typeset in UTF-8; empty for a pure number
    std::string_view field;       // the attribute name in files we write
};

struct ResultQuantity
{
    float DispersionResults::*member;
    std::string_view symbol;
    std::string_view description;
    std::string_view unit;
    std::string_view field;
    // One sentence for a reader whom the value may surprise; empty when it needs none.
    std::string_view explanation;
};

// The ten inputs in InputField order (the order of the input page).
inline constexpr std::array<InputQuantity, InputFieldCount> InputQuantities = {{
    {InputField::MAC, &SourceParameters::MAC, "MAC", "maximum acceptable ground-level concentration", "mg/m³",
     "input_MAC"},
    {InputField::H, &SourceParameters::H, "H", "height of the stack above ground", "m", "input_H"},
    {InputField::D, &SourceParameters::D, "D", "diameter of the stack's mouth", "m", "input_D"},
    {InputField::dT, &SourceParameters::dT, "dT", "temperature difference between the emitted gas and the air", "K",
     "input_dT"},
    {InputField::M, &SourceParameters::M, "M", "mass flow of the pollutant", "g/s", "input_M"},
    {InputField::W0, &SourceParameters::W0, "W0", "mean exit velocity of the gas", "m/s", "input_W0"},
    {InputField::Xf, &SourceParameters::Xf, "Xf", "effectiveness of the pollutant (enters no formula)", "%",
     "input_Xf"},
    {InputField::A, &SourceParameters::A, "A", "stratification coefficient of the atmosphere", "s^1/3·m³·K^1/3/g",
     "input_A"},
    {InputField::F, &SourceParameters::F, "F", "settling coefficient of the pollutant (1 for gases)", "", "input_F"},
    {InputField::U, &SourceParameters::U, "U", "wind velocity of the profile and the map", "m/s", "input_U"},
}};

// The fifteen results in the order the chain computes them (the order of declaration).
inline constexpr std::array<ResultQuantity, 15> ResultQuantities = {{
    {&DispersionResults::Cm, "Cm", "worst-case ground-level concentration, at wind velocity Um", "mg/m³", "result_Cm",
     ""},
    {&DispersionResults::m, "m", "dimensionless factor of the exit conditions, from f", "", "result_m", ""},
    {&DispersionResults::f, "f", "dimensionless exit parameter", "", "result_f", ""},
    {&DispersionResults::n, "n", "dimensionless factor of the plume rise, from Vm", "", "result_n", ""},
    {&DispersionResults::Vm, "Vm", "dimensionless velocity parameter", "", "result_Vm", ""},
    {&DispersionResults::V1, "V1", "volume flow of the emitted gas", "m³/s", "result_V1", ""},
    {&DispersionResults::Xm, "Xm", "distance of the highest concentration Cm from the stack", "m", "result_Xm", ""},
    {&DispersionResults::d, "d", "dimensionless distance factor", "", "result_d", ""},
    {&DispersionResults::Um, "Um", "dangerous wind velocity, at which the concentration is highest", "m/s", "result_Um",
     ""},
    {&DispersionResults::Cmn, "Cmn", "highest ground-level concentration at wind velocity U", "mg/m³", "result_Cmn",
     ""},
    {&DispersionResults::r, "r", "ratio Cmn / Cm at wind velocity U", "", "result_r", ""},
    {&DispersionResults::Xmn, "Xmn", "distance of the highest concentration Cmn from the stack", "m", "result_Xmn", ""},
    {&DispersionResults::p, "p", "ratio Xmn / Xm at wind velocity U", "", "result_p", ""},
    {&DispersionResults::Hm, "Hm", "stack height at which Cm would just reach MAC", "m", "result_Hm",
     "Hm is not a height of this stack: it is the height the stack would need for its worst-case concentration "
     "Cm to equal MAC, so an Hm far above H says that the stack is much too low for this emission."},
    {&DispersionResults::MTO, "MTO", "maximum tolerable outflow, at which Cm just reaches MAC", "g/s", "result_MTO",
     "MTO is the largest mass flow this stack may emit for its worst-case concentration Cm to stay at MAC; "
     "a mass flow M above MTO means that MAC is exceeded."},
}};

// The record of the result stored in `member`.
constexpr const ResultQuantity &ResultOf(float DispersionResults::*member)
{
    for (const ResultQuantity &quantity : ResultQuantities) {
        if (quantity.member == member)
            return quantity;
    }
    throw "not a result"; // unreachable for every member of DispersionResults
}

// The record of an input.
constexpr const InputQuantity &InputOf(InputField field)
{
    return InputQuantities[static_cast<std::size_t>(field)];
}

// The twelve results the results page shows, in the order of its fields (Edit10, Edit11,
// Edit12, Edit13, Edit14, Edit15, Edit16, Edit20, Edit21, Edit22, Edit23, Edit24).
inline constexpr std::array<ResultQuantity, 12> ShownResults = {
    ResultOf(&DispersionResults::Cm),  ResultOf(&DispersionResults::Cmn), ResultOf(&DispersionResults::Xm),
    ResultOf(&DispersionResults::Xmn), ResultOf(&DispersionResults::Vm),  ResultOf(&DispersionResults::V1),
    ResultOf(&DispersionResults::Hm),  ResultOf(&DispersionResults::MTO), ResultOf(&DispersionResults::Um),
    ResultOf(&DispersionResults::f),   ResultOf(&DispersionResults::m),   ResultOf(&DispersionResults::n),
};

namespace detail {
constexpr bool inputsInFieldOrder()
{
    for (std::size_t i = 0; i < InputFieldCount; ++i) {
        if (static_cast<std::size_t>(InputQuantities[i].id) != i
            || InputQuantities[i].symbol != std::string_view(InputFieldNames[i]))
            return false;
    }
    return true;
}
} // namespace detail
static_assert(detail::inputsInFieldOrder(), "the inputs' records follow InputField and its names");

} // namespace talvex
