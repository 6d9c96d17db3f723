#ifndef ZEM_SCRIPT_H
#define ZEM_SCRIPT_H
/* The script host library: which Lua state is current, and where script
   error texts go. A small stand-in of our own for the platform library.
   Both are one for the whole process, set and read on the host's script
   thread, as the unnamed host functions of Olvane use them; the functions
   that name a state (olvane::callFunction and the others) use neither. */

/* ZEM_API marks what the library exports; it is built with hidden visibility. */
#ifndef ZEM_API
#if defined(__GNUC__) || defined(__clang__)
#define ZEM_API __attribute__((visibility("default")))
#else
#define ZEM_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Inside the block: a stock lua.h declares its API without C linkage. */
#include <lua.h>

/* The state of the running script environment, or NULL when there is none. */
ZEM_API lua_State* zemGetScriptContext(void);

/* Reports a script error. text may be NULL (an error value with no text form);
   the handler is not to keep the pointer after it returns. */
ZEM_API void zemDoError(const char* text);

/* For hosts and tests: sets the current state; NULL means no script environment. */
ZEM_API void zemSetScriptContext(lua_State* L);

/* Receives each reported error text (or NULL) and the userData it was
   installed with; text is valid only during the call. */
typedef void (*zemErrorHandler)(const char* text, void* userData);

/* Routes error texts to handler (exactly the text given to zemDoError, or NULL).
   A NULL handler restores the default, which writes one line to standard error. */
ZEM_API void zemSetErrorHandler(zemErrorHandler handler, void* userData);

#ifdef __cplusplus
}
#endif

#endif
