#pragma once
// SIGINT and SIGTERM end a run of olvane-host in order: the event at hand is
// given up (a running script is interrupted at its next Lua instruction,
// in whichever coroutine it runs, and again after any pcall that catches
// that), what was written is flushed, and the exit status is 128 + the
// signal's number. A second signal ends the program at once, after writing
// out what standard output holds. A finalizer (__gc) that never returns
// cannot be interrupted: Lua runs finalizers without hooks.
//
// SIGPIPE is caught and does nothing, so that a write to a closed pipe fails
// as other writes do, and is told.

#include <Olvane.h>

namespace host {

// Installs the handlers. Reads they interrupt fail with EINTR.
void catchStopSignals();

// The signal that asked the run to end, or 0.
int stopSignal() noexcept;

// The state whose running scripts a signal interrupts; null for none. Its
// coroutine library is changed so that the coroutines the scripts resume
// are interrupted too.
void interruptScriptsOf(lua_State* L) noexcept;

// After a call into the scripts of that state has returned: the
// interruption, if any, has done its work.
void scriptsReturned() noexcept;

}  // namespace host
