/*
 * Runs typed texts through ParseTypedNumber and compares the status and, where it is Ok, the
 * value. The decimal point is an argument, so both conventions are tested without changing the
 * locale. A separator that is not the decimal point is refused, not guessed at: "1,250" is 1.25
 * under ',' but GroupSeparator under '.'.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/NumberText.h"

using kavra::ParseTypedNumber;
using kavra::TypedNumberStatus;

namespace {

// One text with its expected result. The value counts only when the status is Ok; elsewhere the 0
// is a filler. Underflow is accepted and gives 0 ("1e-400"), but overflow is OutOfRange ("1e400").
// Letters outweigh a separator, so "1,5abc" is NotANumber. One literal is split before its "3"
// because a hex escape would otherwise take that digit in.
struct Case {
    const char* text;
    char point;
    TypedNumberStatus status;
    double value;
};

// Typed text under a decimal point of '.' (C, en_US) or ',' (de_DE).
const Case kCases[] = {
    {"0,625", '.', TypedNumberStatus::GroupSeparator, 0},
    {"0.625", '.', TypedNumberStatus::Ok, 0.625},
    {"1,250", '.', TypedNumberStatus::GroupSeparator, 0},
    {"1.5", '.', TypedNumberStatus::Ok, 1.5},
    {"1,5", '.', TypedNumberStatus::GroupSeparator, 0},
    {"nan", '.', TypedNumberStatus::NotANumber, 0},
    {"", '.', TypedNumberStatus::Empty, 0},
    {"0,625", ',', TypedNumberStatus::Ok, 0.625},
    {"0.625", ',', TypedNumberStatus::GroupSeparator, 0},
    {"1,250", ',', TypedNumberStatus::Ok, 1.25},
    {"1.5", ',', TypedNumberStatus::GroupSeparator, 0},
    {"1,5", ',', TypedNumberStatus::Ok, 1.5},
    {"nan", ',', TypedNumberStatus::NotANumber, 0},
    {"", ',', TypedNumberStatus::Empty, 0},
    // Signs, exponents and blanks.
    {"  -2.5e3 ", '.', TypedNumberStatus::Ok, -2500},
    {"+.5", '.', TypedNumberStatus::Ok, 0.5},
    {"7.", '.', TypedNumberStatus::Ok, 7},
    {"\xE2\x88\x92"
     "3",
     '.', TypedNumberStatus::Ok, -3},
    {"1E-2", '.', TypedNumberStatus::Ok, 0.01},
    {"1e-400", '.', TypedNumberStatus::Ok, 0},
    {"1e400", '.', TypedNumberStatus::OutOfRange, 0},
    {"1.2.3", '.', TypedNumberStatus::GroupSeparator, 0},
    {"1 250", '.', TypedNumberStatus::GroupSeparator, 0},
    {"1'250", '.', TypedNumberStatus::GroupSeparator, 0},
    {"inf", '.', TypedNumberStatus::NotANumber, 0},
    {"-inf", '.', TypedNumberStatus::NotANumber, 0},
    {"Infinity", '.', TypedNumberStatus::NotANumber, 0},
    {"0x10", '.', TypedNumberStatus::NotANumber, 0},
    {"1e", '.', TypedNumberStatus::NotANumber, 0},
    {"1e+", '.', TypedNumberStatus::NotANumber, 0},
    {"--1", '.', TypedNumberStatus::NotANumber, 0},
    {"-", '.', TypedNumberStatus::NotANumber, 0},
    {".", '.', TypedNumberStatus::NotANumber, 0},
    {"12abc", '.', TypedNumberStatus::NotANumber, 0},
    {"1,5abc", '.', TypedNumberStatus::NotANumber, 0},
};

}  // namespace

TEST(TypedNumber, TableOfTexts) {
    for (const Case& c : kCases) {
        // Names the text and decimal point in a failure, as all rows share the same checks.
        SCOPED_TRACE(std::string("\"") + c.text + "\" with decimal point '" + c.point + "'");
        const auto n = ParseTypedNumber(c.text, c.point);
        EXPECT_EQ(n.status, c.status);
        if (c.status == TypedNumberStatus::Ok) {
            EXPECT_DOUBLE_EQ(n.value, c.value);
        }
    }
}

TEST(TypedNumber, ExactDigitsReadExactly) {
    // The same double as the C library gives for the same digits.
    const auto n = ParseTypedNumber("0.1234567890123456789", '.');
    ASSERT_TRUE(n.ok());
    // Compared with EXPECT_EQ, not within a few units in the last place, so the parser must round
    // as the compiler does for this literal.
    EXPECT_EQ(n.value, 0.1234567890123456789);
    const auto m = ParseTypedNumber("-0", '.');
    ASSERT_TRUE(m.ok());
    // -0.0 equals 0.0, so only the sign bit shows that the minus was kept.
    EXPECT_TRUE(std::signbit(m.value));
}
