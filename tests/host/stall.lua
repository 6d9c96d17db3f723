-- Logs each event, then tells the test that it has it (a file named by
-- OLVANE_READY and the event's n). An event with stall never returns: it
-- loops as stall says.
local function forever() while true do end end

local stalls = {
  loop = forever,
  -- in a coroutine, resumed before the signal comes
  wrap = function() coroutine.wrap(forever)() end,
  resume = function() coroutine.resume(coroutine.create(forever)) end,
  nested = function() coroutine.wrap(function() coroutine.wrap(forever)() end)() end,
  -- every error caught, the signal's included
  pcall = function() while true do pcall(forever) end end,
  xpcall = function()
    while true do coroutine.resume(coroutine.create(function() xpcall(forever, function(m) return m end) end)) end
  end,
  -- in a finalizer, where Lua calls no hook
  finalizer = function()
    if newproxy then  -- LuaJIT, where only userdata have finalizers
      getmetatable(newproxy(true)).__gc = forever
    else
      setmetatable({}, { __gc = forever })
    end
    collectgarbage()
  end,
}

function Olvane.onEvent(event)
  Olvane.log("got", event.n)
  io.open(os.getenv("OLVANE_READY") .. event.n, "w"):close()
  if event.stall then stalls[event.stall]() end
end

function Olvane.done()
  Olvane.log("done")
end
