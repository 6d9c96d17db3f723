#pragma once
// The options tables of Olvane.json's functions. Library-internal.

#include <lua.hpp>

namespace olvane::detail {

constexpr int kJsonDepthDefault = 1000;
constexpr int kJsonDepthMost = 10000;

// decode and lines.
struct JsonDecodeOptions {
    bool nullAsNil = false;  // null = "nil"
    bool arrayMt = true;     // array_mt
    int maxDepth = kJsonDepthDefault;
};

// encode.
struct JsonEncodeOptions {
    bool pretty = false;
    int indent = 2;  // spaces a level in pretty text
    bool sortKeys = true;
    bool invalidAsNull = false;  // invalid_numbers = "null"
    bool emptyAsArray = false;   // empty_table = "array"
    int maxDepth = kJsonDepthDefault;
};

// Read the options table at arg (nil or none: the defaults). A value that is
// no table, an unknown option and a bad option value raise Lua's argument
// error; nothing else is raised.
void readDecodeOptions(lua_State* L, int arg, JsonDecodeOptions& options);
void readEncodeOptions(lua_State* L, int arg, JsonEncodeOptions& options);

}  // namespace olvane::detail
