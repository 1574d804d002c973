#pragma once

// The day label above a message follows the conversation memory's rule, kept once with the chat readers.
#include "chatapps/ConversationDays.h"
