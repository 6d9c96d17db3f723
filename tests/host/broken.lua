-- Does not compile: the function is never closed.
function Olvane.onEvent(event)
  Olvane.log(event.id
