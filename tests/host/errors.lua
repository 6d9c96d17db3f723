-- Raises what each event asks for and logs the others; init fails too.
function Olvane.init()
  error("init failed", 0)
end

function Olvane.onEvent(event)
  if event.raise == "table" then error({ reason = "a table" }) end
  if event.raise then error(event.raise) end
  Olvane.log("ok", event.n)
end
