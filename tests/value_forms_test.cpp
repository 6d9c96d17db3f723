// The convenience forms of a Value: nullptr, every integral type, lists and
// objects from initializer lists, append, and range-for over items and members.

#include <Olvane.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

using namespace olvane;

namespace {

// What a value of an integral type should give: Integer within int32, else
// the nearest double.
struct IntegralCase {
    const char* what;
    // Built by the constructor and by assignment, because the two are separate ways into a Value
    // and must agree.
    Value constructed;
    Value assigned;
    ValueType type;
    double number;  // the content, as a double
};

// T is deduced from the argument, so the casts in the table below decide which integral type
// reaches the Value.
template <typename T>
IntegralCase integralCase(const char* what, T n, ValueType type) {
    // Starts as a String, so the assignment has to replace the kind as well as the content.
    Value assigned = "something else";
    assigned = n;
    return {what, Value(n), assigned, type, double(n)};
}

}  // namespace

TEST(ValueForms, NullptrGivesNull) {
    Value constructed = nullptr;
    EXPECT_TRUE(constructed.isNull());
    Value assigned = Value::list({1, 2});
    assigned = nullptr;
    EXPECT_TRUE(assigned.isNull());
    EXPECT_EQ(Value::list({nullptr}).item(0).type(), Null);
}

TEST(ValueForms, IntegralTypesGiveIntegerWithinInt32AndNumberBeyond) {
    // The limits are held in 64 bits, so the cases can step past them without overflow:
    // unsigned(int32Max) + 1 is 2147483648, the first value that must become a Number.
    constexpr int64_t int32Max = std::numeric_limits<int32_t>::max();
    constexpr int64_t int32Min = std::numeric_limits<int32_t>::min();
    const std::vector<IntegralCase> cases = {
        integralCase("short", short(-32768), Integer),
        integralCase("unsigned short", static_cast<unsigned short>(65535), Integer),
        integralCase("char", 'A', Integer),
        integralCase("char16_t", u'\xFFFF', Integer),
        integralCase("wchar_t", L'x', Integer),
        integralCase("unsigned 0", 0u, Integer),
        integralCase("unsigned int32 max", unsigned(int32Max), Integer),
        integralCase("unsigned int32 max + 1", unsigned(int32Max) + 1, Number),
        integralCase("unsigned max", std::numeric_limits<unsigned>::max(), Number),
        integralCase("char32_t beyond int32", char32_t(0x80000000u), Number),
        integralCase("long int32 max", long(int32Max), Integer),
        integralCase("long int32 min", long(int32Min), Integer),
        integralCase("long int32 max + 1", long(int32Max) + 1, Number),
        integralCase("long int32 min - 1", long(int32Min) - 1, Number),
        integralCase("long long -1", -1LL, Integer),
        integralCase("long long 2^53", 1LL << 53, Number),
        integralCase("long long -2^53", -(1LL << 53), Number),
        integralCase("int64 max", std::numeric_limits<int64_t>::max(), Number),
        integralCase("int64 min", std::numeric_limits<int64_t>::min(), Number),
        integralCase("size_t 3", std::size_t(3), Integer),
        integralCase("uint64 max", std::numeric_limits<uint64_t>::max(), Number),
        integralCase("ptrdiff_t -5", std::ptrdiff_t(-5), Integer),
    };
    for (const IntegralCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.constructed.type(), c.type);
        // Integers are read as doubles here too. For int64 max both sides are rounded to the same
        // double, 9223372036854775808.
        EXPECT_EQ(c.constructed.asNumber(), c.number);
        // Equality tells an Integer from a Number of the same value, so this checks the kind of
        // the assigned Value as well.
        EXPECT_EQ(c.assigned, c.constructed);
    }
}

TEST(ValueForms, IntegralEdgesReadExactly) {
    EXPECT_EQ(Value(std::size_t(2147483647)).asInt(), 2147483647);
    EXPECT_EQ(Value(long(-2147483648LL)).asInt(), -2147483648);
    // Exact up to 2^53; beyond, the nearest double.
    EXPECT_EQ(Value((1LL << 53) - 1).asNumber(), 9007199254740991.0);
    // 2^53 + 1 lies halfway between the doubles 9007199254740992 and 9007199254740994, and the tie
    // goes to the even one, the lower.
    EXPECT_EQ(Value((1LL << 53) + 1).asNumber(), 9007199254740992.0);
    // 2^64 - 1 has no double of its own and rounds up to 2^64.
    EXPECT_EQ(Value(std::numeric_limits<uint64_t>::max()).asNumber(), 18446744073709551616.0);
    // The fixed forms are unchanged: int8_t and uint8_t give Integers.
    EXPECT_EQ(Value(int8_t(-1)), Value(int32_t(-1)));
    EXPECT_EQ(Value(uint8_t(255)), Value(int32_t(255)));
    // bool is an integral type in C++, so it must be kept out of the form that makes Integers.
    EXPECT_EQ(Value(true).type(), Boolean);
}

TEST(ValueForms, HostCountsCompile) {
    std::vector<int> items(3);
    Value v;
    // size() gives a std::size_t, and the next two literals are unsigned and long. None of them is
    // int32_t, yet each must compile without a cast or an ambiguous overload and give an Integer.
    v.member("n") = items.size();
    v.member("bytes") = 5u;
    v.member("offset") = 5L;
    EXPECT_EQ(v, Value::object({{"bytes", 5}, {"n", 3}, {"offset", 5}}));
}

