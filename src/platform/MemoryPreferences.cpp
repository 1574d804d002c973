#include "platform/MemoryPreferences.h"
