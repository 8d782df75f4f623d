#pragma once
// The command block that carries one user operation through the pipeline.
#include "core/protocol/odp_tlv.h"
#include "platform/win32/WinTypes.h"

#include <cstdint>
#include <vector>

class ovDevice;

using OdpTypeList = std::vector<odp_type_t>;

// Command ids.
inline constexpr int CMD_DISCOVERY = 6007;
inline constexpr int CMD_IPCONFIG = 6008;
inline constexpr int CMD_REDHCP = 6009;
inline constexpr int CMD_REBOOT = 6010;
inline constexpr int CMD_LOCATOR = 6011;
inline constexpr int CMD_WEBSITE = 6012;
inline constexpr int CMD_FWUPGRADE = 6013;
inline constexpr int CMD_CHANGEPWD = 6014;
inline constexpr int CMD_RESETDEFAULT = 6015;
inline constexpr int CMD_EXPLICITSAVE = 6018;
inline constexpr int CMD_SECURED_SET = 6019;
inline constexpr int CMD_SKCAC = 6020;
inline constexpr int CMD_SN = 6021;

// Request kinds (m_nCmdIndex).
inline constexpr int REQ_DISCOVERY = 0;
inline constexpr int REQ_QUERY = 1;
inline constexpr int REQ_GET = 2;
inline constexpr int REQ_SET = 3;

class CMSGCmdBlk {
  public:
    CMSGCmdBlk() = default;
    ~CMSGCmdBlk();
    CMSGCmdBlk(const CMSGCmdBlk&) = delete;
    CMSGCmdBlk& operator=(const CMSGCmdBlk&) = delete;

    bool IsValid() const { return m_nCmdBlk >= 1 && m_nCmdBlk <= 6021; }

    // A progress report of a running task: a copy of the task's own block that belongs to
    // whoever receives it. The task keeps its block until its final hand-back.
    CMSGCmdBlk* MakeProgressCopy(std::uint64_t taskSerial) const;
    // The task whose progress this block reports, 0 for an ordinary block.
    std::uint64_t ProgressOf() const { return m_uProgressOf; }

    int m_nCmdBlk = 0;
    int m_nCmdIndex = 0;
    UINT m_uState = 0;
    ovDevice* m_pDevice = nullptr;
    OdpTypeList m_TlvList;
    UINT m_uMsgId = 0;
    int m_nResult = 0;
    void* m_pParam = nullptr;

  private:
    std::uint64_t m_uProgressOf = 0;
};

// Turns the block into a request of one kind for one TLV type.
void SetBlkRequest(CMSGCmdBlk* block, int kind, odp_type_t type);
