#pragma once
// Numbers typed by a user: one reading rule for every edit field of the program, whatever the
// user's locale. The locale's decimal separator is accepted, digit-group separators are not (a
// "0,625" that silently became 625 is worse than a refusal), and nothing non-finite gets through.

#include <string_view>

namespace kavra {

enum class TypedNumberStatus {
    Ok,
    Empty,           // nothing but blanks
    NotANumber,      // letters, a second sign, "nan", "inf", ...
    GroupSeparator,  // a separator that is not the decimal one
    OutOfRange,      // too large for a double
};

struct TypedNumber {
    TypedNumberStatus status = TypedNumberStatus::Empty;
    double value = 0.0;
    bool ok() const { return status == TypedNumberStatus::Ok; }
};

// Reads `text` (UTF-8) as a plain decimal number: optional sign, digits with at most one
// `decimalPoint`, optional exponent. Surrounding blanks are ignored; '.' and ',' other than the
// decimal point are digit-group separators. A minus may also be written as U+2212.
TypedNumber ParseTypedNumber(std::string_view text, char decimalPoint);

}  // namespace kavra
