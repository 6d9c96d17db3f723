// Members iterate in unsigned byte-wise name order, whatever the comparator
// does to get there quickly.

#include <Olvane.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace olvane;

TEST(MemberOrder, IteratesInByteOrder) {
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::vector<std::string> inserted;  // in this order
        std::vector<std::string> expected;  // iteration order
    };
    const Case cases[] = {
        {"case and prefix", {"b", "a", "B", "ab"}, {"B", "a", "ab", "b"}},
        {"empty name first", {"x", "", "A"}, {"", "A", "x"}},
        {"high bytes after ASCII", {"\xc3\xa9", "z", "\x80", "~"}, {"z", "~", "\x80", "\xc3\xa9"}},
        {"shared first byte",
         {"profile_b", "profile", "profile_a", "p"},
         {"p", "profile", "profile_a", "profile_b"}},
        {"zero bytes inside",
         {"a\0b"s, "a"s, "a\0a"s, "a\x01"s},
         {"a"s, "a\0a"s, "a\0b"s, "a\x01"s}},
    };
    for (const Case& c : cases) {
        Value v;
        for (const std::string& name : c.inserted) v.member(name) = 1;
        std::vector<std::string> seen;
        for (auto it = v.memberBegin(); it != v.memberEnd(); ++it) seen.push_back(it->first);
        EXPECT_EQ(seen, c.expected) << c.what;
        // Lookups find what was stored, and nothing more is added.
        for (const std::string& name : c.inserted) EXPECT_EQ(v.member(name).asInt(), 1) << c.what;
        EXPECT_EQ(v.memberCount(), c.expected.size()) << c.what;
    }
}
