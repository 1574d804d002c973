#pragma once

// The rule-based softener: its lexicons, text units, light and mid levels and key points.

#include "engine/SoftenerLexicons.h"
#include "engine/SoftenerLight.h"
#include "engine/SoftenerMid.h"
#include "engine/SoftenerRule.h"
#include "engine/SoftenerTextUnits.h"
