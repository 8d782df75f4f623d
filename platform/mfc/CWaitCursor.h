#pragma once
// The application's wait cursor while the object lives; nested objects are counted.
#include "platform/mfc/AfxUi.h"

class CWaitCursor {
public:
    CWaitCursor() { AfxDoWaitCursor(1); }
    ~CWaitCursor() { AfxDoWaitCursor(-1); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    // Shows the wait cursor again after something else set the cursor.
    void Restore() { AfxDoWaitCursor(0); }
};
