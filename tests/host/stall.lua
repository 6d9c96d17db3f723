-- Logs each event, then tells the test that it has it (a file named by
-- OLVANE_READY and the event's n); an event with stall = true never returns.
function Olvane.onEvent(event)
  Olvane.log("got", event.n)
  io.open(os.getenv("OLVANE_READY") .. event.n, "w"):close()
  if event.stall then
    while true do end
  end
end

function Olvane.done()
  Olvane.log("done")
end
