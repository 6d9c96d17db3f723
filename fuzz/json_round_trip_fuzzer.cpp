// JSON written and read again. The first generation comes from JSON text or,
// when the input starts with byte 1, from a Value built out of the remaining
// bytes. Reading back the text of a Value must give what the mapping predicts
// (testing/JsonRoundTrip.h), and the text of that must read back to itself.
// Writing and reading under a comma-decimal locale give the same. A first
// generation read from text must be json-c's own tree under the mapping, an
// integer outside int32 as the double nearest the integer json-c holds.

#include <Olvane.h>
#include <json-c/json.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/CommaLocale.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzedValue.h"
#include "testing/JsonRoundTrip.h"
#include "testing/TestValues.h"

using namespace olvane;
using olvane::testing::identical;
using olvane::testing::printed;

namespace {

// The Value json-c's tree maps to, through the public Value API. An integer is
// taken from the decimal text json-c prints for it, so its nearest double
// comes from strtod rather than from the reader's conversion.
Value fromJsonC(json_object* object) {
    Value result;
    switch (json_object_get_type(object)) {
        case json_type_null:
            break;
        case json_type_boolean:
            result = bool(json_object_get_boolean(object));
            break;
        case json_type_double:
            result = json_object_get_double(object);
            break;
        case json_type_int: {
            double d = std::strtod(json_object_to_json_string(object), nullptr);
            if (d >= INT32_MIN && d <= INT32_MAX)
                result = int32_t(d);
            else
                result = d;
            break;
        }
        case json_type_string:
            result = olvane::testing::cutAtZero(
                std::string(json_object_get_string(object), json_object_get_string_len(object)));
            break;
        case json_type_object: {
            json_object_object_foreach(object, key, child) {
                result.member(key) = fromJsonC(child);
            }
            break;
        }
        case json_type_array:
            for (size_t i = 0; i < json_object_array_length(object); ++i)
                result.item(uint32_t(i)) = fromJsonC(json_object_array_get_idx(object, i));
            break;
    }
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Value first;
    if (size > 0 && data[0] == 1) {
        first = olvane::testing::FuzzedValue(data + 1, size - 1).build();
    } else {
        const char* bytes = reinterpret_cast<const char*>(data);
        first.fromBuffer(bytes, int32_t(size), Json);
        json_tokener* tokener = json_tokener_new();
        json_object* root = json_tokener_parse_ex(tokener, bytes, int32_t(size));
        // A text that ends inside a comment with brackets open reads as
        // nothing, whatever value json-c hands back for it.
        const bool open =
            json_tokener_get_error(tokener) == json_tokener_success && tokener->depth > 0;
        json_tokener_free(tokener);
        Value expected = open ? Value() : fromJsonC(root);
        json_object_put(root);
        FUZZ_CHECK(identical(first, expected), "read %s\njson-c's tree %s",
                   printed(first, 400).c_str(), printed(expected, 400).c_str());
    }

    std::string text1 = first.toText(Json);
    Value second;
    second.fromText(text1, Json);
    Value expected = olvane::testing::jsonRoundTrip(first);
    FUZZ_CHECK(identical(second, expected), "text %s\nread %s\nexpected %s", text1.c_str(),
               printed(second, 400).c_str(), printed(expected, 400).c_str());

    // The text and what it reads as do not depend on the locale.
    std::string commaText;
    Value commaSecond;
    if (olvane::testing::underCommaLocale([&] {
            commaText = first.toText(Json);
            commaSecond.fromText(text1, Json);
        })) {
        FUZZ_CHECK(commaText == text1, "C: %s\ncomma: %s", text1.c_str(), commaText.c_str());
        FUZZ_CHECK(identical(commaSecond, second), "comma read %s",
                   printed(commaSecond, 400).c_str());
    }

    // From the second generation on the text is stable.
    std::string text2 = second.toText(Json);
    Value third;
    third.fromText(text2, Json);
    FUZZ_CHECK(identical(third, second), "text %s\nread %s", text2.c_str(),
               printed(third, 400).c_str());
    FUZZ_CHECK(third.toText(Json) == text2, "text %s", text2.c_str());
    return 0;
}
