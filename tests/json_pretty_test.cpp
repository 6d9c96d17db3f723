// Pretty JSON: json-c's indented form, which reads back to the Value of the
// compact text, and says nothing where the compact text says nothing.

#include <Olvane.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "testing/TestValues.h"

using namespace olvane;
using olvane::testing::printed;

namespace {

namespace fs = std::filesystem;

TEST(JsonPretty, IndentsTwoSpacesALevel) {
    struct Case {
        const char* json;
        const char* pretty;
    } cases[] = {
        {"[1,2]", "[\n  1,\n  2\n]"},
        {"{\"a\":{\"b\":[1,{\"c\":null}]},\"d\":\"x\"}",
         "{\n  \"a\": {\n    \"b\": [\n      1,\n      {\n        \"c\": null\n      }\n    ]\n  "
         "},\n"
         "  \"d\": \"x\"\n}"},
        {"7", "7"},
        {"\"s\"", "\"s\""},
    };
    for (const Case& c : cases) {
        Value value;
        value.fromText(c.json, Json);
        EXPECT_EQ(value.toText(Json, TextStyle::Pretty), c.pretty) << c.json;
        EXPECT_EQ(value.toText(Json, TextStyle::Compact), value.toText(Json)) << c.json;
    }
}

TEST(JsonPretty, WritesNothingWhereCompactWritesNothing) {
    Value null;
    EXPECT_EQ(null.toText(Json, TextStyle::Pretty), "");
    Value value;
    value.item(0) = Value(1);
    EXPECT_EQ(value.toText(SerialFormat(2), TextStyle::Pretty), "");
    EXPECT_EQ(value.toText(SerialFormat(-1), TextStyle::Compact), "");
}

// Where the benchmark inputs are: OLVANE_BENCH_DATA, else shared/bench-data
// beside the clone, as bench/run looks for them.
fs::path benchData() {
    if (const char* set = std::getenv("OLVANE_BENCH_DATA")) return set;
    for (const char* up : {"../shared/bench-data", "../../shared/bench-data"}) {
        fs::path candidate = fs::path(OLVANE_SOURCE_DIR) / up;
        if (fs::is_directory(candidate)) return candidate;
    }
    return {};
}

TEST(JsonPretty, BenchFilesReadBackToTheSameValue) {
    fs::path folder = benchData();
    if (folder.empty() || !fs::is_directory(folder))
        GTEST_SKIP() << "no benchmark inputs: set OLVANE_BENCH_DATA or put shared/bench-data "
                        "beside the clone";
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".json") continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        Value value;
        value.fromText(std::string((std::istreambuf_iterator<char>(in)), {}), Json);
        ASSERT_FALSE(value.isNull());
        std::string compact = value.toText(Json);
        std::string pretty = value.toText(Json, TextStyle::Pretty);
        EXPECT_NE(pretty.find("\n    "), std::string::npos);
        Value fromCompact, fromPretty;
        fromCompact.fromText(compact, Json);
        TextError error;
        EXPECT_TRUE(fromPretty.fromText(pretty, Json, error)) << error.message();
        EXPECT_EQ(fromPretty, fromCompact);
        EXPECT_EQ(fromPretty.toText(Json, TextStyle::Pretty), pretty);
        ++files;
    }
    if (files == 0) GTEST_SKIP() << "no .json file in " << folder;
}

}  // namespace
