#pragma once
// The start of a toolbar operation over the ticked rows: their devices handed to the operation
// dialog in row order. A row whose check cell shows the busy image is not ticked.
class CMainListCtrl;
class ovOperationDlg;

// False, after the warning 7108 / 7184, when no row is ticked.
bool AddTickedDevices(const CMainListCtrl& list, ovOperationDlg& dlg);
