#pragma once

// Floating-point faults of the calculation, detected through the IEEE status flags
// (<cfenv>) around each step and thrown with the texts the user sees in the error box.

#include <stdexcept>

namespace talvex {

class FloatingPointFault : public std::runtime_error
{
public:
    enum class Kind {
        InvalidOperation,
        DivisionByZero,
        Overflow,
    };

    explicit FloatingPointFault(Kind kind);

    Kind kind() const noexcept { return m_kind; }

    // "Invalid floating point operation", "Floating point division by zero",
    // "Floating point overflow"
    static const char *textOf(Kind kind) noexcept;

private:
    Kind m_kind;
};

// Clears the sticky status flags before a guarded piece of arithmetic.
void clearFloatingPointFlags() noexcept;

// Whether invalid operation, division by zero or overflow was flagged since the last clear.
bool floatingPointFaultRaised() noexcept;

// Throws FloatingPointFault when invalid operation, division by zero or overflow was
// flagged since the last clear. Underflow and inexact results are not faults.
void throwOnFloatingPointFault();

// Rounds an extended value to float as storing does: a value too large for a float is
// the overflow fault; a value too small becomes 0 or a subnormal.
float storeAsFloat(long double value);

} // namespace talvex
