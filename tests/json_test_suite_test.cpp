// The 318 parsing files of a public JSON test suite, every one read through
// fromText and fromBuffer. Run under the sanitizer build too, where any
// overread, leak or undefined behaviour fails the run.

#include <Olvane.h>
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/JsonRoundTrip.h"
#include "testing/TestValues.h"

using namespace olvane;
using olvane::testing::identical;
using olvane::testing::printed;

namespace {

struct SuiteFile {
    std::string name;
    std::string bytes;
    char kind() const { return name[0]; }  // y, n or i
};

const std::vector<SuiteFile>& suiteFiles() {
    static const std::vector<SuiteFile> files = [] {
        std::vector<SuiteFile> all;
        for (const auto& entry : std::filesystem::directory_iterator(OLVANE_JSON_SUITE_DIR)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            all.push_back({entry.path().filename().string(), bytes.str()});
        }
        std::sort(all.begin(), all.end(),
                  [](const SuiteFile& a, const SuiteFile& b) { return a.name < b.name; });
        return all;
    }();
    return files;
}

// The top level is an object or an array with something inside it.
bool isFilledContainer(const std::string& text) {
    auto skip = [&](std::size_t at) { return text.find_first_not_of(" \t\r\n", at); };
    std::size_t open = skip(0);
    if (open == std::string::npos || (text[open] != '[' && text[open] != '{')) return false;
    std::size_t next = skip(open + 1);
    return next != std::string::npos && text[next] != (text[open] == '[' ? ']' : '}');
}

// What json-c itself makes of the counted bytes: a root or none.
bool jsonCAccepts(const std::string& bytes) {
    json_tokener* tokener = json_tokener_new();
    json_object* root = json_tokener_parse_ex(tokener, bytes.data(), int(bytes.size()));
    bool accepted = root != nullptr;
    json_object_put(root);
    json_tokener_free(tokener);
    return accepted;
}

}  // namespace

TEST(JsonTestSuite, HasEveryFile) {
    const auto& files = suiteFiles();
    EXPECT_EQ(files.size(), 318u);
    EXPECT_EQ(std::count_if(files.begin(), files.end(), [](auto& f) { return f.kind() == 'y'; }),
              95);
}

TEST(JsonTestSuite, TextAndTerminatedBufferReadEveryFileAlike) {
    for (const SuiteFile& file : suiteFiles()) {
        SCOPED_TRACE(file.name);
        Value text;
        text.fromText(file.bytes, Json);
        Value buffer;
        buffer.fromBuffer(file.bytes.c_str(), -1, Json);
        EXPECT_PRED2(identical, text, buffer) << printed(text) << " / " << printed(buffer);
    }
}

TEST(JsonTestSuite, ValidFilledContainersReadAsArrays) {
    int checked = 0;
    for (const SuiteFile& file : suiteFiles()) {
        if (file.kind() != 'y' || !isFilledContainer(file.bytes)) continue;
        SCOPED_TRACE(file.name);
        Value text;
        text.fromText(file.bytes, Json);
        Value counted;
        counted.fromBuffer(file.bytes.data(), int32_t(file.bytes.size()), Json);
        EXPECT_TRUE(text.isArray()) << printed(text);
        // Once json-c has closed the container the end of the input does not
        // matter, so counted bytes read as the text does.
        EXPECT_PRED2(identical, counted, text) << printed(counted) << " / " << printed(text);
        ++checked;
    }
    EXPECT_EQ(checked, 84);
}

TEST(JsonTestSuite, WhatIsReadWritesAndReadsBack) {
    for (const SuiteFile& file : suiteFiles()) {
        SCOPED_TRACE(file.name);
        Value first;
        first.fromBuffer(file.bytes.data(), int32_t(file.bytes.size()), Json);
        std::string written = first.toText(Json);
        EXPECT_EQ(written.empty(), first.isNull()) << written;
        Value second;
        second.fromText(written, Json);
        Value expected = olvane::testing::jsonRoundTrip(first);
        EXPECT_PRED2(identical, second, expected)
            << written << "\nread " << printed(second) << "\nexpected " << printed(expected);
    }
}

TEST(JsonTestSuite, InvalidFilesThatJsonCAccepts) {
    // Not a failure: json-c is lenient by design. The count is for the record,
    // and what Olvane reads of such a file is what json-c returned.
    int invalid = 0, acceptedByJsonC = 0, readAsValue = 0;
    for (const SuiteFile& file : suiteFiles()) {
        if (file.kind() != 'n') continue;
        ++invalid;
        Value counted;
        counted.fromBuffer(file.bytes.data(), int32_t(file.bytes.size()), Json);
        bool accepted = jsonCAccepts(file.bytes);
        acceptedByJsonC += accepted;
        readAsValue += !counted.isNull();
        // A file json-c refuses never reads as anything but Null.
        EXPECT_TRUE(accepted || counted.isNull()) << file.name << ": " << printed(counted);
    }
    std::printf(
        "json-c accepts %d of the %d invalid (n_) files; %d of them read as a non-Null Value\n",
        acceptedByJsonC, invalid, readAsValue);
    EXPECT_EQ(invalid, 188);
}
