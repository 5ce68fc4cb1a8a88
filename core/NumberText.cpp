/*
 * Reads typed text into a status and a double. ParseTypedNumber trims blanks, builds an ASCII copy
 * with '.' as the decimal point, and lets from_chars convert that copy. With ',' as decimal point,
 * "2,5E3" becomes 2.5e3 and yields 2500. The value counts only with status Ok; the other results
 * carry 0.
 */
#include "core/NumberText.h"

#include <charconv>
#include <cmath>
#include <string>

namespace kavra {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

TypedNumber ParseTypedNumber(std::string_view text, char decimalPoint) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    if (text.empty()) return {TypedNumberStatus::Empty, 0.0};

    // A plain ASCII copy with '.' as decimal point, which from_chars reads in any locale.
    std::string plain;
    plain.reserve(text.size());
    std::size_t i = 0;
    static constexpr std::string_view kUnicodeMinus = "\xE2\x88\x92";
    if (text.substr(0, kUnicodeMinus.size()) == kUnicodeMinus) {
        plain += '-';
        i = kUnicodeMinus.size();
    } else if (text[0] == '-' || text[0] == '+') {
        // from_chars accepts no leading plus, so it is dropped.
        if (text[0] == '-') plain += '-';
        i = 1;
    }
    bool mantissaDigits = false;
    bool seenPoint = false;
    bool groupSeparator = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            mantissaDigits = true;
            plain += c;
        } else if (c == decimalPoint && !seenPoint) {
            seenPoint = true;
            plain += '.';
        } else if (c == '.' || c == ',' || c == '\'' || c == ' ' || c == decimalPoint) {
            // A second decimal point reads like grouping too ("1.234.567").
            groupSeparator = true;
            plain += c;
        } else {
            break;
        }
    }
    // An e counts only after a mantissa digit and needs digits of its own; a bare "e5" is left
    // unread and fails the check below.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E') && mantissaDigits) {
        plain += 'e';
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) plain += text[i++];
        bool exponentDigits = false;
        while (i < text.size() && IsDigit(text[i])) {
            plain += text[i++];
            exponentDigits = true;
        }
        if (!exponentDigits) return {TypedNumberStatus::NotANumber, 0.0};
    }
    if (i != text.size() || !mantissaDigits) return {TypedNumberStatus::NotANumber, 0.0};
    // Tested after the syntax, so with '.' as the point "1,234" is a GroupSeparator but "1,23x" is
    // NotANumber. Such text could mean 1234 or 1.234, so no value is returned.
    if (groupSeparator) return {TypedNumberStatus::GroupSeparator, 0.0};

    double value = 0.0;
    const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Underflow to zero is harmless; only magnitudes beyond a double are refused.
        const bool tiny = plain.find("e-") != std::string::npos;
        // "1e400" is refused, while "1e-400" becomes 0 and "-1e-400" becomes -0.
        if (!tiny) return {TypedNumberStatus::OutOfRange, 0.0};
        return {TypedNumberStatus::Ok, plain[0] == '-' ? -0.0 : 0.0};
    }
    // from_chars stops at the first character it cannot use, so success alone does not show that
    // the whole copy was read.
    if (ec != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value)) {
        return {TypedNumberStatus::NotANumber, 0.0};
    }
    return {TypedNumberStatus::Ok, value};
}

}  // namespace kavra
