#include "platform/Crypto.h"
