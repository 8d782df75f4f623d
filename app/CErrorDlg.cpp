/*
 * Sets up the error box with its template, controls and icon.
 */
#include "app/CErrorDlg.h"

CErrorDlg::CErrorDlg(CWnd*) : ovMessageDlg(1019, {4095, 4096, dlgframe::kErrorIcon, false}, 0) {}
