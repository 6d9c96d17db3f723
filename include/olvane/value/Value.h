#pragma once
// The one dynamic value type that the host hands to scripts.
//
// A Value is a signed 32-bit kind tag followed by payload storage large enough
// for an ArrayData, aligned to 4 bytes only. Host and module share this exact
// definition, so a Value can cross the exported boundary by value.
//
// Ownership: a Value owns its payload outright. Copies are deep; nothing is
// shared, reference counted or copied on write.
//
// Threads: a Value must not be used by two threads at once, not even for
// reading, since the read forms of item() and member() on an Array add slots;
// the lookups that add nothing (find, findItem, contains), items(),
// members(), the readings and toText may run on several threads at once.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "OlvaneExport.h"
#include "value/SerialFormat.h"
#include "value/TextError.h"

namespace olvane {

enum ValueType : int32_t { Null = 0, Boolean = 1, Integer = 2, Number = 3, String = 4, Array = 5 };

class Value;

// Unsigned byte-wise name order, std::string's own. Transparent, so that a
// lookup by name builds no temporary string; the first byte decides most
// comparisons without a call to memcmp.
struct NameOrder {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept {
        if (!a.empty() && !b.empty() && a[0] != b[0])
            return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
        return a < b;
    }
};

// Members in name order.
using MemberMap = std::map<std::string, Value, NameOrder>;

// The payload of an Array: ordered items and named members, independent of
// each other (a member named "0" has nothing to do with item 0).
struct ArrayData {
    std::vector<Value> items;
    MemberMap members;
};

namespace detail {
struct ValueAccess;

// Integral types that the fixed constructors do not take as they are.
template <typename T>
constexpr bool isOtherIntegral =
    std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, int32_t> &&
    !std::is_same_v<T, int8_t> && !std::is_same_v<T, uint8_t>;

template <typename T>
constexpr bool fitsInt32(T n) noexcept {
    using Int32 = std::numeric_limits<int32_t>;
    if constexpr (std::numeric_limits<T>::digits <= Int32::digits)
        return true;  // every value of T does
    else if constexpr (std::is_signed_v<T>)
        return n >= Int32::min() && n <= Int32::max();
    else
        return n <= static_cast<T>(Int32::max());
}
}  // namespace detail

// A begin/end pair for range-for: items() and members() of a Value.
template <typename Iterator>
class ValueRange {
  public:
    ValueRange(Iterator first, Iterator last) : first_(first), last_(last) {}
    Iterator begin() const { return first_; }
    Iterator end() const { return last_; }
    bool empty() const { return first_ == last_; }

  private:
    Iterator first_, last_;
};

class OLVANE_API Value {
  public:
    // --- Construction: every constructor copies its argument -----------------

    constexpr Value() noexcept : tag_(Null), payload_{} {}  // Null
    Value(const bool& flag) noexcept;                       // Boolean
    Value(const int32_t& number) noexcept;                  // Integer
    Value(const int8_t& number) noexcept;   // Integer, sign-extended: 'A' gives 65, not a String
    Value(const uint8_t& number) noexcept;  // Integer, 0 to 255
    Value(const double& number) noexcept;   // Number
    Value(const float& number) noexcept;    // Number, widened exactly (0.1f stays 0.100000001...)
    Value(const std::string& bytes);        // String of all bytes, zero bytes included
    Value(const char* text);                // String of the bytes before the first zero; not null
    Value(const Value& other);              // deep copy
    Value(const ArrayData& data);           // Array holding deep copies of items and members
    // Moves leave the source Null; they allocate nothing.
    Value(Value&& other) noexcept;
    ~Value() { clear(); }

