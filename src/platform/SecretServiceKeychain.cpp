#include "platform/SecretServiceKeychain.h"
