-- Logs each event, warns about some, raises for others, and returns a
-- result: what one event prints does not depend on the others. finish
-- (--done finish) logs how many events this copy had, to show that each copy
-- counts its own.
local seen = 0

function Olvane.onEvent(event)
  if event == nil then
    Olvane.log("nil event")
    return nil
  end
  seen = seen + 1
  Olvane.log("event", event.n)
  if event.n % 7 == 0 then Olvane.warn("seven divides", event.n) end
  if event.n % 11 == 0 then error("eleven divides " .. event.n) end
  -- Uneven work, so that the copies finish out of order.
  local sum = 0
  for i = 1, (event.n % 5) * 2000 do sum = sum + i end
  return {n = event.n, sum = sum}
end

function Olvane.finish(summary)
  Olvane.log("done", seen, summary.events)
end
