/*
 * Turns a worked example into the forms the suites feed the program: source parameters, a
 * calculation run on them, one text per input field, and batch arguments of the form name=text.
 */
#include "tests/support/workedexamples.h"

#include <charconv>

namespace talvex::testing {

SourceParameters SourceOf(const WorkedExample &e)
{
    SourceParameters s;
    s.MAC = e.mac;
    s.H = e.h;
    s.D = e.d;
    s.dT = e.dT;
    s.M = e.m;
    s.W0 = e.w0;
    s.Xf = e.xf;
    s.A = e.a;
    s.F = e.f;
    s.U = e.u;
    return s;
}

CalculationData Calculated(const WorkedExample &example)
{
    CalculationData data;
    data.source = SourceOf(example);
    // No log callback, and '.' as the separator, matching the texts InputTexts() makes.
    RunCalculation(data, {}, '.');
    return data;
}

std::array<std::string, InputFieldCount> InputTexts(const WorkedExample &example)
{
    const SourceParameters source = SourceOf(example);
    std::array<std::string, InputFieldCount> texts;
    for (std::size_t i = 0; i < InputFieldCount; ++i) {
        char buffer[32];
        // Without a format, to_chars writes the shortest text that reads back to the same value,
        // always with '.', whatever the locale.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, FieldOf(source, static_cast<InputField>(i)));
        texts[i].assign(buffer, result.ptr);
    }
    return texts;
}

std::vector<std::string> BatchArgumentTexts(const WorkedExample &example)
{
    const std::array<std::string, InputFieldCount> texts = InputTexts(example);
    std::vector<std::string> arguments;
    for (std::size_t i = 0; i < InputFieldCount; ++i)
        arguments.push_back(std::string(InputFieldNames[i]) + '=' + texts[i]);
    return arguments;
}

} // namespace talvex::testing
