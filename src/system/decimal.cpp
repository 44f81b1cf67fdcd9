/*
 * Converts between decimal text and signed integers. Both parsers share one template that gathers
 * the magnitude unsigned and applies the sign last, while the formatter collects digits backwards
 * and then reverses them.
 */
#include "system/decimal.h"

#include <cctype>

namespace {

// Reads sign and digits; the magnitude saturates at max_positive (one more
// for a minus sign).
template <typename Result>
Result parse_saturating(const char* text, std::uint64_t max_positive) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0 && std::isspace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        ++p;
    }
    const std::uint64_t limit = negative ? max_positive + 1 : max_positive;
    std::uint64_t magnitude = 0;
    while (*p >= '0' && *p <= '9') {
        const unsigned digit = *p - '0';
        // Tests before multiplying, so nothing overflows. With limit 2147483647 and magnitude
        // 214748364, digit 7 still fits, but digit 8 lowers the bound to 214748363 and saturates.
        // Later digits then keep it at the limit.
        if (magnitude > (limit - digit) / 10)
            magnitude = limit;
        else
            magnitude = magnitude * 10 + digit;
        ++p;
    }
    if (!negative || magnitude == 0) return static_cast<Result>(magnitude);
    // The most negative value has no positive counterpart: step around it.
    return static_cast<Result>(-static_cast<Result>(magnitude - 1) - 1);
}

}  // namespace

std::int32_t parse_int32(const char* text) {
    return parse_saturating<std::int32_t>(text, 0x7FFFFFFFull);
}

std::int64_t parse_int64(const char* text) {
    return parse_saturating<std::int64_t>(text, 0x7FFFFFFFFFFFFFFFull);
}

char* format_int32(char* out, std::int32_t value) {
    std::int64_t rest = value;
    if (rest < 0) {
        *out++ = '-';
        // Negating in 64 bits also works for INT32_MIN, whose magnitude 2147483648 just fills the
        // ten digits below.
        rest = -rest;
    }
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    while (count > 0) *out++ = digits[--count];
    *out = 0;
    return out;
}
