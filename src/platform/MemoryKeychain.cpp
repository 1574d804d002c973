#include "platform/MemoryKeychain.h"
