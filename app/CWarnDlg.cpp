/*
 * Hands fixed settings, the warning icon and the mode to ovMessageDlg.
 */
#include "app/CWarnDlg.h"

CWarnDlg::CWarnDlg(CWnd*, int mode) : ovMessageDlg(1017, {4093, 4094, dlgframe::kWarnIcon, false}, mode) {}
