// JSON reading and writing when json-c runs out of memory: every allocation
// json-c makes while it parses or prints is made to fail in turn. json-c 0.16
// then leaves out what it was making and still reports success; the reader
// must say "out of memory" instead of handing over a different Value, and the
// writer must throw rather than return a text with a piece missing.

#include <Olvane.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <new>
#include <string>

#include "tests/TestAllocator.h"

using namespace olvane;
using olvane::testing::AllocationWindow;
using olvane::testing::armAllocationFailure;
using olvane::testing::windowAllocations;

// json-c's parse and print, as the library calls them, with a window around
// each: only json-c's own allocations fail, never the Value's.
extern "C" json_object* json_tokener_parse_ex(json_tokener* tokener, const char* text, int length) {
    using Parse = json_object* (*)(json_tokener*, const char*, int);
    static const Parse real = reinterpret_cast<Parse>(dlsym(RTLD_NEXT, "json_tokener_parse_ex"));
    AllocationWindow window;
    return real(tokener, text, length);
}

extern "C" const char* json_object_to_json_string_length(json_object* object, int flags,
                                                         size_t* length) {
    using Print = const char* (*)(json_object*, int, size_t*);
    static const Print real =
        reinterpret_cast<Print>(dlsym(RTLD_NEXT, "json_object_to_json_string_length"));
    AllocationWindow window;
    return real(object, flags, length);
}

namespace {

struct Document {
    const char* name;
    const char* text;
};

// Small, but with each kind of json-c object and each way of holding one.
const Document documents[] = {
    {"object", R"({"a":[1,2.5,"x",{"b":null}],"c":true,"d":"some text"})"},
    {"array", R"([[1,2],{"k":"v"},-3.25,"s",false,null,4000000000])"},
    {"string", R"("a string")"},
    {"integer", "12345"},
    {"null", "null"},
};

enum class Form { TextError, Plain, Buffer };

// Reads text with the failAt-th allocation of json-c's parse failing; true
// when json-c made fewer allocations than that.
bool readFailing(const std::string& text, Form form, long failAt, Value& value, bool& read,
                 TextError& error) {
    armAllocationFailure(failAt);
    value = Value(7);
    switch (form) {
        case Form::TextError:
            read = value.fromText(text, Json, error);
            break;
        case Form::Plain:
            value.fromText(text, Json);
            read = true;
            break;
        case Form::Buffer:
            read = value.fromBuffer(text.data(), int32_t(text.size()), Json, error);
            break;
    }
    const long made = windowAllocations();
    armAllocationFailure(0);
    return made < failAt;
}

class JsonMemoryTest : public ::testing::TestWithParam<Document> {};

TEST_P(JsonMemoryTest, ReadingTellsOutOfMemoryOrGivesTheWholeValue) {
    const std::string text = GetParam().text;
    for (Form form : {Form::TextError, Form::Plain, Form::Buffer}) {
        // Counted bytes that end in a bare number or literal leave json-c
        // waiting for more: each form is compared with itself.
        Value expected;
        bool expectRead = false;
        TextError fault;
        readFailing(text, form, 0, expected, expectRead, fault);
        long outOfMemory = 0;
        for (long failAt = 1;; ++failAt) {
            SCOPED_TRACE("form " + std::to_string(int(form)) + ", allocation " +
                         std::to_string(failAt) + " fails");
            Value value;
            bool read = false;
            TextError error;
            if (readFailing(text, form, failAt, value, read, error)) {
                EXPECT_EQ(read, expectRead);
                EXPECT_EQ(value, expected);
                break;
            }
            if (form == Form::Plain) {
                // Null is all the plain form can say.
                if (value != expected) {
                    EXPECT_TRUE(value.isNull()) << value;
                }
                outOfMemory += value.isNull() && !expected.isNull();
            } else if (read || error.reason == fault.reason) {
                EXPECT_EQ(read, expectRead);
                EXPECT_EQ(value, expected);
            } else {
                EXPECT_EQ(error.reason, "out of memory");
                EXPECT_TRUE(value.isNull()) << value;
                EXPECT_LE(error.offset, text.size());
                ++outOfMemory;
            }
        }
        // The sweep did make the parse run out.
        if (expectRead && !expected.isNull()) {
            EXPECT_GT(outOfMemory, 0);
        }
    }
}

TEST_P(JsonMemoryTest, WritingThrowsOrGivesTheWholeText) {
    Value value;
    value.fromText(GetParam().text, Json);
    const std::string expected = value.toText(Json);
    for (long failAt = 1;; ++failAt) {
        SCOPED_TRACE("allocation " + std::to_string(failAt) + " fails");
        armAllocationFailure(failAt);
        std::string text;
        bool threw = false;
        try {
            text = value.toText(Json);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        const long made = windowAllocations();
        armAllocationFailure(0);
        if (made < failAt) {
            EXPECT_FALSE(threw);
            EXPECT_EQ(text, expected);
            break;
        }
        if (!threw) {
            EXPECT_EQ(text, expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, JsonMemoryTest, ::testing::ValuesIn(documents),
                         [](const auto& test) { return std::string(test.param.name); });

// Without a failure, a parse that ends with errno already set by the caller
// is no fault, and the caller's errno is kept.
TEST(JsonMemory, CallersErrnoIsNeitherTakenNorLost) {
    errno = ENOMEM;
    Value value;
    TextError error;
    EXPECT_TRUE(value.fromText(R"({"a":[1,2]})", Json, error)) << error.reason;
    EXPECT_EQ(value, Value::object({{"a", Value::list({1, 2})}}));
    EXPECT_EQ(errno, ENOMEM);
    errno = 0;
}

}  // namespace
