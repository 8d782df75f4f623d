#pragma once
// The Search button: a skinned button that consumes Enter pressed on it.
#include "platform/widgetkit/CxSkinButtonII.h"

class CxSearchButton : public CxSkinButtonII {
public:
    BOOL PreTranslateMessage(UIMSG* msg) override;
};
