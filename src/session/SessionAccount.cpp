#include "session/SessionAccount.h"

// The interface's meta-object lives here, so every adapter and test double shares one.