TEST(ValueForms, PointersOtherThanTextAreRefused) {
    // A pointer converts to bool by the language's own rules, so unless these types are refused an
    // int* could silently become the Boolean true.
    static_assert(!std::is_constructible_v<Value, int*>);
    static_assert(!std::is_constructible_v<Value, const void*>);
    static_assert(!std::is_constructible_v<Value, const unsigned char*>);
    static_assert(!std::is_assignable_v<Value&, double*>);
    static_assert(std::is_constructible_v<Value, const char*>);
    // A writable char* is text as well, though its type differs from const char*.
    static_assert(std::is_constructible_v<Value, char*>);
    static_assert(std::is_assignable_v<Value&, char*>);
    char text[] = "abc";
    EXPECT_EQ(Value(text), Value("abc"));
}

TEST(ValueForms, ListAndObjectBuildArrays) {
    Value list = Value::list({1, "a", nullptr, 2.5, true});
    // ASSERT stops the test here if the count is wrong, since item on a Value that isn't const can
    // add the items it is asked for.
    ASSERT_EQ(list.itemCount(), 5u);
    EXPECT_EQ(list.memberCount(), 0u);
    EXPECT_EQ(list.item(0).type(), Integer);
    EXPECT_EQ(list.item(1).asString(), "a");
    EXPECT_TRUE(list.item(2).isNull());
    EXPECT_EQ(list.item(3).type(), Number);
    EXPECT_EQ(list.item(4).type(), Boolean);

    Value object = Value::object({{"id", 7}, {"tags", Value::list({"x"})}, {"id", 8}});
    EXPECT_EQ(object.itemCount(), 0u);
    // Three pairs give two members, because the second "id" replaces 7 with 8 and adds nothing.
    ASSERT_EQ(object.memberCount(), 2u);
    EXPECT_EQ(object.member("id"), Value(8)) << "a name given twice keeps its last value";
    EXPECT_EQ(object.member("tags").item(0), Value("x"));

    // Empty lists and objects are empty Arrays, as makeArray gives.
    EXPECT_TRUE(Value::list({}).isArray());
    EXPECT_TRUE(Value::object({}).isArray());
    EXPECT_EQ(Value::list({}), Value::object({}));
}

TEST(ValueForms, AppendAddsTheLastItemAndMakesAnArray) {
    Value v = "text";
    // Appending to a String drops the text and starts an empty Array. The returned reference is
    // used before the next append, while no later growth can affect it.
    Value& first = v.append(1);
    EXPECT_TRUE(v.isArray());
    EXPECT_EQ(first, Value(1));
    // The inner append returns the new "x", which is then overwritten, so the second item ends as
    // [2, "y"].
    v.append(Value::list({2})).append("x") = "y";  // the new item, for chaining
    v.member("m") = true;
    Value expected = Value::list({1, Value::list({2, "y"})});
    expected.member("m") = true;
    EXPECT_EQ(v, expected);
    // Appending an item of the same Value copies it before the items grow.
    for (int i = 0; i < 40; ++i) v.append(v.item(0));
    // Two items and 40 appended ones make 42, the last at index 41. The argument refers into the
    // list that is growing, so a late copy would read an item already moved.
    EXPECT_EQ(v.itemCount(), 42u);
    EXPECT_EQ(v.item(41), Value(1));
    Value tail = 3;
    v.append(std::move(tail));
    EXPECT_TRUE(tail.isNull()) << "a moved argument is taken, not copied";
    // Members are kept apart from the items and must survive their growth.
    EXPECT_EQ(v.member("m"), Value(true));
}

TEST(ValueForms, RangesCoverEveryKind) {
    Value array = Value::list({1, 2, 3});
    // "b" is added before "a", so the "ab" expected below shows that members are walked in name
    // order, not in order of insertion.
    array.member("b") = "B";
    array.member("a") = "A";
    std::vector<Value> kinds = {Value(),    Value(true),     Value(7), Value(2.5),
                                Value("s"), Value::list({}), array};
    // The const reference selects the read forms, so asking for an item or a member can't add one
    // and change the counts being compared.
    for (const Value& v : kinds) {
        SCOPED_TRACE(v.typeName());
        uint32_t items = 0, members = 0;
        for (const Value& item : v.items()) {
            // The running count is also the index, which checks the order of the walk along with
            // its length.
            EXPECT_EQ(item, v.item(items));
            ++items;
        }
        std::string names;
        for (const auto& [name, member] : v.members()) {
            names += name;
            // Each value is its name in upper case: for "b", 'b' - 'a' + 'A' is 'B'. This ties the
            // member to its own name.
            EXPECT_EQ(member.asString(), std::string(1, char(name[0] - 'a' + 'A')));
            ++members;
        }
        EXPECT_EQ(items, v.itemCount());
        EXPECT_EQ(members, v.memberCount());
        // The kinds without members must give no names, the empty Array among them.
        EXPECT_EQ(names, v.isArray() && v.memberCount() > 0 ? "ab" : "");
        EXPECT_EQ(v.items().empty(), v.itemCount() == 0);
        EXPECT_EQ(v.members().empty(), v.memberCount() == 0);
    }
    // Writing through the ranges changes the Value; reading adds nothing.
    for (Value& item : array.items()) item = item.asInt() * 10;
    // The binding refers to the stored member, so the assignment changes the array itself: "A"
    // under the name a becomes "a".
    for (auto& [name, member] : array.members()) member = name;
    EXPECT_EQ(array, [] {
        Value expected = Value::list({10, 20, 30});
        expected.member("a") = "a";
        expected.member("b") = "b";
        return expected;
    }());
    const Value scalar = 5;
    // Asking a scalar for its items must not turn it into an Array, as append does.
    EXPECT_TRUE(scalar.items().empty());
    EXPECT_EQ(scalar.type(), Integer);
}
