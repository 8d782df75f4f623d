#pragma once
// "Initial Setup": the first run's choice of the adapter on which devices are discovered. "Go"
// hands back the chosen adapter's position; the dialog writes no setting itself.
#include "app/ovFramedDlg.h"
#include "core/runtime/ovEnv.h"
#include "platform/widgetkit/ovComboBox.h"
#include "platform/widgetkit/ovGroup.h"
#include "platform/widgetkit/ovStatic.h"

class CStartDlg : public ovFramedDlg {
public:
    explicit CStartDlg(CWnd* parent = nullptr);

    void SetAdapterList(const ovAdapterList* list) { m_pAdapterList = list; }
    void SetAdapterPos(POSITION pos) { m_posAdapter = pos; }
    POSITION GetAdapterPos() const { return m_posAdapter; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL PreTranslateMessage(UIMSG* msg) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    CSize WindowSize() const override { return {485, 356}; }
    DECLARE_MESSAGE_MAP()

private:
    void FillAdapters();

    ovStatic m_stWelcome;
    ovGroup m_grpAdapter;
    ovComboBox m_cbAdapter;
    CxSkinButtonII m_btnGo;
    const ovAdapterList* m_pAdapterList = nullptr;
    POSITION m_posAdapter = nullptr;
};
