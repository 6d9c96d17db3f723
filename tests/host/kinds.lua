-- Logs the Lua type of each event it receives.
function Olvane.onEvent(event)
  Olvane.log(type(event))
end
