/*
 * Runs the host calls listed in a documentation table and compares what happens with the other
 * cells of each row. checkCallTable opens one ExampleHost, loads the optional script into it, then
 * has run parse and carry out each row's call. The native callbacks and the error handler write to
 * two global lists, which are emptied before each call and compared afterwards. The rows share one
 * Lua state, so a registration or context change in one row is still in force in the next, and row
 * order matters.
 */
#include <Olvane.h>
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

#include "DocTables.h"
#include "ValueNotation.h"
#include "bridge/LuaCompat.h"
#include "zemScript.h"

namespace docs {
namespace {

// Global because log and logValue are plain C functions that receive nothing but the Lua state.
std::vector<std::string> logged;
// The optional keeps a null error text apart from an empty one; a null is later compared as
// (null).
std::vector<std::optional<std::string>> reported;

// Joins its arguments with single spaces, so log("a", 2) records "a 2". The argument count is read
// once up front, because luaL_tolstring pushes a string for each argument; the pop takes it off
// again. Appending by length keeps embedded zero bytes.
int log(lua_State* L) {
    std::string line;
    for (int i = 1, n = lua_gettop(L); i <= n; ++i) {
        if (i > 1) line += ' ';
        std::size_t length = 0;
        const char* text = luaL_tolstring(L, i, &length);
        line.append(text, length);
        lua_pop(L, 1);
    }
    logged.push_back(line);
    return 0;
}

void capture(const char* text, void*) {
    reported.push_back(text != nullptr ? std::optional<std::string>(text) : std::nullopt);
}

// The host of the examples: opens the module as the host guide does.
class ExampleHost {
  public:
    ExampleHost() : L_(luaL_newstate()) {
        luaL_openlibs(L_);
        luaL_requiref(L_, "Olvane", luaopen_Olvane, 0);
        lua_pop(L_, 1);
        // The open function returns nothing, so luaL_requiref records no value for the module.
        // Setting true by hand lets a script's require 'Olvane' find it loaded instead of
        // searching for it.
        luaL_getsubtable(L_, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
        lua_pushboolean(L_, 1);
        lua_setfield(L_, -2, "Olvane");
        lua_pop(L_, 1);
        zemSetScriptContext(L_);
        zemSetErrorHandler(capture, nullptr);
    }
    // The handler and context are global and outlive this object, so both are cleared before the
    // state they belong with is closed.
    ~ExampleHost() {
        zemSetErrorHandler(nullptr, nullptr);
        zemSetScriptContext(nullptr);
        lua_close(L_);
    }
    lua_State* state() const { return L_; }

  private:
    lua_State* L_;
};

// "f(a, b)" -> {"a", "b"}, splitting at the first comma outside quotes and brackets.
std::vector<std::string> arguments(const std::string& call) {
    const auto open = call.find('(');
    if (open == std::string::npos || call.back() != ')')
        throw std::runtime_error("not a call: " + call);
    // Drops the name and both parentheses: "f(a, b)" has 7 characters with the opening one at
    // index 1, so 7 - 1 - 2 = 4 characters remain, "a, b".
    const std::string inside = call.substr(open + 1, call.size() - open - 2);
    bool quoted = false;
    int depth = 0;
    for (std::size_t i = 0; i < inside.size(); ++i) {
        const char c = inside[i];
        // A backslash inside quotes skips the next character, so an escaped quote does not end the
        // text. Only square brackets add depth: "f", [1, 2] splits after "f" and keeps the list
        // whole.
        if (c == '\\' && quoted)
            ++i;
        else if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == '[')
            ++depth;
        else if (!quoted && c == ']')
            --depth;
        else if (!quoted && depth == 0 && c == ',')
            return {inside.substr(0, i), inside.substr(inside.find_first_not_of(' ', i + 1))};
    }
    // Without a separating comma the whole text is one argument, so empty parentheses give one
    // empty string, not an empty list.
    return {inside};
}

// A name argument: a quoted text or nullptr.
const char* nameArgument(const std::string& text, std::string& storage) {
    // The bare word means a null pointer; a quoted "nullptr" still has its quotes here and stays
    // an ordinary name. Otherwise the returned pointer is into storage, which the caller must keep
    // alive and unchanged during the call.
    if (text == "nullptr") return nullptr;
    storage = parseValue(text).asString();
    return storage.c_str();
}

// A callback that reads its argument table with toValue, as the host guide
// shows it, and logs the Value it got or why it got none.
int logValue(lua_State* L) {
    olvane::Value event;
    std::string error;
    logged.push_back(olvane::toValue(L, 1, event, &error) ? printValue(event)
                                                          : "not readable: " + error);
    return 0;
}

// Runs one host call and gives what it returns, as the doc writes it.
std::string run(const std::string& call, ExampleHost& host) {
    // Function name and argument count must both match a branch; a known name with the wrong count
    // falls through to the throw at the end.
    const std::string function = call.substr(0, call.find('('));
    const auto args = arguments(call);
    std::string name;
    if (function == "scriptCallFunction" && args.size() == 2)
        return scriptCallFunction(nameArgument(args[0], name), parseValue(args[1])) ? "true"
                                                                                    : "false";
    if (function == "scriptCallFunctionResult" && args.size() == 2) {
        olvane::Value result;
        if (!scriptCallFunctionResult(nameArgument(args[0], name), parseValue(args[1]), &result))
            return "false";
        return "true, " + printValue(result);
    }
    if (function == "scriptRegisterCallback" && args.size() == 2) {
        const lua_CFunction fn = args[1] == "log"        ? log
                                 : args[1] == "logValue" ? logValue
                                                         : nullptr;
        // fn is null both for nullptr and for an unknown word; only the first is a valid request,
        // namely removal.
        if (fn == nullptr && args[1] != "nullptr")
            throw std::runtime_error("the examples register log, logValue or nullptr, not " +
                                     args[1]);
        return scriptRegisterCallback(nameArgument(args[0], name), fn) ? "true" : "false";
    }
    if (function == "scriptUnRegisterCallback" && args.size() == 1)
        return scriptUnRegisterCallback(nameArgument(args[0], name)) ? "true" : "false";
    if (function == "zemSetScriptContext" && args.size() == 1) {
        // Whatever word is written other than nullptr selects the example host's own state.
        zemSetScriptContext(args[0] == "nullptr" ? nullptr : host.state());
        return "(nothing)";
    }
    throw std::runtime_error("no host call " + call);
}

std::vector<std::string> shownLines(const std::string& cell) {
    std::vector<std::string> lines;
    // Drops only a plain "(nothing)", which stands for no lines at all; the same words set as code
    // count as a real expected line.
    for (const Cell& c : readCell(cell))
        if (c.code || c.text != "(nothing)") lines.push_back(c.text);
    return lines;
}

}  // namespace

void checkCallTable(const std::string& where, const Table& table, const Block* script) {
    ExampleHost host;
    if (script != nullptr) {
        lua_State* L = host.state();
        // lua_pcall runs only if loading succeeded, and either failure leaves its message on top
        // for the report. The @ makes Lua quote the chunk as script.lua in error messages.
        if (luaL_loadbuffer(L, script->text.data(), script->text.size(), "@script.lua") != LUA_OK ||
            lua_pcall(L, 0, 0, 0) != LUA_OK) {
            FAIL() << where << ": the script above does not run: " << lua_tostring(L, -1);
        }
    }
    // Cuts the text after the last colon, so that each row can be reported with its own line
    // number instead.
    const std::string file = where.substr(0, where.rfind(':'));
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const auto& row = table.rows[r];
        const std::string at = file + ":" + std::to_string(table.rowLines[r]);
        // The column loop indexes the row by header position, so a row of another width is
        // reported and skipped.
        if (row.size() != table.header.size()) {
            ADD_FAILURE() << at << ": " << row.size() << " cells, the header has "
                          << table.header.size();
            continue;
        }
        // Also discards what the script logged while loading, so the first row sees just its own
        // output.
        logged.clear();
        reported.clear();
        const std::string call = readCell(row[0]).at(0).text;
        std::string result;
        // An unreadable or unknown call fails its own row, and the rows after it still run.
        try {
            result = run(call, host);
        } catch (const std::exception& e) {
            ADD_FAILURE() << at << ": " << e.what();
            continue;
        }
        std::vector<std::string> errors;
        for (const auto& text : reported) errors.push_back(text ? *text : "(null)");
        // Starts at 1 because column 0 holds the call itself. A header that matches no known
        // column is a failure, so a misspelt one cannot pass unchecked.
        for (std::size_t k = 1; k < table.header.size(); ++k) {
            const std::string& column = table.header[k];
            if (column == "returns")
                EXPECT_EQ(result, readCell(row[k]).at(0).text) << at << ": " << call;
            else if (column == "error handler receives")
                EXPECT_EQ(errors, shownLines(row[k])) << at << ": " << call;
            else if (column == "logged")
                EXPECT_EQ(logged, shownLines(row[k])) << at << ": " << call;
            else
                ADD_FAILURE() << where << ": no column " << column;
        }
    }
}

}  // namespace docs
