-- Totals the lines of each order event and keeps a day's summary.
-- Run it with: olvane-host examples/orders.lua examples/events/orders.jsonl
require "Olvane"

local orders = {}   -- id -> total of the orders still standing
local count, revenue = 0, 0

local function money(amount)
  return string.format("%.2f", amount)
end

function Olvane.init(setup)
  Olvane.log("orders: ready, events go to Olvane." .. setup.handler)
end

local handlers = {}

function handlers.order(event)
  local total = 0
  -- A line without a price or quantity is an error of the sender, not ours.
  for i, line in ipairs(event.lines or {}) do
    local qty, price = line.qty or 0, line.price or 0
    if qty <= 0 then
      Olvane.warn("order", event.id, "line", i, "(" .. tostring(line.sku) .. ") has no quantity")
    end
    total = total + qty * price
  end
  if event.discount then
    total = total * (1 - event.discount / 100)
  end
  orders[event.id] = total
  count, revenue = count + 1, revenue + total
  Olvane.log("order", event.id, "for", event.customer, "lines:", #(event.lines or {}),
             "total:", money(total))
end

function handlers.cancel(event)
  local total = orders[event.id]
  if total == nil then
    error("cancel of unknown order " .. tostring(event.id))
  end
  orders[event.id] = nil
  count, revenue = count - 1, revenue - total
  Olvane.log("cancel", event.id, "refund:", money(total))
end

function Olvane.onEvent(event)
  local handle = handlers[event.type]
  if handle == nil then
    Olvane.warn("ignored event of type", event.type)
    return
  end
  handle(event)
end

function Olvane.done(summary)
  Olvane.log("summary:", count, "orders standing, revenue", money(revenue),
             "from", summary.events, "events")
end
