/*
 * Sets up ovMessageDlg with the success icon and the mode.
 */
#include "app/CSuccessDlg.h"

CSuccessDlg::CSuccessDlg(CWnd*, int mode) : ovMessageDlg(1016, {4091, 4092, dlgframe::kSuccessIcon, false}, mode) {}
