/*
 * Sets up a list with the columns and comparison CPwdCtrl supplies.
 */
#include "dialogs/CRootCtrl.h"

#include "dialogs/CPwdCtrl.h"

CRootCtrl::CRootCtrl() : ovDlgListCtrl(CPwdCtrl::DeviceColumns(), &CPwdCtrl::CompareItems, false) {}
