-- Olvane.json's two mapping tables row by row, its refusals and messages,
-- its options and json.lines, in the stock interpreter:
--   LUA json_mapping.lua DIR_OF_Olvane.so
local support = dofile((arg[0]:match("^(.*[/\\])") or "") .. "json_support.lua")
local json, same, show, luajit = support.json, support.same, support.show, support.luajit
local null = json.null

local failures = 0
local function check(ok, what)
  if not ok then
    failures = failures + 1
    io.stderr:write("FAIL ", what, "\n")
  end
end

-- Results as a list, keeping a trailing nil.
local function pack(...) return {n = select("#", ...), ...} end
local function results(f, ...) return pack(pcall(f, ...)) end

local function arr(t) return setmetatable(t, json.array_mt) end

-- Integers and floats as this Lua has them: under LuaJIT both are numbers,
-- integers beyond 2^53 the nearest one.
local int = math.tointeger or function(x) return x end
local maxinteger = math.maxinteger or 2^63
local mininteger = math.mininteger or -2^63

-- JSON to Lua: each text, the value it gives (or the fault's message).
local reading = {
  {"null", null},
  {"true", true},
  {"false", false},
  {"0", int(0)},
  {"-1", int(-1)},
  {"9223372036854775807", maxinteger},
  {"-9223372036854775808", mininteger},
  {"9223372036854775808", 2^63 + 0.0},
  {"-9223372036854775809", -2^63 + 0.0},
  {"123456789012345678901234567890", 1.2345678901234568e29},
  {"1.5", 1.5},
  {"1e2", 100.0},
  {"1E-2", 0.01},
  {"-0", -0.0},
  {"-0.0", -0.0},
  {"0.1", 0.1},
  {"5e-324", 5e-324},
  {"2.2250738585072011e-308", 2.2250738585072009e-308},
  {"1.7976931348623157e308", 1.7976931348623157e308},
  {"1e-400", 0.0},
  {"-1e-400", -0.0},
  {'"a\\u0000b"', "a\0b"},
  {'"\\"\\\\\\/\\b\\f\\n\\r\\t"', "\"\\/\b\f\n\r\t"},
  {'"\\u00e9\\u20AC"', "\xc3\xa9\xe2\x82\xac"},
  {'"\\uD83D\\uDE00"', "\xf0\x9f\x98\x80"},
  {'"caf\xc3\xa9"', "caf\xc3\xa9"},
  {"[]", arr {}},
  {"[1, null, [true]]", arr {int(1), null, arr {true}}},
  {'{"a": 1, "b": {"c": []}}', {a = int(1), b = {c = arr {}}}},
  {"{}", {}},
  {'{"a": 1, "a": 2}', {a = int(2)}},
  {'{"": null}', {[""] = null}},
  {" \t\r\n[1] \n", arr {int(1)}},
}
for _, case in ipairs(reading) do
  local r = results(json.decode, case[1])
  check(r[1] and r.n == 2 and support.difference(r[2], case[2]) == nil,
    ("decode(%s) gave %s, %s, wanted %s"):format(show(case[1]), show(r[2]), show(r[3]), show(case[2])))
end
check(math.type == nil or math.type(json.decode("7")) == "integer", "7 is an integer")
check(math.type == nil or math.type(json.decode("7.0")) == "float", "7.0 is a float")
if luajit then
  -- The nearest number: 2^63 - 1 is no double.
  check(json.decode("9223372036854775807") == 2^63, "LuaJIT: 2^63 - 1 reads as 2^63")
  check(json.decode("9007199254740993") == 2^53, "LuaJIT: 2^53 + 1 reads as 2^53")
end

-- Faults: nil and LINE:COLUMN: REASON, the place 1-based in bytes.
local faults = {
  {"", "1:1: no JSON value"},
  {"   ", "1:4: no JSON value"},
  {"[1, 2,", "1:7: unexpected end of text"},
  {"[1,\n  x]", "2:3: invalid value"},
  {"[1] x", "1:5: text after the value"},
  {"[1]\0", "1:4: a zero byte"},
  {'"a\0b"', "1:3: a zero byte in a string"},
  {'"abc', "1:5: unterminated string"},
  {"[1,]", "1:4: invalid value"},
  {"{,}", "1:2: expected a string key"},
  {'{"a" 1}', "1:6: expected ':'"},
  {'{"a": 1 "b": 2}', "1:9: expected ',' or '}'"},
  {"[1 2]", "1:4: expected ',' or ']'"},
  {"01", "1:2: text after the value"},
  {"1.", "1:3: expected a digit after '.'"},
  {"1e", "1:3: expected a digit in the exponent"},
  {"1e400", "1:1: number too big"},
  {"[-1e400]", "1:2: number too big"},
  {"NaN", "1:1: invalid value"},
  {"[1] // note", "1:5: text after the value"},
  {"'a'", "1:1: invalid value"},
  {'"\\x"', "1:2: invalid escape"},
  {'"\\u12"', "1:2: invalid \\u escape"},
  {'"a\tb"', "1:3: a control character in a string"},
  {'"\\uD800"', "1:2: an unpaired surrogate escape"},
  {'"\\uD800\\u0041"', "1:2: an unpaired surrogate escape"},
  {'["x", "\\uDC00"]', "1:7: an unpaired surrogate escape"},
  {'"\xff"', "1:2: invalid UTF-8"},
  {'["\xc0\xaf"]', "1:3: invalid UTF-8"},
  {'"\xed\xa0\x80"', "1:2: invalid UTF-8"},
  {"\xef\xbb\xbf{}", "1:1: invalid value"},
}
for _, case in ipairs(faults) do
  local r = results(json.decode, case[1])
  check(r[1] and r.n == 3 and r[2] == nil and r[3] == case[2],
    ("decode(%s) gave %s, %s, wanted nil, %s"):format(show(case[1]), show(r[2]), show(r[3]), case[2]))
end

-- Nesting: 1000 deep by default, max_depth from 1 to 10000.
local function nested(n) return ("["):rep(n) .. ("]"):rep(n) end
local deep = json.decode(nested(1000))
for _ = 1, 999 do deep = deep[1] end
check(type(deep) == "table" and next(deep) == nil, "1000 levels read")
check(select(2, json.decode(nested(1001))) == "1:1001: nesting too deep", "1001 levels refused")
check(select(2, json.decode("[[1]]", {max_depth = 1})) == "1:2: nesting too deep", "max_depth 1")
check(json.decode("[1]", {max_depth = 1})[1] == 1, "max_depth 1 reads one level")
local deepest, message = json.decode(nested(7500), {max_depth = 10000})
check(deepest ~= nil or (luajit and message:find("for the Lua stack$")), "7500 levels read: " ..
  tostring(message))
check(select(2, json.decode(nested(10001), {max_depth = 10000})) ~= nil, "10001 levels refused")

-- Lua to JSON: each value, the text it gives (or the refusal's message).
local whole = luajit and "3" or "3.0"
local writing = {
  {nil, "null"},
  {null, "null"},
  {true, "true"},
  {false, "false"},
  {int(0), "0"},
  {int(-7), "-7"},
  {maxinteger, luajit and "9223372036854775808.0" or "9223372036854775807"},
  {mininteger, luajit and "-9223372036854775808.0" or "-9223372036854775808"},
  {int(1703376000000), "1703376000000"},
  {3.0, whole},
  {-0.0, "-0.0"},
  {0.1, "0.1"},
  {1e-9, "1e-09"},
  {3.0000001, "3.0000001"},
  {1e300, "1e+300"},
  {5e-324, "5e-324"},
  {2^53 + 2.0, "9007199254740994.0"},
  {2^53 + 0.0, luajit and "9007199254740992" or "9007199254740992.0"},
  {"", '""'},
  {"a\0b", '"a\\u0000b"'},
  {"\"\\/\b\f\n\r\t\1\31\127", '"\\"\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f\127"'},
  {"caf\xc3\xa9 \xf0\x9f\x98\x80", '"caf\xc3\xa9 \xf0\x9f\x98\x80"'},
  {{}, "{}"},
  {{1, 2, 3}, "[1,2,3]"},
  {{[1] = 1, [3] = 3}, "[1,null,3]"},
  {{[16] = 1}, "[null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,1]"},
  {{[17] = 1}, '{"17":1}'},
  {{[1] = 1, [2] = 2, [5] = 5}, "[1,2,null,null,5]"},
  -- Past 16, holes are bounded by twice the count: 10 keys reach up to 20.
  {{1, 2, 3, 4, 5, 6, 7, 8, 9, [20] = 20}, "[1,2,3,4,5,6,7,8,9" .. (",null"):rep(10) .. ",20]"},
  {{1, 2, 3, 4, 5, 6, 7, 8, 9, [21] = 21}, '{"1":1,"2":2,"21":21,"3":3,"4":4,"5":5,"6":6,"7":7,"8":8,"9":9}'},
  {{1, 2, x = 3}, '{"1":1,"2":2,"x":3}'},
  {{[0] = "a"}, '{"0":"a"}'},
  {{[-1] = "a"}, '{"-1":"a"}'},
  {{[0.5] = "a", [-2.25] = "b"}, '{"-2.25":"b","0.5":"a"}'},
  {{b = 1, a = 2, B = 3, [""] = 4, aa = 5}, '{"":4,"B":3,"a":2,"aa":5,"b":1}'},
  {{z = {y = {x = null}}}, '{"z":{"y":{"x":null}}}'},
  {{null, null}, "[null,null]"},
  {arr {}, "[]"},
  {arr {[3] = true}, "[null,null,true]"},
  {arr {1, 2}, "[1,2]"},
  {json.object {}, "{}"},
  {json.object {1, 2}, '{"1":1,"2":2}'},
  {{["\xe2\x82\xac"] = 1, ["\xc3\xa9"] = 2}, '{"\xc3\xa9":2,"\xe2\x82\xac":1}'},
}
-- Tables are read raw: no metamethod runs, and a metatable other than the
-- marks changes nothing.
local function trap() error("a metamethod ran") end
local trapped = {__index = trap, __newindex = trap, __pairs = trap, __ipairs = trap, __len = trap,
                 __eq = trap, __lt = trap, __le = trap, __tostring = trap, __call = trap}
writing[#writing + 1] = {setmetatable({a = 1, list = setmetatable({1, 2}, trapped)}, trapped),
                         '{"a":1,"list":[1,2]}'}
writing[#writing + 1] = {setmetatable({}, {__index = {x = 1}, __len = function() return 3 end}), "{}"}
writing[#writing + 1] = {setmetatable({}, {__metatable = json.array_mt}), "{}"}
for _, case in ipairs(writing) do
  local r = results(json.encode, case[1])
  check(r[1] and r.n == 2 and r[2] == case[2],
    ("encode(%s) gave %s, %s, wanted %s"):format(show(case[1]), show(r[2]), show(r[3]), case[2]))
end

-- Refusals: nil and what and where, as toValue names them.
local loop = {}
loop.me = {up = loop}
local function deepTable(n)
  local t = {}
  for _ = 2, n do t = {t} end
  return t
end
local refusals = {
  {print, "a function"},
  {{handlers = {{}, {run = print}}}, "a function at handlers[2].run"},
  {{co = coroutine.create(print)}, "a coroutine at co"},
  {{io.stdout}, "a userdata at [1]"},
  {{[true] = 1}, "a boolean key in a table"},
  {{a = {[{}] = 1}}, "a table key in a table at a"},
  {{[print] = 1}, "a function key in a table"},
  {{[null] = 1}, "a light userdata key in a table"},
  {{[1 / 0] = 1}, "an infinite key in a table"},
  {{[1] = "a", ["1"] = "b"}, 'two keys give the name "1" in a table'},
  {{x = {[0.5] = 1, ["0.5"] = 2}}, 'two keys give the name "0.5" in a table at x'},
  {loop, "a table that contains itself at me.up"},
  {0 / 0, "NaN"},
  {{n = 1 / 0}, "infinity at n"},
  {{1, -1 / 0}, "-infinity at [2]"},
  {"\xff", "a string that is not UTF-8"},
  {{list = {"ok", "\xc0\xaf"}}, "a string that is not UTF-8 at list[2]"},
  {{text = "\xed\xa0\x80"}, "a string that is not UTF-8 at text"},
  {{["\xff"] = 1}, 'a key that is not UTF-8 at ["\xff"]'},
  {{tags = arr {1, 2, x = 3}}, "a key that is no array index at tags.x"},
  {{tags = arr {[0] = 1}}, "a key that is no array index at tags[0]"},
  {{tags = arr {[1.5] = 1}}, "a key that is no array index at tags[1.5]"},
  {{tags = arr {[2^40] = 1}}, "an array with more than 1000000 holes at tags"},
  {deepTable(1001), "tables nested more than 1000 deep at " .. ("[1]"):rep(10) .. "..." ..
    ("[1]"):rep(10)},
}
for _, case in ipairs(refusals) do
  local r = results(json.encode, case[1])
  check(r[1] and r.n == 3 and r[2] == nil and r[3] == case[2],
    ("encode(%s) gave %s, %s, wanted nil, %s"):format(show(case[1]), show(r[2]), show(r[3]), case[2]))
end
check(json.encode(deepTable(1000)) == ("["):rep(999) .. "{}" .. ("]"):rep(999), "1000 deep")

-- Strings are scanned in blocks of bytes: what needs an escape, and bytes
-- that are not UTF-8, are met at every place of a long string.
for at = 1, 40 do
  local function with(piece) return ("a"):rep(at - 1) .. piece .. ("b"):rep(40 - at) end
  for _, piece in ipairs {'"', "\\", "\n", "\0", "\31", "\127", "\xc3\xa9", "\xf0\x9f\x98\x80"} do
    local text = json.encode(with(piece))
    check(text ~= nil and json.decode(text) == with(piece),
      ("a string with %s at %d: %s"):format(show(piece), at, show(text)))
  end
  for _, piece in ipairs {"\xff", "\xc3", "\xed\xa0\x80", "\xc0\xaf"} do
    check(select(2, json.encode(with(piece))) == "a string that is not UTF-8",
      ("a string with %s at %d is refused"):format(show(piece), at))
  end
end

-- Options of encode.
local sample = {name = "x", list = {1, {}, arr {}}, none = json.object {}}
local options = {
  {{}, '{"list":[1,{},[]],"name":"x","none":{}}'},
  {{pretty = false}, '{"list":[1,{},[]],"name":"x","none":{}}'},
  {{pretty = true},
    '{\n  "list": [\n    1,\n    {},\n    []\n  ],\n  "name": "x",\n  "none": {}\n}'},
  {{indent = 4},
    '{\n    "list": [\n        1,\n        {},\n        []\n    ],\n    "name": "x",\n    "none": {}\n}'},
  {{indent = 0}, '{\n"list": [\n1,\n{},\n[]\n],\n"name": "x",\n"none": {}\n}'},
  {{pretty = false, indent = 4}, '{"list":[1,{},[]],"name":"x","none":{}}'},
  {{empty_table = "array"}, '{"list":[1,[],[]],"name":"x","none":{}}'},
  {{empty_table = "object"}, '{"list":[1,{},[]],"name":"x","none":{}}'},
  {{max_depth = 2}, nil, "tables nested more than 2 deep at list[2]"},
  {{max_depth = 3}, '{"list":[1,{},[]],"name":"x","none":{}}'},
}
for _, case in ipairs(options) do
  local text, why = json.encode(sample, case[1])
  check(text == case[2] and why == case[3],
    ("encode with %s gave %s, %s"):format(show(next(case[1])), show(text), show(why)))
end
check(json.encode({1, 0 / 0, 1 / 0, -1 / 0}, {invalid_numbers = "null"}) == "[1,null,null,null]",
  "invalid_numbers = null")
check(json.encode({0 / 0}, {invalid_numbers = "refuse"}) == nil, "invalid_numbers = refuse")
check(json.encode(1 / 0, {invalid_numbers = "null"}) == "null", "a top-level infinity as null")
check(json.encode({pretty = true}, {pretty = true}) == '{\n  "pretty": true\n}', "pretty scalar member")
check(json.encode(7, {pretty = true}) == "7", "pretty scalar")
-- sort_keys = false keeps Lua's order, yet still refuses two keys of one name.
local unsorted = assert(json.encode({b = 1, a = 2, c = {z = 1, y = 2}}, {sort_keys = false}))
same(json.decode(unsorted), {b = int(1), a = int(2), c = {z = int(1), y = int(2)}}, "sort_keys = false")
check(select(2, json.encode({[1] = 1, ["1"] = 1}, {sort_keys = false})) ==
  'two keys give the name "1" in a table', "sort_keys = false refuses two keys of one name")

-- Options of decode and lines.
same(json.decode('[null, {"a": null}]', {null = "nil"}), arr {nil, {}}, "null = nil")
same(json.decode('[1, null, 3]', {null = "nil"}), arr {int(1), nil, int(3)}, "null = nil keeps the hole")
check(select("#", json.decode("null", {null = "nil"})) == 1 and json.decode("null", {null = "nil"}) == nil,
  "a top-level null as nil")
same(json.decode("[1, null]", {null = "sentinel"}), arr {int(1), null}, "null = sentinel")
check(getmetatable(json.decode("[[]]", {array_mt = false})) == nil, "array_mt = false")
check(getmetatable(json.decode("[[]]", {array_mt = false})[1]) == nil, "array_mt = false inside")

-- Bad options and arguments raise Lua's argument error.
local raising = {
  {json.decode, {5}, "#1 to .- %(string expected, got number%)"},
  {json.decode, {}, "#1 to .- %(string expected, got no value%)"},
  {json.decode, {"1", "x"}, "#2 to .- %(table expected, got string%)"},
  {json.decode, {"1", {bogus = 1}}, "#2 to .- %(unknown option 'bogus'%)"},
  {json.decode, {"1", {pretty = true}}, "#2 to .- %(unknown option 'pretty'%)"},
  {json.decode, {"1", {[1] = true}}, "#2 to .- %(option names are strings, not a number%)"},
  {json.decode, {"1", {null = "none"}}, "#2 to .- %(option 'null' must be \"sentinel\" or \"nil\"%)"},
  {json.decode, {"1", {array_mt = 1}}, "#2 to .- %(option 'array_mt' must be a boolean%)"},
  {json.decode, {"1", {max_depth = 0}}, "option 'max_depth' must be an integer from 1 to 10000"},
  {json.decode, {"1", {max_depth = 10001}}, "option 'max_depth' must be an integer from 1 to 10000"},
  {json.decode, {"1", {max_depth = 2.5}}, "option 'max_depth' must be an integer from 1 to 10000"},
  {json.encode, {}, "#1 to .- %(value expected%)"},
  {json.encode, {1, 2}, "#2 to .- %(table expected, got number%)"},
  {json.encode, {1, {sort = true}}, "#2 to .- %(unknown option 'sort'%)"},
  {json.encode, {1, {null = "nil"}}, "#2 to .- %(unknown option 'null'%)"},
  {json.encode, {1, {pretty = 1}}, "option 'pretty' must be a boolean"},
  {json.encode, {1, {sort_keys = "yes"}}, "option 'sort_keys' must be a boolean"},
  {json.encode, {1, {indent = 17}}, "option 'indent' must be an integer from 0 to 16"},
  {json.encode, {1, {indent = -1}}, "option 'indent' must be an integer from 0 to 16"},
  {json.encode, {1, {invalid_numbers = "nan"}}, "option 'invalid_numbers' must be \"refuse\" or \"null\""},
  {json.encode, {1, {empty_table = true}}, "option 'empty_table' must be \"object\" or \"array\""},
  {json.lines, {{}}, "#1 to .- %(string expected, got table%)"},
  {json.lines, {"1", {indent = 2}}, "#2 to .- %(unknown option 'indent'%)"},
  {json.array, {5}, "#1 to .- %(table expected, got number%)"},
  {json.object, {"x"}, "#1 to .- %(table expected, got string%)"},
}
for _, case in ipairs(raising) do
  local ok, why = pcall(case[1], (table.unpack or unpack)(case[2]))
  check(not ok and tostring(why):find("bad argument " .. case[3]) or
    (not ok and tostring(why):find(case[3])),
    ("argument error %s: %s"):format(case[3], tostring(why)))
end

-- The marks: one pair per state, also for json.array() and json.object().
check(getmetatable(json.array {}) == json.array_mt and getmetatable(json.object {}) == json.object_mt,
  "json.array and json.object mark")
local t = {}
check(json.array(t) == t, "json.array returns its table")
check(getmetatable(json.array()) == json.array_mt and next(json.array()) == nil, "json.array()")
package.loaded["Olvane.json"] = nil
local again = require "Olvane.json"
check(again ~= json and again.array_mt == json.array_mt and again.object_mt == json.object_mt,
  "the marks are the state's")
check(json.null == again.null and type(json.null) == "userdata", "json.null is a light userdata")
local cjsonFound, cjson = pcall(require, "cjson")
if cjsonFound then check(json.null == cjson.null, "json.null is cjson.null") end
-- dkjson reads the marks' __jsontype: an empty table is an array to it.
local dkjsonFound, dkjson = pcall(require, "dkjson")
if dkjsonFound then
  check(dkjson.encode(json.object {}) == "{}" and dkjson.encode(json.array {}) == "[]",
    "dkjson reads the marks")
end

-- lines: n, value, message for each text; a malformed one resumes on the next line.
local stream = '{"id": 1}\n[2, 3]\n\n  "four" 5\n{"bad": }\n[6,\n 7]\n[8]x [9]\n\xff\n  \nnull\n[1,'
local want = {
  {1, {id = int(1)}},
  {2, arr {int(2), int(3)}},
  {3, "four"},
  {4, int(5)},
  {5, nil, "5:9: invalid value"},
  {6, arr {int(6), int(7)}},
  {7, nil, "8:4: text after the value"},
  {8, nil, "9:1: invalid value"},
  {9, null},
  {10, nil, "12:4: unexpected end of text"},
}
local got = {}
for n, value, why in json.lines(stream) do got[#got + 1] = {n, value, why} end
check(#got == #want, "lines gave " .. #got .. " texts")
for i, w in ipairs(want) do
  local g = got[i] or {}
  check(g[1] == w[1] and support.difference(g[2], w[2]) == nil and g[3] == w[3],
    ("lines text %d: %s, %s, %s"):format(i, show(g[1]), show(g[2]), show(g[3])))
end
local count = 0
for _ in json.lines("") do count = count + 1 end
for _ in json.lines(" \n\t\r\n") do count = count + 1 end
check(count == 0, "no texts in white space")
local nilled = {}
for n, value in json.lines("null\n[null]", {null = "nil"}) do nilled[n] = value == nil and "nil" or value end
check(nilled[1] == "nil" and next(nilled[2]) == nil, "lines with null = nil")
-- Each iterator has its own place; they may run side by side.
local a, b = json.lines("1\n2"), json.lines("3\n4")
check(select(2, a()) == 1 and select(2, b()) == 3 and select(2, a()) == 2 and select(2, b()) == 4,
  "two iterators")
check(a() == nil and a() == nil, "an iterator at its end stays there")

-- Finalizers that encode and decode while a decode builds its tables and an
-- encode writes: each call in another's midst has memory of its own.
local function finalized(fn)
  if newproxy then  -- LuaJIT: __gc on userdata only
    local proxy = newproxy(true)
    getmetatable(proxy).__gc = fn
    return proxy
  end
  return setmetatable({}, {__gc = fn})
end
local nested = 0
local function garbage()
  for _ = 1, 50 do
    finalized(function()
      local again = json.decode(json.encode({a = {1, 2, "x"}, b = ("y"):rep(100)}))
      if again.a[3] == "x" and #again.b == 100 then nested = nested + 1 end
    end)
  end
end
local records = arr {}
for i = 1, 3000 do records[i] = {id = int(i), name = "record " .. i, tags = arr {"a", "b"}} end
local big = assert(json.encode(records))
for _ = 1, 10 do
  garbage()
  same(json.decode(big), records, "a decode with finalizers running")
  garbage()
  check(json.encode(records) == big, "an encode with finalizers running")
end
collectgarbage()
check(nested > 0, "the finalizers ran: " .. nested)

-- No global is created, the host module stays unopened.
check(rawget(_G, "Olvane") == nil and package.loaded.Olvane == nil, "the host module unopened")

if failures > 0 then error(failures .. " failures") end
print("ok")
