/*
 * Releases, copies and retargets command blocks. A progress copy has its own type list but shares
 * the device and parameter pointers, which the destructor only clears and does not free.
 */
#include "core/runtime/CMSGCmdBlk.h"

CMSGCmdBlk::~CMSGCmdBlk() {
    m_pDevice = nullptr;
    m_TlvList.clear();
    m_pParam = nullptr;
}

CMSGCmdBlk* CMSGCmdBlk::MakeProgressCopy(std::uint64_t taskSerial) const {
    auto* copy = new CMSGCmdBlk;
    copy->m_nCmdBlk = m_nCmdBlk;
    copy->m_nCmdIndex = m_nCmdIndex;
    copy->m_uState = m_uState;
    copy->m_pDevice = m_pDevice;
    copy->m_TlvList = m_TlvList;
    copy->m_uMsgId = m_uMsgId;
    copy->m_nResult = m_nResult;
    copy->m_pParam = m_pParam;
    copy->m_uProgressOf = taskSerial;
    return copy;
}

void SetBlkRequest(CMSGCmdBlk* block, int kind, odp_type_t type) {
    block->m_nCmdIndex = kind;
    // Replaces the whole list, so types from an earlier request are not sent again.
    block->m_TlvList.assign(1, type);
}
