#pragma once
// Shared by the hostile input tests of each format: a case is some bytes and
// what each reading entry point must make of them; every case is read every
// way and must give back the memory it took.

#include <Olvane.h>
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "testing/TestValues.h"
#include "tests/HeapInUse.h"

namespace olvane::testing {

constexpr std::size_t MiB = std::size_t(1) << 20;

// glibc counts the small blocks its per-thread cache holds on to as in use,
// so a few KiB may stay behind after a clean call. Any real loss here is of
// megabytes; small leaks are LeakSanitizer's to find in the sanitizer build.
constexpr std::size_t heapSlack = 64 * 1024;

using Expectation = std::function<::testing::AssertionResult(const Value&)>;

struct ReadCase {
    const char* name;
    std::function<std::string()> bytes;  // made when the case runs: some are 100 MB
    Expectation text;            // fromText, and fromBuffer with -1 (both stop at a zero byte)
    Expectation counted;         // fromBuffer with all the bytes
    SerialFormat format = Json;  // each table sets its own
};

inline void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

inline std::string caseName(const ::testing::TestParamInfo<ReadCase>& info) {
    return testName(info.param.name);
}

inline Expectation isNull() {
    return [](const Value& v) {
        return v.isNull() ? ::testing::AssertionSuccess()
                          : ::testing::AssertionFailure() << printed(v);
    };
}

inline Expectation is(Value expected) {
    return [expected](const Value& v) {
        if (v == expected) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << printed(v) << ", expected " << printed(expected);
    };
}

// An Array of items only, or of members only, with that many.
inline Expectation hasItems(uint32_t count) {
    return [count](const Value& v) {
        if (v.isArray() && v.itemCount() == count && v.memberCount() == 0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << v.itemCount() << " items, " << v.memberCount() << " members";
    };
}

inline Expectation hasMembers(uint32_t count) {
    return [count](const Value& v) {
        if (v.isArray() && v.memberCount() == count && v.itemCount() == 0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << v.itemCount() << " items, " << v.memberCount() << " members";
    };
}

inline Expectation hasMemberNamed(const std::string& name) {
    return [name](const Value& v) {
        if (v.memberCount() == 1 && v.itemCount() == 0 && v.memberBegin()->first == name)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << printed(v, 40);
    };
}

// The first use of a format makes its serializer, which registers its
// destruction at exit: do that before any heap is compared.
inline void warmUp(SerialFormat format) {
    Value v;
    v.fromText("[1]", format);
    v.fromBuffer("[1]", 3, format);
    v.toText(format);
}

// Reads c through every entry point and checks what each gives, and that the
// heap is back where it was once the bytes and the results are gone.
inline void readEveryWay(const ReadCase& c) {
    std::size_t before = heapInUse();
    {
        std::string bytes = c.bytes();
        Value text;
        text.fromText(bytes, c.format);
        EXPECT_TRUE(c.text(text)) << "fromText";
        text.clear();

        Value terminated;
        terminated.fromBuffer(bytes.c_str(), -1, c.format);
        EXPECT_TRUE(c.text(terminated)) << "fromBuffer, -1";
        terminated.clear();

        // A heap block of exactly the bytes, so that a read past them shows under ASan.
        std::vector<char> exact(bytes.begin(), bytes.end());
        std::string().swap(bytes);
        Value counted;
        counted.fromBuffer(exact.data(), int32_t(exact.size()), c.format);
        EXPECT_TRUE(c.counted(counted)) << "fromBuffer, " << exact.size() << " bytes";
    }
    std::size_t after = heapInUse();
    EXPECT_LE(after, before + heapSlack) << "heap grew from " << before << " to " << after;
}

// Every proper prefix of a document that ends where its top level closes is
// incomplete and reads as Null; the whole document reads as expected.
inline void everyTruncationReadsNull(SerialFormat format, const std::string& document,
                                     const Value& expected) {
    for (std::size_t length = 0; length < document.size(); ++length) {
        SCOPED_TRACE("first " + std::to_string(length) + " bytes");
        std::string prefix = document.substr(0, length);
        Value text;
        text.fromText(prefix, format);
        EXPECT_TRUE(text.isNull()) << printed(text);
        Value counted;
        std::vector<char> exact(prefix.begin(), prefix.end());
        counted.fromBuffer(exact.data(), int32_t(exact.size()), format);
        EXPECT_TRUE(counted.isNull()) << printed(counted);
    }
    Value whole;
    whole.fromBuffer(document.data(), int32_t(document.size()), format);
    EXPECT_EQ(whole, expected) << printed(whole);
}

// Lengths and pointers that name no text read as Null, whatever the Value
// held; -1 reads up to the zero byte. document must read as non-Null.
inline void lengthsOutsideTheTextReadNull(SerialFormat format, const std::string& document) {
    const char* text = document.c_str();
    const int32_t size = int32_t(document.size());
    struct {
        const char* name;
        const char* data;
        int32_t length;
    } cases[] = {
        {"zero length", text, 0},
        {"length -2", text, -2},
        {"smallest length", text, INT32_MIN},
        {"null data, zero length", nullptr, 0},
        {"null data, -1", nullptr, -1},
        {"null data, a length", nullptr, size},
        {"length short of the end", text, size - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Value v = "previous content";
        v.fromBuffer(c.data, c.length, format);
        EXPECT_TRUE(v.isNull()) << printed(v);
    }
    Value terminated;
    terminated.fromBuffer(text, -1, format);
    EXPECT_FALSE(terminated.isNull());
}

// Each program of hostile cases instantiates this with its table.
class HostileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(HostileRead, ReadsNullOrWhatTheBytesHold) {
    warmUp(GetParam().format);
    readEveryWay(GetParam());
}

}  // namespace olvane::testing
