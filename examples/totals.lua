-- A filter: returns each order with the total of its lines (as text, in
-- cents' precision), and nothing for other events.
-- Run it with: olvane-host examples/totals.lua examples/events/orders.jsonl --results
-- Each result is one line of JSON on standard output.
require "Olvane"

function Olvane.onEvent(event)
  if event == nil or event.type ~= "order" then return nil end
  local total = 0
  for _, line in ipairs(event.lines or {}) do
    total = total + (line.qty or 0) * (line.price or 0)
  end
  return {id = event.id, customer = event.customer, total = string.format("%.2f", total)}
end
