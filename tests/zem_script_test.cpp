// The script host stand-in: the current state and the error reporter.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zemScript.h"

namespace {

// Checks the two pieces of shared state behind the script calls, the context pointer and the error
// handler with its data. Both outlive a test, so each test that changes them sets them back before
// it ends. record() stores the pointers it gets in a Seen, which shows whether a text was passed
// on untouched.
struct Seen {
    std::vector<const char*> texts;
};

void record(const char* text, void* data) {
    static_cast<Seen*>(data)->texts.push_back(text);
}

TEST(ZemScript, ContextIsWhatWasSet) {
    EXPECT_EQ(zemGetScriptContext(), nullptr);
    // The call only stores and returns the pointer, so an arbitrary address will do.
    lua_State* fake = reinterpret_cast<lua_State*>(0x1000);  // never dereferenced
    zemSetScriptContext(fake);
    EXPECT_EQ(zemGetScriptContext(), fake);
    zemSetScriptContext(nullptr);
    EXPECT_EQ(zemGetScriptContext(), nullptr);
}

TEST(ZemScript, InstalledHandlerGetsTheExactTextAndItsData) {
    Seen seen;
    zemSetErrorHandler(record, &seen);
    const char* text = "events:3: boom";
    zemDoError(text);
    zemDoError(nullptr);
    zemSetErrorHandler(nullptr, &seen);  // back to the default
    // Captured to keep the default handler's line out of the test output.
    testing::internal::CaptureStderr();
    zemDoError("after restore");
    testing::internal::GetCapturedStderr();
    // Two and not three: the text sent after the handler was taken out must not reach record.
    ASSERT_EQ(seen.texts.size(), 2u);
    // Compares addresses, not characters, so a handler given a copy of the text would fail.
    EXPECT_EQ(seen.texts[0], text);
    EXPECT_EQ(seen.texts[1], nullptr);
}

TEST(ZemScript, DefaultHandlerWritesOneLineToStandardError) {
    struct Case {
        const char* text;
        const char* line;
    };
    const Case cases[] = {
        {"events:3: boom", "script error: events:3: boom\n"},
        {nullptr, "script error: (error value without text)\n"},
        {"", "script error: \n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        zemDoError(c.text);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    }
}

}  // namespace
