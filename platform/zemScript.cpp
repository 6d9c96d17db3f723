#include "zemScript.h"

#include <cstdio>

namespace {

// Process-wide and unsynchronised, as the script host library is: used on the
// host's script thread only.
lua_State* context = nullptr;

void writeToStderr(const char* text, void*) {
    std::fprintf(stderr, "script error: %s\n",
                 text != nullptr ? text : "(error value without text)");
}

zemErrorHandler handler = writeToStderr;
void* handlerData = nullptr;

}  // namespace

extern "C" {

lua_State* zemGetScriptContext(void) {
    return context;
}

void zemSetScriptContext(lua_State* L) {
    context = L;
}

void zemDoError(const char* text) {
    handler(text, handlerData);
}

void zemSetErrorHandler(zemErrorHandler newHandler, void* userData) {
    handler = newHandler != nullptr ? newHandler : writeToStderr;
    handlerData = newHandler != nullptr ? userData : nullptr;
}

}  // extern "C"