    constexpr Value(std::nullptr_t) noexcept : Value() {}  // Null: Value v = nullptr;
    // Any other integral type (short, unsigned, long, long long, size_t, char,
    // ...): an Integer when the value fits int32, a Number otherwise. The Number
    // is exact up to 2^53 in magnitude and the nearest double beyond.
    //     Value count = items.size();  // Integer 3; Integer or Number, by value
    template <typename T, std::enable_if_t<detail::isOtherIntegral<T>, int> = 0>
    Value(T number) noexcept
        : Value(detail::fitsInt32(number) ? Value(static_cast<int32_t>(number))
                                          : Value(static_cast<double>(number))) {}
    // Any pointer but a text pointer would silently become a Boolean: refused.
    template <typename T, std::enable_if_t<!std::is_same_v<std::remove_cv_t<T>, char>, int> = 0>
    Value(T* pointer) = delete;

    // An Array of these items, in order, with no members.
    //     Value::list({1, "a", nullptr})             // [1, "a", null]
    static Value list(std::initializer_list<Value> items);
    // An Array of these members, with no items; a name given twice keeps the
    // value given last.
    //     Value::object({{"id", 7}, {"tags", Value::list({"x"})}})  // [id: 7, tags: ["x"]]
    static Value object(std::initializer_list<std::pair<std::string, Value>> members);

    // --- Assignment: the new content is complete before the old is released,
    // so the source may be this Value itself or any item or member inside it.

    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    Value& operator=(const bool& flag);
    Value& operator=(const int32_t& number);
    Value& operator=(const int8_t& number);
    Value& operator=(const uint8_t& number);
    Value& operator=(const double& number);
    Value& operator=(const float& number);
    Value& operator=(const std::string& bytes);
    Value& operator=(const char* text);
    Value& operator=(std::nullptr_t) noexcept {  // Null
        clear();
        return *this;
    }
    // As the constructor: an Integer when the value fits int32, else a Number.
    template <typename T, std::enable_if_t<detail::isOtherIntegral<T>, int> = 0>
    Value& operator=(T number) noexcept {
        return *this = Value(number);
    }
    template <typename T, std::enable_if_t<!std::is_same_v<std::remove_cv_t<T>, char>, int> = 0>
    Value& operator=(T* pointer) = delete;  // as the constructor

    // Releases the content; the Value becomes Null. Inline, so that releasing
    // a tree calls out only for its Strings and Arrays.
    void clear() noexcept {
        if (tag_ == String || tag_ == Array) release();
        tag_ = Null;
    }

    // --- Kind -----------------------------------------------------------------

    ValueType type() const noexcept { return tag_; }
    bool isNull() const noexcept { return tag_ == Null; }
    bool isBoolean() const noexcept { return tag_ == Boolean; }  // an Integer 0 or 1 is none
    bool isArray() const noexcept { return tag_ == Array; }
    // Integer, Number or String; the tag alone decides, whatever a String holds.
    bool isNumberOrString() const noexcept {
        return tag_ == Integer || tag_ == Number || tag_ == String;
    }
    // "null", "boolean", "integer", "number", "string" or "array"; static text.
    const char* typeName() const noexcept;

    // --- Readings: never fail, never change the Value --------------------------
    //
    // Only a Boolean reads as a boolean, and a Boolean never reads as a number.
    // A String reads as a number only when its whole text is one (optional white
    // space around a decimal number, or a sign and 0x with hex digits); decimal
    // point and white space are the "C" ones whatever locale the process set.
    // Doubles outside the int32 range saturate to the nearest bound, NaN gives 0.

    bool asBool() const noexcept;                      // the flag; false for other kinds
    bool asBool(const bool& def) const noexcept;       // the flag; def for other kinds
    int32_t asInt() const noexcept;                    // 0 where nothing reads
    int32_t asInt(const int32_t& def) const noexcept;  // def for Null, Boolean, Array, non-numbers
    double asNumber() const noexcept;
    double asNumber(const double& def) const noexcept;
    float asFloat() const noexcept;   // asNumber() rounded to single precision
    int8_t asChar() const noexcept;   // low 8 bits of asInt(), signed: 300 gives 44
    uint8_t asByte() const noexcept;  // the same 8 bits, unsigned: -1 gives 255
    // "true"/"false", numbers as "%.14g" in the "C" locale, a String's bytes;
    // empty (or a copy of def) for Null and Array.
    std::string asString() const;
    std::string asString(const std::string& def) const;
    // Integer and Number always; a String whose text reads as a number.
    bool isNumeric() const noexcept;

