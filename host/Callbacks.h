#pragma once
// The native functions that olvane-host puts into the module table.

namespace host {

// Registers Olvane.log and Olvane.warn; false if the module refused them.
bool registerCallbacks();

}  // namespace host
