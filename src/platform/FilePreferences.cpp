#include "platform/FilePreferences.h"
