// Validation of the ten typed inputs: what is stored, which message, and the overflow.
#include "calc/fpfault.h"
#include "calc/inputvalidation.h"
#include "tests/support/workedexamples.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <tuple>

namespace talvex {
namespace {

using Texts = std::array<std::string_view, InputFieldCount>;

// The first worked example as typed; the views read texts that live for the whole run.
const std::array<std::string, InputFieldCount> FirstExampleTexts = testing::InputTexts(testing::FirstExample);
const Texts FirstExample = std::apply([](const auto &...text) { return Texts{text...}; }, FirstExampleTexts);

TEST(InputValidation, GoodTextsAreStoredInTheirFields)
{
    SourceParameters s;
    const ValidationOutcome outcome = ConvertInputs(FirstExample, s, '.');
    EXPECT_TRUE(outcome.ok());
    EXPECT_EQ(s.MAC, 0.05f);
    EXPECT_EQ(s.H, 50.0f);
    EXPECT_EQ(s.D, 2.0f);
    EXPECT_EQ(s.dT, 100.0f);
    EXPECT_EQ(s.M, 20.0f);
    EXPECT_EQ(s.W0, 10.0f);
    EXPECT_EQ(s.Xf, 1.0f);
    EXPECT_EQ(s.A, 200.0f);
    EXPECT_EQ(s.F, 1.0f);
    EXPECT_EQ(s.U, 3.0f);
}

TEST(InputValidation, MessagesAndPartialStores)
{
    struct Case
    {
        const char *name;
        std::size_t zeroField;  // index set to "0", or InputFieldCount for none
        std::size_t emptyField; // index set to "", or InputFieldCount for none
        const char *message;
    };
    const Case cases[] = {
        {"zero only", 0, InputFieldCount, "Invalid input value(s)!\r\n\r\nGive values not equal zero (X<>0)."},
        {"conversion only", InputFieldCount, 9, "Invalid input value(s)!\r\n\r\nGive float/real numbers."},
        {"both", 3, 4,
         "Invalid input value(s)!\r\n\r\nGive values not equal zero (X<>0).\r\nAND\r\nGive float/real numbers."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Texts texts = FirstExample;
        if (c.zeroField < InputFieldCount)
            texts[c.zeroField] = "0";
        if (c.emptyField < InputFieldCount)
            texts[c.emptyField] = "";
        SourceParameters s;
        s.MAC = s.U = s.dT = s.M = -1; // earlier values that failing fields must keep
        const ValidationOutcome outcome = ConvertInputs(texts, s, '.');
        EXPECT_FALSE(outcome.ok());
        EXPECT_EQ(ValidationMessage(outcome), c.message);
        for (std::size_t i = 0; i < InputFieldCount; ++i) {
            const float stored = FieldOf(s, static_cast<InputField>(i));
            if (i == c.zeroField || i == c.emptyField)
                EXPECT_EQ(stored, (i == 0 || i == 9 || i == 3 || i == 4) ? -1.0f : 0.0f) << i;
            else
                EXPECT_NE(stored, 0.0f) << i; // the good fields are stored all the same
        }
    }
}

TEST(InputValidation, WrongSeparatorIsAConversionError)
{
    Texts texts = FirstExample;
    texts[0] = "0,05";
    SourceParameters s;
    EXPECT_TRUE(ConvertInputs(texts, s, '.').conversionError);
    EXPECT_TRUE(ConvertInputs(FirstExample, s, ',').ok() == false);
}

TEST(InputValidation, OverflowEndsValidationAtThatField)
{
    Texts texts = FirstExample;
    const std::string fortyDigits(40, '7');
    texts[4] = fortyDigits; // M
    SourceParameters s;
    try {
        ConvertInputs(texts, s, '.');
        ADD_FAILURE() << "no overflow";
    } catch (const FloatingPointFault &fault) {
        EXPECT_EQ(fault.kind(), FloatingPointFault::Kind::Overflow);
    }
    EXPECT_EQ(s.dT, 100.0f); // before it: stored
    EXPECT_EQ(s.M, 0.0f);    // the field itself: unchanged
    EXPECT_EQ(s.W0, 0.0f);   // after it: not read
    EXPECT_EQ(s.U, 0.0f);
}

} // namespace
} // namespace talvex
