-- What the Olvane.json scripts share: the module, found through the folder
-- given as the first argument, and a deep comparison that tells integers
-- from floats, -0.0 from 0.0 and marked arrays from plain tables.
local support = {}

local dir = assert(arg[1], "usage: LUA SCRIPT DIR_OF_Olvane.so ...")
package.cpath = dir .. "/?.so"
support.json = require "Olvane.json"

-- LuaJIT has one number type: there an integral number counts as an integer.
support.luajit = type(jit) == "table"
local mathType = math.type or function(x)
  if type(x) ~= "number" then return nil end
  return (x == math.floor(x) and x == x and not (x == 0 and 1 / x < 0)) and "integer" or "float"
end
support.mathType = mathType

-- A short picture of v for messages.
function support.show(v)
  if type(v) == "string" then return ("%q"):format(v):gsub("\n", "n") end
  if type(v) == "number" then return ("%s (%s)"):format(("%.17g"):format(v), mathType(v)) end
  if v == support.json.null then return "json.null" end
  if type(v) == "table" then return "a table" end  -- no __tostring runs
  return tostring(v)
end

-- Why a and b differ, or nil when they are the same.
function support.difference(a, b, path)
  path = path or "value"
  if type(a) ~= type(b) then
    return ("%s: %s against %s"):format(path, support.show(a), support.show(b))
  end
  if type(a) == "number" then
    local sameZero = a ~= 0 or (1 / a > 0) == (1 / b > 0)
    if a ~= b or mathType(a) ~= mathType(b) or not sameZero then
      return ("%s: %s against %s"):format(path, support.show(a), support.show(b))
    end
    return nil
  end
  if type(a) ~= "table" then
    if a ~= b then return ("%s: %s against %s"):format(path, support.show(a), support.show(b)) end
    return nil
  end
  if getmetatable(a) ~= getmetatable(b) then return path .. ": metatables differ" end
  for k, v in pairs(a) do
    local why = support.difference(v, rawget(b, k), path .. "[" .. support.show(k) .. "]")
    if why then return why end
  end
  for k in pairs(b) do
    if rawget(a, k) == nil then return path .. ": extra key " .. support.show(k) end
  end
  return nil
end

function support.same(a, b, what)
  local why = support.difference(a, b)
  if why then error((what and what .. ": " or "") .. why, 2) end
end

-- The bytes of the file at path.
function support.read(path)
  local file = assert(io.open(path, "rb"))
  local text = file:read("a")
  file:close()
  return text
end

return support
