/*
 * Turns the floating-point environment's exception flags into a FloatingPointFault exception that
 * carries a kind and its text. Callers clear the flags before a calculation, then test them or
 * throw after it; storeAsFloat narrows a long double and throws on NaN or infinity.
 */
#include "calc/fpfault.h"

#include <cfenv>
#include <cmath>

namespace talvex {

FloatingPointFault::FloatingPointFault(Kind kind)
    : std::runtime_error(textOf(kind))
    , m_kind(kind)
{
}

const char *FloatingPointFault::textOf(Kind kind) noexcept
{
    switch (kind) {
    case Kind::InvalidOperation:
        return "Invalid floating point operation";
    case Kind::DivisionByZero:
        return "Floating point division by zero";
    case Kind::Overflow:
        return "Floating point overflow";
    }
    // Reached only for a Kind value outside the three enumerators.
    return "Floating point error";
}

void clearFloatingPointFlags() noexcept
{
    std::feclearexcept(FE_ALL_EXCEPT);
}

namespace {
constexpr int FaultFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
}

bool floatingPointFaultRaised() noexcept
{
    return std::fetestexcept(FaultFlags) != 0;
}

void throwOnFloatingPointFault()
{
    // When several flags are raised, invalid operation wins, then division by zero, then overflow;
    // underflow and inexact are never tested.
    const int raised = std::fetestexcept(FaultFlags);
    if (raised & FE_INVALID)
        throw FloatingPointFault(FloatingPointFault::Kind::InvalidOperation);
    if (raised & FE_DIVBYZERO)
        throw FloatingPointFault(FloatingPointFault::Kind::DivisionByZero);
    if (raised & FE_OVERFLOW)
        throw FloatingPointFault(FloatingPointFault::Kind::Overflow);
}

float storeAsFloat(long double value)
{
    // The conversion itself raises FE_OVERFLOW on x86, but a NaN or an infinity that
    // came in without a flag must be caught as well.
    if (std::isnan(value))
        throw FloatingPointFault(FloatingPointFault::Kind::InvalidOperation);
    // Reading the volatile float back makes the check test the narrowed value: 1e39L becomes
    // infinity here and throws Overflow.
    const volatile float stored = static_cast<float>(value);
    if (std::isinf(stored))
        throw FloatingPointFault(FloatingPointFault::Kind::Overflow);
    return stored;
}

} // namespace talvex
