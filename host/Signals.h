#pragma once
// SIGINT and SIGTERM end a run of olvane-host in order: the event at hand is
// given up (a running script is interrupted at its next Lua instruction),
// what was written is flushed, and the exit status is 128 + the signal's
// number. A second signal ends the program at once.

#include <Olvane.h>

namespace host {

// Installs the handlers. Reads they interrupt fail with EINTR.
void catchStopSignals();

// The signal that asked the run to end, or 0.
int stopSignal() noexcept;

// The state whose running script a signal interrupts; null for none.
void interruptScriptsOf(lua_State* L) noexcept;

}  // namespace host
