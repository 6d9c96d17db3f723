// JSON writing of deep trees: exact text up to the depth limit, "" beyond it,
// on the main thread and on a 1 MiB thread stack, in both styles.

#include <gtest/gtest.h>

#include <string>

#include "DeepTrees.h"
#include "serial/JsonSerializer.h"

namespace olvane::testing {
namespace {

constexpr uint32_t kLimit = uint32_t(kJsonDepthLimit);

std::string repeated(const std::string& piece, uint32_t count) {
    std::string out;
    out.reserve(piece.size() * count);
    for (uint32_t i = 0; i < count; ++i) out += piece;
    return out;
}

// depth levels of the member "a" around the Integer 1.
Value memberChain(uint32_t depth) {
    Value root;
    Value* at = &root;
    for (uint32_t i = 0; i < depth; ++i) at = &at->member("a");
    *at = int32_t(1);
    return root;
}

Value emptyArray() {
    Value v;
    v.makeArray();
    return v;
}

std::string withoutSpace(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\n') out += c;
    return out;
}

TEST(DeepJson, WritesChainsUpToTheLimit) {
    EXPECT_GE(kJsonDepthLimit, 3000);
    onBothStacks([] {
        const Value items = itemChain(kLimit, int32_t(1));
        EXPECT_EQ(items.toText(Json), repeated("[ ", kLimit) + "1" + repeated(" ]", kLimit));
        EXPECT_EQ(withoutSpace(items.toText(Json, TextStyle::Pretty)),
                  repeated("[", kLimit) + "1" + repeated("]", kLimit));

        const Value members = memberChain(kLimit);
        EXPECT_EQ(members.toText(Json),
                  repeated("{ \"a\": ", kLimit) + "1" + repeated(" }", kLimit));
        EXPECT_EQ(withoutSpace(members.toText(Json, TextStyle::Pretty)),
                  repeated("{\"a\":", kLimit) + "1" + repeated("}", kLimit));
    });
}

TEST(DeepJson, WritesNothingBeyondTheLimit) {
    onBothStacks([] {
        struct Case {
            const char* name;
            Value value;
        } cases[] = {
            {"items, one level too deep", itemChain(kLimit + 1, int32_t(1))},
            {"members, one level too deep", memberChain(kLimit + 1)},
            // An empty Array is a level too: it writes as {}.
            {"an empty Array one level too deep", itemChain(kLimit, emptyArray())},
            {"a million levels", itemChain(kMillion, "leaf")},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.value.toText(Json), "");
            EXPECT_EQ(c.value.toText(Json, TextStyle::Pretty), "");
        }
        // Just below the limit an empty innermost Array is written.
        EXPECT_EQ(itemChain(kLimit - 1, emptyArray()).toText(Json),
                  repeated("[ ", kLimit - 1) + "{ }" + repeated(" ]", kLimit - 1));
    });
}

// wideChain's text, built outward from the innermost level.
std::string wideChainText(uint32_t depth) {
    std::string open, close;
    for (uint32_t i = 0; i < depth; ++i) {
        if (i % 2 == 0) {
            open += "{ \"n\": null, \"t\": \"x\", \"0\": 1, \"1\": \"s\", \"2\": [ true ], \"3\": ";
            close.insert(0, " }");
        } else {
            open += "{ \"n\": null, \"next\": ";
            close.insert(0, ", \"t\": \"x\", \"0\": 1, \"1\": \"s\", \"2\": [ true ] }");
        }
    }
    return open + "7" + close;
}

TEST(DeepJson, WideAndDeepTrees) {
    onBothStacks([] {
        // The innermost [true] is one level below the last chain level.
        EXPECT_EQ(wideChain(kLimit - 1).toText(Json), wideChainText(kLimit - 1));
        EXPECT_NE(wideChain(kLimit - 1).toText(Json, TextStyle::Pretty), "");
        EXPECT_EQ(wideChain(kLimit).toText(Json), "");
        EXPECT_EQ(wideChain(200000).toText(Json, TextStyle::Pretty), "");
    });
}

}  // namespace
}  // namespace olvane::testing
