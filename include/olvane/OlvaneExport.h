#pragma once
// OLVANE_API marks what Olvane.so exports. The library is built with hidden
// visibility, so a declaration without the mark stays inside the library and a
// host cannot link against it, nor can it collide with a host's own symbol of
// the same name.
//
// Put it once, on the declaration in the public header:
//     class OLVANE_API Value { ... };              // every member of the class
//     OLVANE_API int32_t pushValue(lua_State* L, const Value& value);
//     extern OLVANE_API const Value nullValue;
//     extern "C" OLVANE_API int luaopen_Olvane(lua_State* L);
// and add the new names to tests/exported_symbols.txt, which the exported
// symbol test checks Olvane.so against; a new class or free function also
// needs its name pattern in bridge/Olvane.map, the linker's list. Internals
// stay unmarked.

#if defined(__GNUC__) || defined(__clang__)
#define OLVANE_API __attribute__((visibility("default")))
#else
#define OLVANE_API
#endif
