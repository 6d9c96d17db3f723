// JSON written and read again. The first generation comes from JSON text or,
// when the input starts with byte 1, from a Value built out of the remaining
// bytes. Reading back the text of a Value must give what the mapping predicts
// (tests/JsonRoundTrip.h), and the text of that must read back to itself.
// Writing and reading under a comma-decimal locale give the same.

#include <Olvane.h>

#include <cstdint>
#include <string>

#include "fuzz/CommaLocale.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzedValue.h"
#include "tests/JsonRoundTrip.h"
#include "tests/SameValue.h"

using namespace olvane;
using olvane::testing::describe;
using olvane::testing::sameValue;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Value first;
    if (size > 0 && data[0] == 1) {
        first = olvane::testing::FuzzedValue(data + 1, size - 1).build();
    } else {
        first.fromBuffer(reinterpret_cast<const char*>(data), int32_t(size), Json);
    }

    std::string text1 = first.toText(Json);
    Value second;
    second.fromText(text1, Json);
    Value expected = olvane::testing::jsonRoundTrip(first);
    FUZZ_CHECK(sameValue(second, expected), "text %s\nread %s\nexpected %s", text1.c_str(),
               describe(second).c_str(), describe(expected).c_str());

    // The text and what it reads as do not depend on the locale.
    std::string commaText;
    Value commaSecond;
    if (olvane::testing::underCommaLocale([&] {
            commaText = first.toText(Json);
            commaSecond.fromText(text1, Json);
        })) {
        FUZZ_CHECK(commaText == text1, "C: %s\ncomma: %s", text1.c_str(), commaText.c_str());
        FUZZ_CHECK(sameValue(commaSecond, second), "comma read %s", describe(commaSecond).c_str());
    }

    // From the second generation on the text is stable.
    std::string text2 = second.toText(Json);
    Value third;
    third.fromText(text2, Json);
    FUZZ_CHECK(sameValue(third, second), "text %s\nread %s", text2.c_str(),
               describe(third).c_str());
    FUZZ_CHECK(third.toText(Json) == text2, "text %s", text2.c_str());
    return 0;
}
