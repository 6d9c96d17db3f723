// Pretty JSON: json-c's indented form, which reads back to the Value of the
// compact text, and says nothing where the compact text says nothing.

#include <Olvane.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "testing/TestValues.h"
#include "tests/BenchData.h"

using namespace olvane;
using olvane::testing::printed;

namespace {

namespace fs = std::filesystem;

// A scalar has no nesting to indent, so 7 and "s" come out alike in both styles; the object case
// goes three containers deep to show the indent growing by level.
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
        // Naming Compact must give the same text as leaving the style out.
        EXPECT_EQ(value.toText(Json, TextStyle::Compact), value.toText(Json)) << c.json;
    }
}

TEST(JsonPretty, WritesNothingWhereCompactWritesNothing) {
    Value null;
    EXPECT_EQ(null.toText(Json, TextStyle::Pretty), "");
    Value value;
    // Gives the Value content, so the empty texts below come from the format numbers 2 and -1 and
    // not from a Null.
    value.item(0) = Value(1);
    EXPECT_EQ(value.toText(SerialFormat(2), TextStyle::Pretty), "");
    EXPECT_EQ(value.toText(SerialFormat(-1), TextStyle::Compact), "");
}

TEST(JsonPretty, BenchFilesReadBackToTheSameValue) {
    const fs::path folder = olvane::testing::benchData();
    // directory_iterator throws on an empty path, so this check has to come first.
    if (folder.empty()) GTEST_SKIP() << olvane::testing::noBenchData;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".json") continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        Value value;
        std::ostringstream text;
        text << in.rdbuf();
        value.fromText(text.str(), Json);
        ASSERT_FALSE(value.isNull());
        std::string compact = value.toText(Json);
        std::string pretty = value.toText(Json, TextStyle::Pretty);
        // A line break with four spaces needs a second level, so a bench file holding just a flat
        // container would fail here.
        EXPECT_NE(pretty.find("\n    "), std::string::npos);
        Value fromCompact, fromPretty;
        // The reference is the compact text read back, not the first Value, because writing can
        // change a Value: a double 3.0 comes back as the integer 3.
        fromCompact.fromText(compact, Json);
        TextError error;
        EXPECT_TRUE(fromPretty.fromText(pretty, Json, error)) << error.message();
        EXPECT_EQ(fromPretty, fromCompact);
        EXPECT_EQ(fromPretty.toText(Json, TextStyle::Pretty), pretty);
        ++files;
    }
    // Without this, a folder with no .json file would pass with nothing checked.
    if (files == 0) GTEST_SKIP() << "no .json file in " << folder;
}

}  // namespace
