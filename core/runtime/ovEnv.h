#pragma once
// The host as the program sees it: every Ethernet adapter opened for ODP frames, the selected
// one, the local UDP ports in use at start-up, and the TFTP service with its configuration file.
#include "core/device/IFrameSink.h"
#include "platform/win32/CriticalSection.h"
#include "platform/win32/Position.h"
#include "platform/win32/WinTypes.h"

#include <atomic>
#include <memory>
#include <pcap/pcap.h>
#include <string>
#include <vector>

// One opened adapter. The capture handle is read by the receive thread and written through by
// the senders; sending and closing take the record's lock, so a send never meets a closed handle.
struct __IFINFO__ {
    __IFINFO__() = default;
    ~__IFINFO__();
    __IFINFO__(const __IFINFO__&) = delete;
    __IFINFO__& operator=(const __IFINFO__&) = delete;

    // Closes the capture handle (when set) and empties the texts.
    void Close();
    // The current capture handle; null once closed.
    pcap_t* GetHandle();
    // pcap_sendpacket under the lock; false when the handle is closed or the send failed.
    bool Send(const BYTE* frame, DWORD length);
    // Closes the handle when it still is `handle` (a reader whose read failed); true when it did.
    bool CloseFailed(pcap_t* handle);
    // Makes a read blocked on the handle return (pcap_next_ex gives -2).
    void BreakLoop();

    pcap_t* m_pHandle = nullptr; // guarded by m_Lock
    CCriticalSection m_Lock;
    BYTE m_abMac[6] = {};
    std::wstring m_strIPAddress;
    std::wstring m_strDescription;
};

using ovAdapterList = std::vector<std::unique_ptr<__IFINFO__>>;

// Where the saved adapter description lives (the settings store of the application).
class IAdapterSetting {
public:
    virtual ~IAdapterSetting() = default;
    virtual std::wstring GetAdapter() = 0;
    virtual void SetAdapter(const std::wstring& description) = 0;
};

class ovEnv : public IFrameSink {
public:
    // Opens the adapters and takes the UDP port list; the selection is read from and saved to
    // `setting` (none: the first adapter is selected and nothing is saved).
    explicit ovEnv(IAdapterSetting* setting = nullptr);
    ~ovEnv() override;
    ovEnv(const ovEnv&) = delete;
    ovEnv& operator=(const ovEnv&) = delete;

    virtual int InstallTftpService();
    virtual int RemoveTftpService();
    virtual DWORD StartTftpService();
    virtual int StopTftpService();
    virtual DWORD RestartTftpService();
    virtual int IsTftpServiceRunning();
    virtual int SetTftpBaseDirectory(const std::wstring& path);
    virtual int SetTftpLocalIP(const std::wstring& ip);
    virtual std::wstring GetTftpLocalIP();
    virtual std::wstring GetTftpBaseDirectory();
    virtual void EnumAdapters();

    bool IsTftpPortInUse() const;
    __IFINFO__* GetCurrentAdapter() const { return m_pSelected.load(); }
    const ovAdapterList& GetAdapterList() const { return m_Adapters; }
    POSITION GetAdapterPos() const { return m_pSelected.load(); }
    // Selects a record of the list (null: none); any other pointer is ignored.
    void SetAdapterPos(POSITION pos);

    // IFrameSink: the selected adapter.
    bool GetOwnMac(BYTE mac[6]) override;
    bool SendFrame(const BYTE* frame, DWORD length) override;

    // The folder of the program and of "tftpd32.ini" and "tftpd32_svc": the folder of the
    // running program (builds with tests take $TUL_PROGRAM_DIR when it is set).
    static std::wstring ProgramFolder();

private:
    void GetUdpPorts();
    void SelectSaved();
    std::wstring TftpIniPath() const;

    IAdapterSetting* m_pSetting;
    ovAdapterList m_Adapters;
    std::atomic<__IFINFO__*> m_pSelected{nullptr};
    std::vector<WORD> m_UdpPorts;
};
