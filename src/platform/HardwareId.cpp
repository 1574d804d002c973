#include "platform/HardwareId.h"
