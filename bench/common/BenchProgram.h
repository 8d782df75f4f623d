#pragma once
// The program's application object with its real main window (offscreen) in this process, on the
// site's adapter: settings, data and log folders of the run's own, the TFTP service beside it, the
// first start already made (no initial setup). The benchmark watches the window from its loop.
#include "bench/common/BenchSite.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class CTULExecDlg;

class BenchProgram {
  public:
    // Called on the window's loop every 10 ms (painted false) and before each paint of the
    // device list (painted true).
    using Watch = std::function<void(BenchProgram&, bool painted)>;

    explicit BenchProgram(BenchSite& site);

    // Runs the program until its window closes; its exit code.
    int Run(Watch watch);

    // Rows in the device list, and whether there are `count` and each holds its device's information.
    int Rows() const;
    bool Filled(int count) const;
    // A dialog runs over the main window (the scan, a question).
    bool Busy() const;
    // Clicks Rescan; its question is confirmed from the loop. When it was confirmed (0 before).
    void Rescan();
    double RescanAt() const { return m_rescanAt; }
    // Closes the window as its close box does; the watch is called no more.
    void Close();

    // The steady clock's milliseconds when the process started.
    static double ProcessStartMs();

  private:
    void Tick(const Watch& watch);

    std::wstring m_adapter;
    CTULExecDlg* m_dlg = nullptr;
    QPointer<QWidget> m_widget;
    bool m_watching = false;
    bool m_confirm = false;
    double m_rescanAt = 0;
};
