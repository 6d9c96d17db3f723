// The integer rule of XML leaf texts on any bytes, checked against a decision
// of our own. Over the bytes before the first zero byte, with white space
// being space and \t \n \v \f \r only, a non-empty text is accepted when it is
//
//     ws* [+-]? ( 0[xX] hex* | digit* ) ws*
//
// and the magnitude of its digits is at most 2147483647 (so -2147483648 is
// refused). White space only, a lone sign and a bare 0x read as 0.

#include <cstdint>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "value/NumberText.h"

namespace {

struct Decision {
    bool accepted = false;
    int64_t value = 0;
};

const char* const white = " \t\n\v\f\r";

Decision decide(const std::string& text) {
    Decision d;
    if (text.empty()) return d;
    std::size_t begin = text.find_first_not_of(white);
    if (begin == std::string::npos) {
        d.accepted = true;
        return d;
    }
    std::size_t end = text.find_last_not_of(white) + 1;
    std::string core = text.substr(begin, end - begin);

    bool negative = false;
    if (core[0] == '+' || core[0] == '-') {
        negative = core[0] == '-';
        core.erase(0, 1);
    }
    int base = 10;
    const char* allowed = "0123456789";
    if (core.size() >= 2 && core[0] == '0' && (core[1] == 'x' || core[1] == 'X')) {
        base = 16;
        allowed = "0123456789abcdefABCDEF";
        core.erase(0, 2);
    }
    if (core.find_first_not_of(allowed) != std::string::npos) return d;

    std::size_t significant = core.find_first_not_of('0');
    std::string digits = significant == std::string::npos ? "" : core.substr(significant);
    bool overflow = base == 10
                        ? digits.size() > 10 || (digits.size() == 10 && digits > "2147483647")
                        : digits.size() > 8 || (digits.size() == 8 && digits[0] > '7');
    if (overflow) return d;
    int64_t magnitude = digits.empty() ? 0 : std::stoll(digits, nullptr, base);
    d.accepted = true;
    d.value = negative ? -magnitude : magnitude;
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes =
        size > 0 ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
    Decision expected = decide(bytes.substr(0, bytes.find('\0')));
    int32_t result = 12345;
    bool accepted = olvane::parseInteger(bytes.c_str(), result);
    FUZZ_CHECK(accepted == expected.accepted, "\"%s\": expected %d", bytes.c_str(),
               expected.accepted);
    if (accepted)
        FUZZ_CHECK(result == expected.value, "\"%s\": %d, expected %lld", bytes.c_str(), result,
                   (long long)expected.value);
    int32_t untouched = 0;
    FUZZ_CHECK(!olvane::parseInteger(nullptr, untouched), "a null text");
    return 0;
}
