#pragma once
// The device list of the reboot dialog: the password-change list's columns and order.
#include "dialogs/ovDlgListCtrl.h"

class CRootCtrl : public ovDlgListCtrl {
public:
    CRootCtrl();
};
