#pragma once
// Upward: the Value may not use the text forms.
#include "serial/XmlSerializer.h"
