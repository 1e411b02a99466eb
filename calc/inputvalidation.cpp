/*
 * Turns the ten typed input texts into the float fields of SourceParameters. ConvertInputs walks
 * the fields by index, lets FieldOf pick each member and CheckInput parse, refuse or store it.
 * ValidationMessage then builds the user's text from the flags it collected.
 */
#include "calc/inputvalidation.h"

#include "calc/numbertext.h"

namespace talvex {

float &FieldOf(SourceParameters &s, InputField field)
{
    switch (field) {
    case InputField::MAC:
        return s.MAC;
    case InputField::H:
        return s.H;
    case InputField::D:
        return s.D;
    case InputField::dT:
        return s.dT;
    case InputField::M:
        return s.M;
    case InputField::W0:
        return s.W0;
    case InputField::Xf:
        return s.Xf;
    case InputField::A:
        return s.A;
    case InputField::F:
        return s.F;
    case InputField::U:
        return s.U;
    }
    // An InputField value outside the named ones gets here and yields MAC.
    return s.MAC;
}

float FieldOf(const SourceParameters &s, InputField field)
{
    return FieldOf(const_cast<SourceParameters &>(s), field);
}

InputCheck CheckInput(std::string_view text, float &value, char decimalSeparator)
{
    const std::optional<double> number = ParseNumber(text, decimalSeparator);
    if (!number)
        return InputCheck::NotANumber;
    // The test is on the parsed double, so "0,000" and "-0" are both Zero.
    if (*number == 0)
        return InputCheck::Zero;
    value = StoreInput(*number);
    return InputCheck::Ok;
}

ValidationOutcome ConvertInputs(const std::array<std::string_view, InputFieldCount> &texts, SourceParameters &source,
                                char decimalSeparator)
{
    ValidationOutcome outcome;
    for (std::size_t i = 0; i < InputFieldCount; ++i) {
        // Index i is cast to InputField, so texts must follow InputField order. CheckInput writes
        // straight into source, but only on Ok.
        switch (CheckInput(texts[i], FieldOf(source, static_cast<InputField>(i)), decimalSeparator)) {
        case InputCheck::NotANumber:
            // The loop never stops early, so both flags can end up set.
            outcome.conversionError = true;
            break;
        case InputCheck::Zero:
            outcome.zeroValue = true;
            break;
        case InputCheck::Ok:
            break;
        }
    }
    return outcome;
}

std::string ValidationMessage(const ValidationOutcome &outcome)
{
    // The combined case comes first; otherwise either single-flag branch would catch it.
    if (outcome.zeroValue && outcome.conversionError)
        return "Invalid input value(s)!\r\n\r\nGive values not equal zero (X<>0).\r\nAND\r\nGive float/real numbers.";
    if (outcome.zeroValue)
        return "Invalid input value(s)!\r\n\r\nGive values not equal zero (X<>0).";
    if (outcome.conversionError)
        return "Invalid input value(s)!\r\n\r\nGive float/real numbers.";
    return {};
}

} // namespace talvex
