#include "platform/SystemLog.h"
