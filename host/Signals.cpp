#include "host/Signals.h"

#include <signal.h>

#include <atomic>

namespace host {
namespace {

volatile sig_atomic_t caught = 0;
std::atomic<lua_State*> watched{nullptr};

// Runs inside the script, where an error is safe to raise; the host tells
// nothing of it, since the run ends.
void interrupt(lua_State* L, lua_Debug*) {
    lua_sethook(L, nullptr, 0, 0);
    luaL_error(L, "interrupted");
}

void onStopSignal(int number) {
    caught = number;
    // Setting a hook is what Lua allows from a signal handler.
    if (lua_State* L = watched.load())
        lua_sethook(L, interrupt, LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT, 1);
}

}  // namespace

void catchStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocked read returns, so that the run can end.
    action.sa_flags = SA_RESETHAND;
    for (int number : {SIGINT, SIGTERM}) {
        // A signal ignored on entry (a background job's SIGINT) stays ignored.
        struct sigaction before {};
        if (sigaction(number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(number, &action, nullptr);
    }
}

int stopSignal() noexcept {
    return caught;
}

void interruptScriptsOf(lua_State* L) noexcept {
#ifdef LUAJIT_VERSION_NUM
    // LuaJIT's compiled code calls no hooks, so a compiled loop could not be
    // interrupted: the scripts of this state run in its interpreter.
    if (L != nullptr) luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
#endif
    watched.store(L);
}

}  // namespace host
