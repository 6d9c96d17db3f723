// Forms that must not compile, one per FORM number; FORM 0 is the control,
// which must compile, so that a failure is known to come from the form alone.
#include "value/Value.h"

void form() {
    int number = 5;
    const char* text = "text";
    olvane::Value v = text;
    (void)number;
#if FORM == 1
    olvane::Value fromPointer(&number);  // a pointer would have become true
#elif FORM == 2
    v = &number;
#elif FORM == 3
    olvane::Value fromVoid(static_cast<const void*>(text));
#elif FORM == 4
    olvane::Value::list({1, &number});
#endif
}
