// Internal: a program uses public headers only.
#include "value/ValueAccess.h"