    // --- Items and members ------------------------------------------------------
    //
    // Writing forms turn a non-Array into an empty Array first. Read forms on a
    // non-Array return nullValue and change nothing. On an Array BOTH forms add
    // what is missing:
    //
    //     const Value& v = array;
    //     v.item(5);       // array now has at least 6 items
    //     v.member("x");   // array now has a Null member "x"
    //
    // Item references stay valid until the items grow; member references stay
    // valid while other members are added. item(4294967295) throws
    // std::length_error before anything is created.

    uint32_t itemCount() const noexcept;    // items of an Array; 0 for other kinds
    uint32_t memberCount() const noexcept;  // members of an Array; 0 for other kinds
    // Writing form: item index, after growing the items to index + 1 with Nulls.
    Value& item(uint32_t index);
    // Read form: nullValue on a non-Array; on an Array it ADDS the missing
    // items up to index, like the writing form.
    const Value& item(uint32_t index) const;
    // Writing form: the member of that name, added as Null when missing.
    // name ends at its first zero byte; it must not be null.
    Value& member(const char* name);
    // Read form: nullValue on a non-Array; on an Array it ADDS a missing member
    // as Null, like the writing form.
    const Value& member(const char* name) const;
    Value& member(const std::string& name);              // all bytes of name
    const Value& member(const std::string& name) const;  // read form: ADDS, as above

    // Lookups that add nothing: the member or item if the Array has it, else
    // nullptr; nullptr on any other kind. They never change the Value, so
    // several threads may look up in one Value at once. The pointer stays
    // valid as long as a reference from item() or member() would.
    //     if (const Value* id = event.find("id")) use(id->asInt());
    //     bool hasTags = event.contains("tags");
    const Value* find(const char* name) const noexcept {  // up to the first zero byte; not null
        return tag_ == Array ? memberSlot(name, std::char_traits<char>::length(name), false)
                             : nullptr;
    }
    const Value* find(const std::string& name) const noexcept {  // all bytes of name
        return tag_ == Array ? memberSlot(name.data(), name.size(), false) : nullptr;
    }
    Value* find(const char* name) noexcept {
        return const_cast<Value*>(static_cast<const Value*>(this)->find(name));
    }
    Value* find(const std::string& name) noexcept {
        return const_cast<Value*>(static_cast<const Value*>(this)->find(name));
    }
    // Item index, or nullptr beyond the items (find(0) would be ambiguous).
    const Value* findItem(uint32_t index) const noexcept {
        return tag_ == Array && index < arr()->items.size() ? &arr()->items[index] : nullptr;
    }
    Value* findItem(uint32_t index) noexcept {
        return const_cast<Value*>(static_cast<const Value*>(this)->findItem(index));
    }
    bool contains(const char* name) const noexcept { return find(name) != nullptr; }
    bool contains(const std::string& name) const noexcept { return find(name) != nullptr; }

    // Members in ascending name order; an empty range on a non-Array.
    MemberMap::iterator memberBegin() noexcept;
    MemberMap::iterator memberEnd() noexcept;
    MemberMap::const_iterator memberBegin() const noexcept;
    MemberMap::const_iterator memberEnd() const noexcept;

    // For range-for, in order; empty ranges on a non-Array. Neither adds anything.
    //     for (Value& v : value.items()) ...
    //     for (auto& [name, v] : value.members()) ...   // ascending name order
    ValueRange<std::vector<Value>::iterator> items() noexcept;
    ValueRange<std::vector<Value>::const_iterator> items() const noexcept;
    ValueRange<MemberMap::iterator> members() noexcept { return {memberBegin(), memberEnd()}; }
    ValueRange<MemberMap::const_iterator> members() const noexcept {
        return {memberBegin(), memberEnd()};
    }

