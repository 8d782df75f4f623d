#pragma once
// The device list of the firmware-upgrade dialog.
#include "dialogs/ovDlgListCtrl.h"

class CFwCtrl : public ovDlgListCtrl {
public:
    CFwCtrl();
    static int CompareItems(LPARAM first, LPARAM second, LPARAM list);
};
