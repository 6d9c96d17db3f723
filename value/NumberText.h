#pragma once
// Conversions between numbers and text, independent of the process locale.

#include <cstddef>
#include <cstdint>
#include <string>

namespace olvane {

// Reads the bytes of text up to its first zero byte as a number: optional
// white space, then a decimal number as strtod reads it in the "C" locale
// (no hex floats, infinities or NaN), or a sign and 0x with hex digits as
// strtoul reads them (clamped to 4294967295, a minus negating modulo 2^32),
// then optional white space and nothing else. An out-of-range decimal gives
// an infinity and still counts as read.
bool parseNumber(const char* text, double& result) noexcept;

// True when the whole text, white space around it allowed, is a decimal or
// 0x hexadecimal integer with optional sign within -2147483647..2147483647;
// result is set to 0 first and holds the value only on success. White space
// only, a lone sign and a bare 0x read as 0. text may be null. The rule by
// which an XML leaf text is an Integer.
bool parseInteger(const char* text, int32_t& result) noexcept;

// The "%.14g" text of value in the "C" locale.
std::string formatNumber(double value);

// Truncation toward zero, saturated to the int32 range; NaN gives 0.
int32_t truncateToInt(double value) noexcept;

}  // namespace olvane
