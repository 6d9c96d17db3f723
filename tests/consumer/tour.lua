-- The host has opened the module: the global Olvane is its table.
function Olvane.onOrder(order)
  local total = 0
  for _, line in ipairs(order.lines) do
    total = total + line.qty * line.price
  end
  Olvane.say(order.id .. " totals " .. total)
end
