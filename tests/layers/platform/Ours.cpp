// The stand-ins use nothing of ours.
#include "value/Value.h"
