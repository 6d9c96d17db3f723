// require "Olvane.xml": XML text to Lua values and back.

#include "bridge/Exports.h"
#include "bridge/TextModule.h"

extern "C" int luaopen_Olvane_xml(lua_State* L) {
    return olvane::openTextModule(L, olvane::Xml);
}
