#pragma once
// The text fields of the IP configuration dialog (system name, location, password): a plain edit
// field with no handling of its own, which takes any character; the dialog gives it its limit.
#include "platform/mfc/CEdit.h"

class ovRegexEdit : public CEdit {
public:
    BOOL PreTranslateMessage(UIMSG* msg) override;
};
