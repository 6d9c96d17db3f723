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

-- decode(encode(t)) is t for tables without holes, empty tables or mixed
-- keys, generated from a fixed seed.
math.randomseed(20240517)
local words = {"id", "name", "caf\xc3\xa9", "a b", "\"q\"", "back\\slash", "line\nbreak", ""}
local function generate(depth)
  local pick = math.random(depth > 0 and 7 or 5)
  if pick == 1 then return math.random(2) == 1 end
  if pick == 2 then return math.random(-2147483648, 2147483647) end
  if pick == 3 then return math.random(-1000000, 1000000) + 0.5 end
  if pick <= 5 then return words[math.random(#words)] .. math.random(100) end
  local t = {}
  if pick == 6 then
    for i = 1, math.random(5) do t[i] = generate(depth - 1) end
  else
    for _ = 1, math.random(5) do t[words[math.random(#words)]] = generate(depth - 1) end
  end
  return t
end
for round = 1, 300 do
  local t = generate(4)
  local text = assert(json.encode(t))
  same(json.decode(text), t, "round " .. round)
  same(json.decode(assert(json.encode(t, {pretty = true}))), t, "pretty round " .. round)
end

-- What JSON cannot tell apart comes back in its own form.
same(json.decode(json.encode({1.0, 2^40, "a\0b"})), {1, 2^40, "a"})
same(json.decode(json.encode({10, x = 1})), {["0"] = 10, x = 1})

-- Scalars and null.
assert(json.encode(nil) == "null")
assert(select("#", json.decode("null")) == 1 and json.decode("null") == nil)
assert(json.decode("7") == 7 and mathType(json.decode("7")) == "integer")
assert(json.decode("[1] x")[1] == 1)

-- Text that cannot be read: nil and LINE:COLUMN: REASON.
for _, text in ipairs {"", "[1, 2,", "{\"a\": }", "[1,\n  x]"} do
  local value, message = json.decode(text)
  assert(value == nil and message:match("^%d+:%d+: %S"), ("%q gave %s"):format(text, message))
end
local _, message = json.decode("[1,\n  x]")
assert(message:match("^2:3: "), message)

-- Values that cannot be read: nil and the kind and place.
local value, why = json.encode({handlers = {{}, {run = print}}})
assert(value == nil and why == "a function at handlers[2].run", why)
value, why = json.encode(coroutine.create(print))
assert(value == nil and why == "a coroutine", why)
local loop = {} loop.loop = loop
assert(select(2, json.encode(loop)) == "a table that contains itself at loop")

-- Options.
assert(json.encode({a = 1}, {pretty = true}):find("\n  \"a\": 1"))
assert(json.encode({a = 1}, {pretty = false}) == json.encode({a = 1}))
assert(not pcall(json.encode, {}, "pretty"))
assert(not pcall(json.decode, {}))
assert(not pcall(json.decode))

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
