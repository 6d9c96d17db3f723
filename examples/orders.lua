-- Totals the lines of each order event and keeps a day's summary.
-- Run it with: olvane-host examples/orders.lua examples/events/orders.jsonl
--              olvane-host examples/orders.lua examples/events/order.xml
require "Olvane"

local orders = {}   -- id -> total of the orders still standing
local count, revenue = 0, 0

local function money(amount)
  return string.format("%.2f", amount)
end

function Olvane.init(setup)
  Olvane.log("orders: ready, events go to Olvane." .. setup.handler)
end

-- An XML event arrives as its document: one member named after the root
-- element, {order = {id = ..., lines = ...}}. JSON events carry a type field.
local function unwrap(event)
  if event.type == nil then
    local kind, body = next(event)
    if type(body) == "table" and next(event, kind) == nil then
      body.type = body.type or kind
      return body
    end
  end
  return event
end

-- One XML element is a table, a run of them a list; JSON gives a list.
local function list(value)
  if value == nil then return {} end
  if value[1] == nil then return {value} end
  return value
end

local handlers = {}

function handlers.order(event)
  local total = 0
  -- A line without a price or quantity is an error of the sender, not ours.
  local lines = list(event.lines)
  for i, line in ipairs(lines) do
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
  Olvane.log("order", event.id, "for", event.customer, "lines:", #lines,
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
  if event == nil then return end   -- an empty document: {}, [] or null
  event = unwrap(event)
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
