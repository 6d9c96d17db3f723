// JSON text of any bytes through both reading entry points. Besides the
// sanitizers, checks that the two ways of reading up to the first zero byte
// agree, that whatever was read can be written, and that the TextError forms
// give the plain forms' Value and fail exactly where json-c does, at a place
// inside the text.

#include <Olvane.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "testing/TestValues.h"
#include "testing/TextErrorCheck.h"

using olvane::Json;
using olvane::Value;
using olvane::testing::identical;
using olvane::testing::printed;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    std::string text = size > 0 ? std::string(bytes, size) : std::string();

    Value counted;
    counted.fromBuffer(bytes, int32_t(size), Json);
    Value fromText;
    fromText.fromText(text, Json);
    Value terminated;
    terminated.fromBuffer(text.c_str(), -1, Json);

    FUZZ_CHECK(identical(fromText, terminated), "fromText %s, fromBuffer(-1) %s",
               printed(fromText, 400).c_str(), printed(terminated, 400).c_str());
    // Reading an Array never yields an empty one.
    FUZZ_CHECK(!counted.isArray() || counted.itemCount() + counted.memberCount() > 0, "%s",
               printed(counted, 400).c_str());

    std::string forms = olvane::testing::checkTextErrorForms(bytes, size);
    FUZZ_CHECK(forms.empty(), "%s", forms.c_str());

    // Only what JSON has no text for writes nothing: Null, and NaN or an
    // infinity alone (json-c reads NaN, Infinity and numbers beyond the
    // double range).
    std::string written = counted.toText(Json);
    const bool noText = counted.isNull() ||
                        (counted.type() == olvane::Number && !std::isfinite(counted.asNumber()));
    FUZZ_CHECK(noText == written.empty(), "%s wrote \"%s\"", printed(counted, 400).c_str(),
               written.c_str());
    return 0;
}
