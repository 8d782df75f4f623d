#pragma once
// The Save button: a skinned button (its messages are the base's) that remembers whether it
// shows the unsaved skin.
#include "platform/widgetkit/CxSkinButtonII.h"

class CxSaveButton : public CxSkinButtonII {
public:
    void SetPending(DWORD pending) { m_bPending = pending; }
    bool IsPending() const { return m_bPending == 1; }

private:
    DWORD m_bPending = 0;
};
