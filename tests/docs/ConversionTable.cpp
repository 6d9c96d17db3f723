/*
 * Replays each row of a documented conversion table against the library and its Lua modules, and
 * compares the results with the cells. checkConversionTable turns the first cell into a Slot, then
 * runs the header's operations from left to right through apply, adding one Slot per operation so
 * that later columns can build on earlier results. The Value in slot 0 is also the target that the
 * writing forms change in place, so column order matters. Two Lua states are created on first use
 * and shared by all rows, so a step that pushes onto them has to clear the stack again.
 */
#include <Olvane.h>
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "DocTables.h"
#include "LuaNotation.h"
#include "ValueNotation.h"
#include "bridge/LuaCompat.h"
#include "bridge/ValuePusher.h"

namespace docs {
namespace {

// Value, Text and Lua slots can feed a later operation. Other marks a result that is only compared
// with its cell, because inputOf never asks for it.
enum class Kind { Value, Text, Lua, Other };

// What one column of a row holds.
struct Slot {
    Kind kind = Kind::Other;
    // Slot 0 has one even when the input is a text or Lua expression, since apply takes it as
    // target in every row.
    olvane::Value value;
    std::string text;     // a Text's bytes, a Lua expression
    std::string printed;  // as the doc writes it
};

// Only a plain (empty) cell means the empty text; inside a code span the same seven characters are
// kept literally.
std::string bare(const Cell& cell) {
    return cell.code || cell.text != "(empty)" ? cell.text : "";
}

// A cell of several lines (joined with <br>) is a text of several lines.
std::string joined(const std::vector<Cell>& lines) {
    // Relies on readCell returning at least one Cell, even for an empty cell.
    std::string text = bare(lines.at(0));
    for (std::size_t l = 1; l < lines.size(); ++l) text += "\n" + bare(lines[l]);
    return text;
}

std::string printBool(bool b) {
    return b ? "true" : "false";
}

// A code made of digits and minus signs is cast as it stands, so a page can show what happens with
// toText(-1). An empty or unknown name throws, which fails the row.
olvane::SerialFormat format(const std::string& name) {
    if (name == "Json") return olvane::Json;
    if (name == "Xml") return olvane::Xml;
    // Any other code selects no format.
    if (!name.empty() && name.find_first_not_of("-0123456789") == std::string::npos)
        return static_cast<olvane::SerialFormat>(std::stoi(name));
    throw std::runtime_error("no format " + name);
}

// Has no libraries opened, as it only holds pushed Values while they are printed. It is created
// once and stays open until the process ends.
lua_State* luaState() {
    static lua_State* L = luaL_newstate();
    return L;
}

// "asInt(-1)" -> name "asInt", argument "-1"; "pushValue" -> no parentheses.
struct Call {
    std::string name;
    std::optional<std::string> argument;  // inside the parentheses, if any
    std::optional<std::string> assigned;  // after " = ", for the writing forms
};

// For item(2) = 7 this gives the name item, the argument 2 and the assigned text 7. Empty
// parentheses leave argument unset, which is how asInt() is told from asInt(-1).
Call readCall(std::string op) {
    Call call;
    // The closing parenthesis is part of the search, so the equals sign in json.encode(value,
    // {pretty = true}) is not taken for an assignment.
    if (const auto eq = op.find(") = "); eq != std::string::npos) {
        call.assigned = op.substr(eq + 4);
        // Keeps the closing parenthesis, which the argument test below looks for at the end.
        op = op.substr(0, eq + 1);
    }
    const auto open = op.find('(');
    call.name = op.substr(0, open);
    if (open != std::string::npos && op.back() == ')') {
        const std::string inside = op.substr(open + 1, op.size() - open - 2);
        if (!inside.empty()) call.argument = inside;
    }
    return call;
}

// Names not listed need a Value, and that includes unknown ones: they are rejected in apply, or
// earlier if the row has no Value column.
Kind inputOf(const std::string& name) {
    if (name == "fromText" || name == "json.decode" || name == "xml.decode") return Kind::Text;
    if (name == "toValue" || name == "json.encode" || name == "xml.encode") return Kind::Lua;
    return Kind::Value;
}

// A state with the standard libraries and the two text modules as the
// globals json and xml, for the docs' Lua expressions.
lua_State* scriptState() {
    static lua_State* L = [] {
        lua_State* S = luaL_newstate();
        luaL_openlibs(S);
        luaL_requiref(S, "json", luaopen_Olvane_json, 1);
        luaL_requiref(S, "xml", luaopen_Olvane_xml, 1);
        // luaL_requiref leaves each module on the stack; clearing them lets callers count on their
        // first push being index 1.
        lua_settop(S, 0);
        return S;
    }();
    return L;
}

// Pushes the value of a Lua expression.
void pushExpression(lua_State* L, const std::string& expression) {
    // Running the text as a return statement leaves its value on the stack. Globals set by an
    // expression would persist, because the state is shared.
    if (luaL_dostring(L, ("return " + expression).c_str()) != LUA_OK) {
        // The message is copied before the stack is cleared, since the pointer belongs to a Lua
        // string that may be collected once popped.
        const std::string error = lua_tostring(L, -1);
        lua_settop(L, 0);
        throw std::runtime_error(expression + ": " + error);
    }
}

// What a call left on the stack: one value in Lua notation, or "nil, MESSAGE".
std::string printResults(lua_State* L) {
    // Expects the results to start at index 1 with nothing below them.
    std::string printed = printLua(L, 1);
    if (lua_gettop(L) > 1) printed += ", " + printLua(L, 2);
    lua_settop(L, 0);
    return printed;
}

Slot valueSlot(olvane::Value v) {
    Slot s;
    s.kind = Kind::Value;
    // Has to print before the move on the next line empties v.
    s.printed = printValue(v);
    s.value = std::move(v);
    return s;
}

// Leaves kind at Other, so later columns look past this result to an earlier one.
Slot otherSlot(std::string printed) {
    Slot s;
    s.printed = std::move(printed);
    return s;
}

uint32_t index(const Call& call) {
    return static_cast<uint32_t>(std::stoul(*call.argument));
}
// The argument is in Value notation, so member("a") needs its quotes; a bare a would throw in
// parseValue.
std::string name(const Call& call) {
    return parseValue(*call.argument).asString();
}

// Runs the operation on its input; target is the row's first Value, which
// the item and member forms work on.
Slot apply(const std::string& op, const Slot& in, olvane::Value& target) {
    // op is the header's text. The name picks the branch, and the item and member forms read
    // target while the conversions read in, the column chosen by the caller.
    const Call call = readCall(op);
    const olvane::Value& v = in.value;
    const std::string& n = call.name;
    if (op == "Value afterwards") return valueSlot(target);
    if (n == "pushValue") {
        lua_State* L = luaState();
        olvane::pushValue(L, v);
        Slot s = otherSlot(printLua(L, -1));
        lua_pop(L, 1);
        return s;
    }
    if (n == "toValue") {
        lua_State* L = scriptState();
        pushExpression(L, in.text);
        olvane::Value read;
        std::string error;
        const bool ok = olvane::toValue(L, -1, read, &error);
        lua_settop(L, 0);
        return ok ? valueSlot(read) : otherSlot("not readable: " + error);
    }
    if (n == "json.encode" || n == "xml.encode" || n == "json.decode" || n == "xml.decode") {
        lua_State* L = scriptState();
        // For json.encode this fetches the global json, then its field encode, and drops the
        // module from beneath. Only the function remains, so the results of the call will start at
        // index 1.
        lua_getglobal(L, n.substr(0, n.find('.')).c_str());
        lua_getfield(L, -1, n.substr(n.find('.') + 1).c_str());
        lua_remove(L, -2);
        if (n.find("decode") != std::string::npos)
            lua_pushlstring(L, in.text.data(), in.text.size());
        else
            pushExpression(L, in.text);
        // json.encode(value, {pretty = true}): the options after the input's name.
        int arguments = 1;
        if (call.argument) {
            // Only the text after the first comma is evaluated; the word before it is there for
            // the reader. With "value, {pretty = true}" the expression is {pretty = true}.
            const auto comma = call.argument->find(", ");
            if (comma == std::string::npos) throw std::runtime_error(op + ": no options after ','");
            pushExpression(L, call.argument->substr(comma + 2));
            arguments = 2;
        }
        if (lua_pcall(L, arguments, LUA_MULTRET, 0) != LUA_OK) {
            const std::string error = lua_tostring(L, -1);
            lua_settop(L, 0);
            throw std::runtime_error(op + ": " + error);
        }
        // A single string from an encoder becomes a Text slot, printed without quotes, so a decode
        // column to its right can read it back. Other outcomes, such as nil and a message, go
        // through printResults.
        if (lua_type(L, 1) == LUA_TSTRING && lua_gettop(L) == 1 && n.find("encode") != n.npos) {
            Slot s;
            s.kind = Kind::Text;
            s.text = lua_tostring(L, 1);
            s.printed = s.text;
            lua_settop(L, 0);
            return s;
        }
        return otherSlot(printResults(L));
    }
    if (n == "toText") {
        // toText(Json, Pretty): the style after the format.
        const std::string& arg = *call.argument;
        // "Json, Pretty" splits into the format Json and the style Pretty; without a comma the
        // library's default style applies.
        const auto comma = arg.find(", ");
        Slot s;
        s.kind = Kind::Text;
        if (comma == std::string::npos) {
            s.text = v.toText(format(arg));
        } else {
            const std::string style = arg.substr(comma + 2);
            if (style != "Pretty" && style != "Compact")
                throw std::runtime_error("no style " + style);
            s.text = v.toText(format(arg.substr(0, comma)), style == "Pretty"
                                                                ? olvane::TextStyle::Pretty
                                                                : olvane::TextStyle::Compact);
        }
        s.printed = s.text;
        return s;
    }
    if (n == "fromText") {
        // fromText(Json, error): the TextError form, shown as true, or as
        // false and the message.
        const std::string& arg = *call.argument;
        const auto comma = arg.find(", error");
        olvane::Value read;
        // Without the error argument the cell shows the Value as it stands after the call.
        if (comma == std::string::npos) {
            read.fromText(in.text, format(arg));
            return valueSlot(read);
        }
        olvane::TextError error;
        if (read.fromText(in.text, format(arg.substr(0, comma)), error)) return otherSlot("true");
        return otherSlot("false, " + error.message());
    }
    if (n == "xmlLoss") {
        const std::string loss = olvane::xmlLoss(v);
        return otherSlot(loss.empty() ? "(nothing)" : loss);
    }
    if (n == "const item" || n == "const member") {
        const olvane::Value& reader = target;  // the read form, on a read-only Value
        // These read target rather than the nearest Value, so they see what writing columns to
        // their left have done.
        return valueSlot(n == "const item" ? reader.item(index(call)) : reader.member(name(call)));
    }
    if (n == "find" || n == "findItem") {
        const olvane::Value& reader = target;  // lookups that add nothing
        const olvane::Value* found =
            n == "find" ? reader.find(name(call)) : reader.findItem(index(call));
        // The found Value is copied into the slot, so later changes to target do not alter this
        // column's result.
        return found ? valueSlot(*found) : otherSlot("nullptr");
    }
    if (n == "contains") return otherSlot(printBool(target.contains(name(call))));
    if (n == "append") {
        target.append(parseValue(*call.argument));
        return valueSlot(target);
    }
    if (n == "item" || n == "member") {
        // The assigned text is parsed before item or member is called on target, since C++17
        // evaluates the right side of an assignment first. A value that does not parse therefore
        // throws with target unchanged.
        if (!call.assigned) throw std::runtime_error(op + ": the writing form needs \" = VALUE\"");
        (n == "item" ? target.item(index(call)) : target.member(name(call))) =
            parseValue(*call.assigned);
        return valueSlot(target);
    }
    // The default is written in Value notation and converted with the same accessor: asInt(-1)
    // parses -1 and passes arg.asInt(), and a default for asString needs quotes.
    const bool def = call.argument.has_value();
    const olvane::Value arg = def ? parseValue(*call.argument) : olvane::Value();
    if (n == "asBool") return otherSlot(printBool(def ? v.asBool(arg.asBool()) : v.asBool()));
    if (n == "asInt") return otherSlot(std::to_string(def ? v.asInt(arg.asInt()) : v.asInt()));
    if (n == "asNumber")
        return otherSlot(printNumber(def ? v.asNumber(arg.asNumber()) : v.asNumber()));
    if (n == "asFloat") return otherSlot(printNumber(v.asFloat()));
    // std::to_string has no overload for characters, so this and asByte show the number and not
    // the character.
    if (n == "asChar") return otherSlot(std::to_string(v.asChar()));
    if (n == "asByte") return otherSlot(std::to_string(v.asByte()));
    if (n == "asString") return otherSlot(quote(def ? v.asString(arg.asString()) : v.asString()));
    if (n == "isNumeric") return otherSlot(printBool(v.isNumeric()));
    if (n == "isNumberOrString") return otherSlot(printBool(v.isNumberOrString()));
    if (n == "isNull") return otherSlot(printBool(v.isNull()));
    if (n == "isArray") return otherSlot(printBool(v.isArray()));
    if (n == "typeName") return otherSlot(quote(v.typeName()));
    if (n == "type") return otherSlot(std::to_string(v.type()));
    if (n == "itemCount") return otherSlot(std::to_string(v.itemCount()));
    if (n == "memberCount") return otherSlot(std::to_string(v.memberCount()));
    // Caught in checkConversionTable, where it becomes a failure naming the row.
    throw std::runtime_error("no operation " + op);
}

}  // namespace

// where is expected to end in a colon and a line number, which is replaced by each row's own line
// in the messages.
void checkConversionTable(const std::string& where, const Table& table) {
    const std::string& first = table.header.at(0);
    const Kind firstKind = first == "Value" ? Kind::Value : first == "Lua" ? Kind::Lua : Kind::Text;
    // FAIL returns from the function, so a table with an unknown first header reports once and
    // runs no rows.
    if (first != "Value" && first != "JSON text" && first != "XML text" && first != "Text" &&
        first != "Lua")
        FAIL() << where
               << ": a conversion table starts with Value, JSON text, XML text, Text or Lua, not "
               << first;
    std::vector<std::string> ops;
    for (std::size_t k = 1; k < table.header.size(); ++k)
        ops.push_back(readCell(table.header[k]).at(0).text);

    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const auto& row = table.rows[r];
        const std::string at =
            where.substr(0, where.rfind(':')) + ":" + std::to_string(table.rowLines[r]);
        // Guards the unchecked row[k + 1] below. Only this row is skipped.
        if (row.size() != table.header.size()) {
            ADD_FAILURE() << at << ": " << row.size() << " cells, the header has "
                          << table.header.size();
            continue;
        }
        // An exception ends its own row only; the columns left in it are not checked, but the next
        // rows still run.
        try {
            std::vector<Slot> slots(1);
            // One slot for the input and one per operation. If push_back had to reallocate, target
            // would refer to freed memory.
            slots.reserve(ops.size() + 1);  // target below stays valid
            const std::string input = joined(readCell(row[0]));
            slots[0].kind = firstKind;
            if (firstKind == Kind::Value)
                slots[0].value = parseValue(input);
            else
                slots[0].text = input;
            slots[0].printed = input;
            olvane::Value& target = slots[0].value;
            for (std::size_t k = 0; k < ops.size(); ++k) {
                const Kind need = inputOf(readCall(ops[k]).name);
                std::size_t from = slots.size();
                // Walks left from the newest slot. When none fits, the last decrement wraps from 0
                // to the largest size_t, which the check after the loop recognises.
                while (from-- > 0 && slots[from].kind != need) {
                }
                if (from >= slots.size()) throw std::runtime_error(ops[k] + " has no input column");
                slots.push_back(apply(ops[k], slots[from], target));
                // A cell of several lines (joined with <br>) shows a text of several lines.
                const std::string shown = joined(readCell(row[k + 1]));
                // A mismatch does not stop the row, and later columns work from the computed
                // result, not from the text in the cell.
                EXPECT_EQ(slots.back().printed, shown)
                    << at << ": " << ops[k] << " of " << slots[from].printed;
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << at << ": " << e.what();
        }
    }
}

}  // namespace docs
