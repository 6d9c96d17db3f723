// XML text of any bytes through both reading entry points. Besides the
// sanitizers, checks that the two ways of reading up to the first zero byte
// agree, that the TextError forms give the same Value and fail exactly when it
// is Null with a place inside the text, that a document reads as one member
// named after its root, that a written document reads back with that root,
// that from then on written text and tree are stable, and that the pretty
// text reads as the compact one, and that xmlLoss tells of what the reader
// made exactly when it cannot be written.

#include <Olvane.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "testing/TestValues.h"

using olvane::TextError;
using olvane::TextStyle;
using olvane::Value;
using olvane::Xml;
using olvane::testing::identical;
using olvane::testing::printed;

namespace {

bool isDocument(const Value& v) {
    return v.isArray() && v.itemCount() == 0 && v.memberCount() == 1;
}

// The TextError form read as the plain one did, and told a fault inside the
// bytes it read exactly when that gave Null.
void checkTextError(bool read, const Value& value, const TextError& error, const Value& plain,
                    const char* data, size_t size) {
    FUZZ_CHECK(identical(value, plain), "TextError form %s, plain %s", printed(value, 400).c_str(),
               printed(plain, 400).c_str());
    FUZZ_CHECK(read == !plain.isNull(), "read %d, plain %s, %s", int(read),
               printed(plain, 400).c_str(), error.message().c_str());
    if (read) return;
    size_t lines = size_t(std::count(data, data + size, '\n')) + 1;
    FUZZ_CHECK(!error.reason.empty() && error.offset <= size && error.line >= 1 &&
                   error.line <= lines && error.column >= 1 && error.column <= error.offset + 1,
               "%s at offset %llu of %zu bytes", error.message().c_str(),
               static_cast<unsigned long long>(error.offset), size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    std::string text = size > 0 ? std::string(bytes, size) : std::string();

    Value counted;
    counted.fromBuffer(bytes, int32_t(size), Xml);
    Value fromText;
    fromText.fromText(text, Xml);
    Value terminated;
    terminated.fromBuffer(text.c_str(), -1, Xml);

    FUZZ_CHECK(identical(fromText, terminated), "fromText %s, fromBuffer(-1) %s",
               printed(fromText, 400).c_str(), printed(terminated, 400).c_str());

    TextError error;
    Value told;
    bool read = told.fromBuffer(bytes, int32_t(size), Xml, error);
    checkTextError(read, told, error, counted, bytes, size);
    TextError textError;
    Value toldText;
    read = toldText.fromText(text, Xml, textError);
    checkTextError(read, toldText, textError, fromText, text.c_str(), std::strlen(text.c_str()));
    FUZZ_CHECK(counted.isNull() || isDocument(counted), "%s", printed(counted, 400).c_str());
    FUZZ_CHECK(fromText.isNull() || isDocument(fromText), "%s", printed(fromText, 400).c_str());

    // What cannot be written well-formed is written as "", anything else reads back.
    std::string written = counted.toText(Xml);
    // The reader makes nothing that writing leaves out: xmlLoss speaks
    // exactly when the text cannot be written at all.
    if (!counted.isNull()) {
        std::string loss = olvane::xmlLoss(counted);
        FUZZ_CHECK(loss.empty() == !written.empty(), "loss \"%s\", wrote %s", loss.c_str(),
                   written.c_str());
    }
    if (!written.empty()) {
        Value again;
        again.fromText(written, Xml);
        FUZZ_CHECK(isDocument(again) && again.memberBegin()->first == counted.memberBegin()->first,
                   "wrote %s\nread back %s", written.c_str(), printed(again, 400).c_str());
        // Writing loses what XML elements cannot tell apart (an empty String
        // from an empty element, "7" from 7, a list whose first item is
        // empty): from the second reading on, text and tree are stable.
        std::string rewritten = again.toText(Xml);
        FUZZ_CHECK(!rewritten.empty(), "wrote %s, then nothing", written.c_str());
        Value third;
        third.fromText(rewritten, Xml);
        FUZZ_CHECK(identical(third, again), "wrote %s\nread %s\nread back %s", rewritten.c_str(),
                   printed(again, 400).c_str(), printed(third, 400).c_str());
        FUZZ_CHECK(third.toText(Xml) == rewritten, "wrote %s", rewritten.c_str());

        std::string pretty = counted.toText(Xml, TextStyle::Pretty);
        Value fromPretty;
        fromPretty.fromText(pretty, Xml);
        FUZZ_CHECK(identical(fromPretty, again), "wrote %s\nread %s\nread back %s", pretty.c_str(),
                   printed(fromPretty, 400).c_str(), printed(again, 400).c_str());
    }
    return 0;
}
