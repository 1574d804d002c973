#include "design/AgencyAppearanceSource.h"

// The interface has no code of its own; this file gives its meta-object a home.
