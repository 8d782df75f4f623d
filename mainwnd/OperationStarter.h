#pragma once
// The start of the operations whose devices pass a password dialog (renew DHCP, reboot, reset,
// locator, save, serial number): the devices handed to the dialog, the dialog run, and one
// block per device it kept. A block the queue refuses gives its device back at once, with the
// operation's failure text, so that the row does not stay grey and busy.
#include "platform/win32/WinTypes.h"

#include <vector>

class CTULExecDlg;
class ovDevice;
class ovOperationDlg;

struct StarterOp {
    const wchar_t* name;  // the starter's name in the refused queue's log line
    int cmd;
    int kind;             // REQ_SET or REQ_GET: the device's command state is marked pending
    UINT msgId;
    UINT failureId;       // the Status text of a refused block
};

class OperationStarter {
public:
    explicit OperationStarter(CTULExecDlg& dlg) : m_dlg(dlg) {}

    // The devices of the ticked rows into the dialog; without any the warning 7184, else the
    // dialog run and its devices queued.
    void StartTicked(ovOperationDlg& dialog, const StarterOp& op);
    // Runs the dialog; on IDOK queues one block per device left in it, in its order.
    void RunAndQueue(ovOperationDlg& dialog, const StarterOp& op);
    // The devices of the rows whose tick image is 1, in row order.
    std::vector<ovDevice*> TickedDevices() const;
    // The warning "Please select at least one device.".
    void WarnNoneSelected() const;

private:
    void Queue(ovDevice* device, const StarterOp& op);

    CTULExecDlg& m_dlg;
};
