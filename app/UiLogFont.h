#pragma once
// The one font description of every dialog: height -13, weight 400, face "Century Gothic".
#include "platform/gdi/GdiTypes.h"

extern const LOGFONTW UiLogFont;
