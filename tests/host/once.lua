-- Takes one event, then removes its own handler.
function Olvane.onEvent(event)
  Olvane.log("once", event.n)
  Olvane.onEvent = nil
end
