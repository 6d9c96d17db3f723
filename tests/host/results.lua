-- Returns what each event asks for: the value of its field "give", or one of
-- the results named by "kind".
local results = {
  nothing = function() end,
  two = function() return "first", "second" end,
  fn = function() return {run = print} end,
  fail = function() error("no result", 0) end,
  doubled = function(event) return {n = event.n * 2, tags = {"a", "b"}} end,
}

function Olvane.onEvent(event)
  if event == nil then return "got nil" end
  if event.kind then return results[event.kind](event) end
  return event.give
end
