#include "host/Signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "bridge/LuaCompat.h"
#include "host/Streams.h"

namespace host {
namespace {

volatile sig_atomic_t caught = 0;
// The host's state, and the coroutine of it that runs now (the state itself
// when none does). Hooks are set per coroutine, so the signal sets one on each.
std::atomic<lua_State*> watched{nullptr};
std::atomic<lua_State*> running{nullptr};

// Runs inside the script, where an error is safe to raise; the host tells
// nothing of it, since the run ends. The hook stays: a pcall that catches
// the error meets it again at its next instruction.
void interrupt(lua_State* L, lua_Debug*) {
    luaL_error(L, "interrupted");
}

// Setting a hook is what Lua allows from a signal handler.
void hook(lua_State* L) noexcept {
    if (L != nullptr) lua_sethook(L, interrupt, LUA_MASKCOUNT, 1);
}

void onStopSignal(int number) {
    if (caught != 0) {
        flushOutAtExit();
        _exit(128 + number);
    }
    caught = number;
    hook(watched.load());
    lua_State* now = running.load();
    if (now != watched.load()) hook(now);
}

void onBrokenPipe(int) {}

#ifndef LUAJIT_VERSION_NUM
// coroutine.resume and the functions of coroutine.wrap, as the host has
// them: the coroutine runs as the one a signal interrupts, and one that a
// signal finds suspended is interrupted when it is resumed.

// Calls the function in upvalue 1 with the arguments while co runs; the
// status of that protected call.
int runAs(lua_State* L, lua_State* co) {
    lua_State* const before = running.exchange(co != nullptr ? co : L);
    if (caught != 0) hook(co);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    const int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
    running.store(before);
    if (caught != 0) hook(L);
    return status;
}

int resume(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTHREAD);
    if (runAs(L, lua_tothread(L, 1)) != LUA_OK) return lua_error(L);
    return lua_gettop(L);
}

int resumeWrapped(lua_State* L) {
    if (runAs(L, lua_tothread(L, lua_upvalueindex(2))) == LUA_OK) return lua_gettop(L);
    // The place of the call, which the library's function adds to an error
    // text when its caller is a script, as it is without this one between.
    if (lua_type(L, -1) == LUA_TSTRING) {
        luaL_where(L, 1);
        lua_insert(L, -2);
        lua_concat(L, 2);
    }
    return lua_error(L);
}

// The library's wrap, whose function keeps its coroutine as upvalue 1.
int wrap(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    if (lua_getupvalue(L, -1, 1) == nullptr) return 1;
    if (lua_type(L, -1) != LUA_TTHREAD) {
        lua_pop(L, 1);
        return 1;
    }
    lua_pushcclosure(L, resumeWrapped, 2);
    return 1;
}

// Replaces coroutine[name] with fn, which gets the library's function as upvalue 1.
int replace(lua_State* L) {
    lua_getglobal(L, "coroutine");
    if (lua_type(L, -1) != LUA_TTABLE) return 0;
    const struct {
        const char* name;
        lua_CFunction fn;
    } ours[] = {{"resume", resume}, {"wrap", wrap}};
    for (const auto& entry : ours) {
        lua_getfield(L, -1, entry.name);
        if (lua_type(L, -1) != LUA_TFUNCTION) {
            lua_pop(L, 1);
            continue;
        }
        lua_pushcclosure(L, entry.fn, 1);
        lua_setfield(L, -2, entry.name);
    }
    return 0;
}
#endif

}  // namespace

void catchStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    // No SA_RESTART: a blocked read returns, so that the run can end.
    action.sa_flags = 0;
    for (int number : {SIGINT, SIGTERM}) {
        // A signal ignored on entry (a background job's SIGINT) stays ignored.
        struct sigaction before {};
        if (sigaction(number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(number, &action, nullptr);
    }
    // A handler, not SIG_IGN, which programs that scripts start would inherit.
    struct sigaction pipe {};
    pipe.sa_handler = onBrokenPipe;
    sigemptyset(&pipe.sa_mask);
    pipe.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &pipe, nullptr);
}

int stopSignal() noexcept {
    return caught;
}

void interruptScriptsOf(lua_State* L) noexcept {
#ifdef LUAJIT_VERSION_NUM
    // LuaJIT's compiled code calls no hooks, so a compiled loop could not be
    // interrupted: the scripts of this state run in its interpreter. Its
    // hooks are one for all coroutines.
    if (L != nullptr) luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
#else
    if (L != nullptr) {
        lua_pushcfunction(L, replace);
        if (lua_pcall(L, 0, 0, 0) != LUA_OK) lua_pop(L, 1);
    }
#endif
    running.store(L);
    watched.store(L);
}

void scriptsReturned() noexcept {
    lua_State* L = watched.load();
    if (caught != 0 && L != nullptr) lua_sethook(L, nullptr, 0, 0);
    running.store(L);
}

}  // namespace host
