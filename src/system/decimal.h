#pragma once
#include <cstdint>

// Decimal text to a signed 32-bit integer, the way the classic C conversion
// reads it: leading white space, an optional sign, digits up to the first
// other character, 0 when there are none. A number beyond the 32-bit range
// saturates to INT32_MIN or INT32_MAX, so callers with a range check reject
// it instead of seeing a wrapped or 64-bit value.
std::int32_t parse_int32(const char* text);

// The same for 64 bits (saturating to the signed 64-bit range).
std::int64_t parse_int64(const char* text);

// A 64-bit value narrowed the same way: beyond the 32-bit range it becomes
// INT32_MIN or INT32_MAX.
constexpr std::int32_t saturate_int32(std::int64_t value) {
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<std::int32_t>(value);
}

// The decimal text of value ("-" and digits, no padding), NUL-terminated, at
// out (room for 12 characters); returns the position of the NUL.
char* format_int32(char* out, std::int32_t value);
