#pragma once
// The embedded Lua environment of olvane-host: one state with the standard
// libraries and the module open, which is also the script context.

#include <Olvane.h>

#include <string>

#include "host/Report.h"

namespace host {

class ScriptHost {
  public:
    // Script errors are reported through report, with the event being
    // delivered.
    explicit ScriptHost(Report& report);
    ~ScriptHost();
    ScriptHost(const ScriptHost&) = delete;
    ScriptHost& operator=(const ScriptHost&) = delete;

    // False if Lua or the module could not be set up (reported).
    bool ready() const noexcept { return L_ != nullptr; }

    // Loads and runs the script; false (reported) if it does not load or its
    // main chunk raises an error, and false if a stop signal interrupted it.
    bool runScript(const std::string& path);

    // Whether Olvane[field] holds a function (looked up as a call looks it up).
    bool holdsFunction(const std::string& field);

    // Calls Olvane[field] with argument if it holds a function; true if so.
    // A script error is reported, with its traceback, as that of where.
    bool callIfPresent(const std::string& field, const olvane::Value& argument,
                       const std::string& where);

    // Delivers one event to Olvane[handler]; a handler that is no function is
    // reported. With result, the handler's result is read into it (Null when
    // it returned nothing or its call failed).
    void deliver(const std::string& handler, const olvane::Value& event, const std::string& where,
                 olvane::Value* result = nullptr);

  private:
    // Olvane[field](argument); false when there was nothing to call.
    bool call(const std::string& field, const olvane::Value& argument, const std::string& where,
              olvane::Value* result);

    Report& report_;
    lua_State* L_ = nullptr;
};

}  // namespace host
