-- Loads, but its main chunk raises an error before the handler exists.
error("no configuration", 0)
function Olvane.onEvent(event) Olvane.log("never") end
