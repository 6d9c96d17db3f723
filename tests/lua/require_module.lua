-- Loads the built module into the stock interpreter: lua5.3 require_module.lua DIR
local dir = assert(arg[1], "usage: lua5.3 require_module.lua DIR_OF_Olvane.so")
package.cpath = dir .. "/?.so"

local result = require "Olvane"
assert(result == true, "require yields " .. tostring(result))
assert(package.loaded.Olvane == true, "package.loaded.Olvane is " .. tostring(package.loaded.Olvane))
assert(type(Olvane) == "table", "global Olvane is " .. type(Olvane))
assert(next(Olvane) == nil, "Olvane is not empty")
assert(getmetatable(Olvane) == nil, "Olvane has a metatable")

-- Loaded once: a second require opens nothing.
local first = Olvane
Olvane.mark = true
assert(require "Olvane" == true and Olvane == first)

-- Required anew after leaving package.loaded: a fresh empty table.
package.loaded.Olvane = nil
assert(require "Olvane" == true)
assert(Olvane ~= first and next(Olvane) == nil, "reopening kept the old table")
print("ok")
