-- Olvane.json and Olvane.xml in the stock interpreter, with nothing but
-- package.cpath pointing at the module: lua5.3 text_modules.lua DIR
local dir = assert(arg[1], "usage: lua5.3 text_modules.lua DIR_OF_Olvane.so")
package.cpath = dir .. "/?.so"

local globals = {}
for k in pairs(_G) do globals[k] = true end

local json = require "Olvane.json"
local xml = require "Olvane.xml"
for _, m in ipairs {json, xml} do
  assert(type(m.decode) == "function" and type(m.encode) == "function")
end
-- No global created or changed, and the host module stays unopened.
for k in pairs(_G) do assert(globals[k], "new global " .. tostring(k)) end
assert(rawget(_G, "Olvane") == nil and package.loaded.Olvane == nil)

-- LuaJIT has no integer subtype: there an integral number counts as one.
local mathType = math.type or function(x)
  if type(x) ~= "number" then return nil end
  return x == math.floor(x) and "integer" or "float"
end

local function same(a, b, path)
  path = path or "value"
  if type(a) ~= "table" or type(b) ~= "table" then
    assert(a == b and mathType(a) == mathType(b),
      path .. ": " .. tostring(a) .. " (" .. tostring(mathType(a)) .. ") against " ..
      tostring(b) .. " (" .. tostring(mathType(b)) .. ")")
    return
  end
  for k, v in pairs(a) do same(v, b[k], path .. "[" .. tostring(k) .. "]") end
  for k in pairs(b) do assert(a[k] ~= nil, path .. ": extra key " .. tostring(k)) end
end

-- JSON: json_mapping.lua and json_round_trip.lua go through it all.
same(json.decode(json.encode({x = {1, 2}})), {x = {1, 2}})
local value, why

-- XML: the document's root is the table's one key.
local order = {order = {id = 5, line = {{qty = 1}, {qty = 2}}}}
local text = assert(xml.encode(order))
assert(text == "<order><id>5</id><line><qty>1</qty></line><line><qty>2</qty></line></order>", text)
same(xml.decode(text), order)
local pretty = assert(xml.encode(order, {pretty = true}))
assert(pretty:find("\n  <id>5</id>"), pretty)
same(xml.decode(pretty), order)
value, why = xml.decode("<a><b>1</b>")
assert(value == nil and why:match("^1:%d+: %S"), why)
value, why = xml.encode(nil)
assert(value == nil and type(why) == "string")
value, why = xml.encode({1, 2})
assert(value == nil and type(why) == "string")
value, why = xml.encode({orders = {{id = 1}, {id = 2}}})
assert(value == nil and why == "XML cannot hold the items of orders", why)
value, why = xml.encode({a = {f = print}})
assert(value == nil and why == "a function at a.f", why)

-- Any state: from a coroutine as from the main one.
local co = coroutine.wrap(function() return json.decode(json.encode({x = {1, 2}})) end)
same(co(), {x = {1, 2}})

for k in pairs(_G) do assert(globals[k], "new global " .. tostring(k)) end
print("ok")