    // Adds value as the last item and returns it; a non-Array first becomes an
    // empty Array, as with the writing forms. References to items stay valid
    // only until the items grow. Throws std::length_error at 2^32 - 1 items.
    Value& append(Value value);

    // This Value's ArrayData; any other kind is released first and the Value
    // becomes an empty Array.
    ArrayData& makeArray();

    // --- Text forms ---------------------------------------------------------------
    //
    // A format other than Xml and Json writes "" and reads as Null. Text that a
    // format cannot read gives Null; what it cannot express gives "".

    std::string toText(SerialFormat format) const;
    // The same in a style: Compact is toText(format) byte for byte; Pretty
    // indents nested structure and reads back to the same Value.
    std::string toText(SerialFormat format, TextStyle style) const;
    // Replaces this Value by what the text holds; text is the call's own copy.
    void fromText(std::string text, SerialFormat format);
    // As fromText on length bytes of data; data stays the caller's. A length of
    // -1 reads up to the first zero byte; other negative lengths or a null data
    // pointer give Null.
    void fromBuffer(const char* data, int32_t length, SerialFormat format);

    // The same readings, telling what went wrong (value/TextError.h). The
    // Value ends exactly as with the forms above. True when the text was read,
    // JSON null included (and {} and [], which read as Null; text after the
    // first complete JSON value is ignored, as above); false when it could not
    // be read, and only then is error filled with the reason and the place.
    //
    //     olvane::TextError error;
    //     if (!value.fromText("[1,\n2 3]", olvane::Json, error))
    //         std::cerr << error.message() << "\n";  // 2:3: array value separator ...
    bool fromText(std::string text, SerialFormat format, TextError& error);
    bool fromBuffer(const char* data, int32_t length, SerialFormat format, TextError& error);

  private:
    friend struct detail::ValueAccess;

    // Typed views of the payload. Storage is only 4-byte aligned, which x86-64
    // and ARM64 both accept for these types; doubles go through memcpy.
    std::string* str() const noexcept { return reinterpret_cast<std::string*>(payload_); }
    ArrayData* arr() const noexcept { return reinterpret_cast<ArrayData*>(payload_); }
    double number() const noexcept;
    void setNumber(double d) noexcept;

    // On an Array: the member of that name; a missing one is inserted as
    // Null (insert), or gives nullptr.
    const Value* memberSlot(const char* name, std::size_t length, bool insert) const;
    const Value& itemAt(uint32_t index) const;
    void takeFrom(Value& other) noexcept;  // other must already be released from
    void release() noexcept;               // a String's or Array's payload; the tag stays

    ValueType tag_;
    // mutable: the read forms of item() and member() grow an Array.
    alignas(4) mutable unsigned char payload_[sizeof(ArrayData)];
};

// The shared read-only Null that read forms hand out for a non-Array.
extern OLVANE_API const Value nullValue;

// Deep equality: the same kind and the same content. A Boolean compares as a
// flag, a Number by value (so NaN is unequal to itself and 0.0 equals -0.0), a
// String by all its bytes, an Array by its items in order and its members by
// name. An Integer never equals a Number: Value(1) != Value(1.0).
OLVANE_API bool operator==(const Value& a, const Value& b);
inline bool operator!=(const Value& a, const Value& b) {
    return !(a == b);
}

// Writes value in the docs' notation, for tests and logs:
//     null  true  7  2.5  3.0  "text\n"  [7, null, a: 2.5, "two words": []]
// Items first, then members as name: value (names quoted unless identifiers);
// a Number always shows a point, an exponent, inf or nan.
OLVANE_API std::ostream& operator<<(std::ostream& out, const Value& value);

}  // namespace olvane
