// The shared text rules, and the messages built on them: toValue and xmlLoss
// quote a name and shorten a long place alike.

#include <gtest/gtest.h>

#include <string>

#include "bridge/LuaCompat.h"
#include "bridge/ValueReader.h"
#include "serial/XmlLoss.h"
#include "value/TextRules.h"
#include "value/Value.h"

using namespace olvane;

namespace {

TEST(TextRules, QuotesAsTheValueNotationWrites) {
    struct Case {
        std::string bytes;
        const char* quoted;
    };
    const Case cases[] = {
        {"", R"("")"},
        {"plain", R"("plain")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"a\\b", R"("a\\b")"},
        {"line\nnext\ttab", R"("line\nnext\ttab")"},
        {std::string("a\0b", 3), R"("a\0b")"},
        {"\x01\r\x1f\x7f", R"("\x01\x0D\x1F\x7F")"},
        {"caf\xc3\xa9 \xff", "\"caf\xc3\xa9 \xff\""},  // other bytes as they are
    };
    for (const Case& c : cases) {
        std::string out = "<";
        text::appendQuoted(out, c.bytes);
        EXPECT_EQ(out, std::string("<") + c.quoted);
        EXPECT_EQ(text::quotedName(c.bytes), c.quoted);
    }
}

TEST(TextRules, ANameInAMessageIsCutAfterFortyBytes) {
    const std::string forty(40, 'n');
    EXPECT_EQ(text::quotedName(forty), '"' + forty + '"');
    EXPECT_EQ(text::quotedName(forty + "tail"), '"' + forty + "...\"");
    // The cut counts the name's bytes, not their escapes.
    std::string escapes;
    for (int i = 0; i < 40; ++i) escapes += "\\n";
    EXPECT_EQ(text::quotedName(std::string(41, '\n')), '"' + escapes + "...\"");
    // appendQuoted, for the Value notation, never cuts.
    std::string whole;
    text::appendQuoted(whole, forty + "tail");
    EXPECT_EQ(whole, '"' + forty + "tail\"");
}

TEST(TextRules, IdentifiersStandWithoutQuotes) {
    for (const char* name : {"a", "_", "order_2", "Z9"}) EXPECT_TRUE(text::isIdentifier(name));
    for (const char* name : {"", "2nd", "a b", "a-b", "a.b", "caf\xc3\xa9"})
        EXPECT_FALSE(text::isIdentifier(name)) << name;
}

// Step i is written as "s<i>", with a dot before it unless it comes first.
std::string placeOf(std::size_t steps) {
    return text::place(steps, [](std::string& out, std::size_t i, bool first) {
        if (!first) out += '.';
        out += 's' + std::to_string(i);
    });
}

TEST(TextRules, ALongPlaceShowsItsTwoEnds) {
    EXPECT_EQ(placeOf(0), "");
    EXPECT_EQ(placeOf(3), "s0.s1.s2");
    const std::string twenty = placeOf(20);
    EXPECT_EQ(twenty.find("..."), std::string::npos);
    EXPECT_EQ(twenty.substr(twenty.size() - 7), "s18.s19");
    EXPECT_EQ(placeOf(21),
              "s0.s1.s2.s3.s4.s5.s6.s7.s8.s9...s11.s12.s13.s14.s15.s16.s17.s18.s19.s20");
    const std::string million = placeOf(1000000);
    EXPECT_EQ(million.substr(0, 32), "s0.s1.s2.s3.s4.s5.s6.s7.s8.s9...");
    EXPECT_EQ(million.substr(32),
              "s999990.s999991.s999992.s999993.s999994.s999995.s999996.s999997."
              "s999998.s999999");
}

// toValue's message for a table that holds a function under the key name,
// below `levels` tables nested under the key "a".
std::string toValueMessage(const std::string& name, int levels = 0) {
    lua_State* L = luaL_newstate();
    lua_newtable(L);
    lua_pushvalue(L, 1);  // the innermost table so far
    for (int i = 0; i < levels; ++i) {
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, -3, "a");
        lua_remove(L, -2);
    }
    lua_pushlstring(L, name.data(), name.size());
    lua_pushcfunction(L, [](lua_State*) { return 0; });
    lua_settable(L, -3);
    lua_settop(L, 1);
    Value value;
    std::string error;
    EXPECT_FALSE(toValue(L, 1, value, &error));
    lua_close(L);
    return error;
}

// xmlLoss's message for a document whose innermost element, below `levels`
// elements named "a" in the root r, has a member of that name.
std::string xmlLossMessage(const std::string& name, int levels = 0) {
    Value doc;
    Value* at = &doc.member("r");
    for (int i = 0; i < levels; ++i) at = &at->member("a");
    at->member(name) = 1;
    return xmlLoss(doc);
}

TEST(Messages, ToValueAndXmlLossQuoteANameAlike) {
    struct Case {
        std::string name;
        const char* quoted;
    };
    const Case cases[] = {
        {"x y", R"("x y")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"back\\slash", R"("back\\slash")"},
        {"tab\there\nand\r\x01\x7f", R"("tab\there\nand\x0D\x01\x7F")"},
        {std::string(40, 'n') + " and more", R"("nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn...")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quoted);
        EXPECT_EQ(toValueMessage(c.name), std::string("a function at [") + c.quoted + "]");
        EXPECT_EQ(xmlLossMessage(c.name),
                  std::string("the name ") + c.quoted + " in r: no XML name");
    }
    const std::string zero("a\0b", 3);
    EXPECT_EQ(toValueMessage(zero), R"(a function at ["a\0b"])");
    EXPECT_EQ(xmlLossMessage(zero), R"(the name "a\0b" in r: cut at a zero byte)");
}

TEST(Messages, ToValueAndXmlLossShortenAPlaceAlike) {
    // 31 keys, a 30 times and then the name: the first ten and the last ten.
    EXPECT_EQ(toValueMessage("x y", 30),
              R"(a function at a.a.a.a.a.a.a.a.a.a...a.a.a.a.a.a.a.a.a["x y"])");
    // 30 elements, r and a 29 times: the place of the element that holds the name.
    EXPECT_EQ(xmlLossMessage("x y", 29),
              R"(the name "x y" in r.a.a.a.a.a.a.a.a.a...a.a.a.a.a.a.a.a.a.a: no XML name)");
    // Twenty steps are shown whole.
    EXPECT_EQ(toValueMessage("f", 19), "a function at a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.a.f");
}

}  // namespace
