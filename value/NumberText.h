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

// The "%.14g" text of value in the "C" locale.
std::string formatNumber(double value);

// Truncation toward zero, saturated to the int32 range; NaN gives 0.
int32_t truncateToInt(double value) noexcept;

}  // namespace olvane
