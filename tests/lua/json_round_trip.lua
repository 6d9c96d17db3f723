-- Olvane.json keeps every JSON value: decode(encode(v)) is v over generated
-- values, and the public JSON test suite reads as it says, in the stock
-- interpreter:
--   LUA json_round_trip.lua DIR_OF_Olvane.so SUITE_DIR LIST
-- where LIST names the suite's files, one a line.
local support = dofile((arg[0]:match("^(.*[/\\])") or "") .. "json_support.lua")
local json, same, luajit = support.json, support.same, support.luajit
local null = json.null
local suite, list = assert(arg[2], "no suite folder"), assert(arg[3], "no list of files")

local function arr(t) return setmetatable(t, json.array_mt) end
local int = math.tointeger or function(x) return x end

-- Numbers at the edges: integers at 64 bits, doubles whose shortest text is
-- long or odd (subnormals, 2^53 + 2, -0.0).
local numbers = {
  int(0), int(1), int(-1), math.maxinteger or 2^63, math.mininteger or -2^63,
  int(2147483647), int(-2147483648), int(4294967296), int(9007199254740993),
  5e-324, 2.2250738585072014e-308, 2.2250738585072009e-308, 1.7976931348623157e308,
  0.1, 0.2, 0.3, 1 / 3, 2^53 + 2.0, 2^53 + 0.0, -0.0, 0.0, 1e21, 1e22, 1e-7, 123456789.125,
  3.0, 1e300, -1.5e-300, 4.35e-5, 9007199254740993.0,
}
-- UTF-8 pieces, with what must be escaped and a zero byte.
local pieces = {
  "a", "Z", "0", " ", "\0", "\1", "\31", "\127", '"', "\\", "/", "\n", "\r", "\t", "\b", "\f",
  "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xed\x9f\xbf", "\xee\x80\x80", "\xf4\x8f\xbf\xbf",
  "id", "name",
}

-- Generated values from a fixed seed: what decode gives, so that the round
-- trip must give it back exactly.
math.randomseed(20250522)
local function string_()
  local parts = {}
  for i = 1, math.random(0, 6) do parts[i] = pieces[math.random(#pieces)] end
  return table.concat(parts)
end
local function number()
  local pick = math.random(4)
  if pick == 1 then return numbers[math.random(#numbers)] end
  if pick == 2 then return int(math.random(-1000000, 1000000)) end
  if pick == 3 then return (math.random() - 0.5) * 10 ^ math.random(-320, 300) end
  -- A random 64-bit pattern read as a double, where this Lua can.
  if string.unpack then
    local d = string.unpack("<d", string.pack("<I4I4", math.random(0, 0xffffffff),
      math.random(0, 0xffffffff)))
    if d == d and d ~= 1 / 0 and d ~= -1 / 0 then return d end
  end
  return math.random() * 1e6
end
local function generate(depth)
  local pick = math.random(depth > 0 and 8 or 5)
  if pick == 1 then return ({true, false, null})[math.random(3)] end
  if pick <= 3 then return number() end
  if pick <= 5 then return string_() end
  if pick <= 6 then
    local t = arr {}
    for i = 1, math.random(0, 5) do t[i] = generate(depth - 1) end
    return t
  end
  local t = {}
  for _ = 1, math.random(0, 5) do t[string_()] = generate(depth - 1) end
  return t
end

local rounds, all = 0, arr {}
for round = 1, 2000 do
  local v = generate(5)
  for _, options in ipairs {{}, {pretty = true}, {sort_keys = false}, {indent = 3}} do
    local text = assert(json.encode(v, options))
    same(json.decode(text), v, ("round %d with %s"):format(round, next(options) or "defaults"))
  end
  all[round] = v
  rounds = rounds + 1
end
-- All of them in one large text, whose strings decode reads through its
-- cache of short strings: keys again and again, strings at 40 and 41 bytes.
for i = 1, 200 do
  all[#all + 1] = {[("k"):rep(40)] = ("v"):rep(40), [("k"):rep(41)] = ("v"):rep(41),
                   [("k"):rep(39) .. i] = ("w"):rep(i % 50)}
end
local large = assert(json.encode(all))
assert(#large > 100000, "a large text")
same(json.decode(large), all, "all values in one text")
-- Each edge number alone and inside an array, and every piece in a key.
for _, n in ipairs(numbers) do
  same(json.decode(json.encode(n)), n, "number " .. support.show(n))
  same(json.decode(json.encode(arr {n, n})), arr {n, n}, "numbers " .. support.show(n))
end
local keyed = {}
for _, piece in ipairs(pieces) do keyed[piece] = piece end
same(json.decode(json.encode(keyed)), keyed, "every piece as a key")
-- Null items and members, empty arrays and objects.
local empties = {a = arr {}, o = {}, n = null, list = arr {null, arr {}, {}, null}, nested = arr {{}}}
same(json.decode(json.encode(empties)), empties, "nulls and empties")
-- 1000 levels of arrays and of objects, compact and pretty.
local function deep(kind)
  local v = kind == "array" and arr {} or {}
  for i = 2, 1000 do v = kind == "array" and arr {v, int(i)} or {k = v, i = int(i)} end
  return v
end
for _, kind in ipairs {"array", "object"} do
  local v = deep(kind)
  same(json.decode(json.encode(v)), v, "1000 levels of " .. kind)
  same(json.decode(json.encode(v, {pretty = true})), v, "1000 pretty levels of " .. kind)
end

-- The test suite: every y_ file reads, and reads the same after a round
-- trip; every n_ file is refused at a place inside its text.
local function place(message)
  local line, column = message:match("^(%d+):(%d+): %S")
  return tonumber(line), tonumber(column)
end
local function inside(text, line, column)
  local start = 1
  for _ = 2, line do
    start = text:find("\n", start, true)
    if not start then return false end
    start = start + 1
  end
  local stop = text:find("\n", start, true) or #text + 1
  return column >= 1 and start + column - 1 <= stop
end
local accepted, refused = 0, 0
for name in support.read(list):gmatch("[^\n]+") do
  local text = support.read(suite .. "/" .. name)
  local kind = name:sub(1, 2)
  local value, message = json.decode(text)
  if kind == "y_" then
    assert(message == nil, name .. ": " .. tostring(message))
    local again = assert(json.encode(value))
    same(json.decode(again), value, name)
    same(json.decode(assert(json.encode(value, {pretty = true}))), value, name .. " pretty")
    accepted = accepted + 1
  elseif kind == "n_" then
    assert(value == nil and message, name .. " was read")
    local line, column = place(message)
    assert(line and inside(text, line, column), name .. ": " .. message)
    refused = refused + 1
  end
end
assert(accepted == 95 and refused == 188, ("%d y_ and %d n_ files"):format(accepted, refused))
print(("ok: %d generated values, %d y_ and %d n_ files"):format(rounds, accepted, refused))
