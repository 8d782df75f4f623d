#pragma once
// The start of a toolbar operation over the ticked rows: their devices handed to the operation
// dialog in row order (a row whose check cell shows the busy image is not ticked), and after the
// dialog one block per device queued at BEGIN.
#include "platform/win32/WinTypes.h"

#include <functional>
#include <vector>

class CMSGCmdBlk;
class CMainListCtrl;
class ovController;
class ovDevice;
class ovOperationDlg;

// False, after the warning 7108 / 7184, when no row is ticked.
bool AddTickedDevices(const CMainListCtrl& list, ovOperationDlg& dlg);

// Queues a block of the command at BEGIN for each device, its command state pending. A block
// the queue refuses is logged with the starter's name ("[OnBtnPwd] pBlk InsertReq failed") and
// handed to `refused`, which owns it.
void QueueOperationBlocks(ovController& controller, const std::vector<ovDevice*>& devices, int cmd, UINT msgId,
                          const wchar_t* starter, const std::function<void(CMSGCmdBlk*)>& refused);
