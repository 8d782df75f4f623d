// The environment and the window layer in one file, as the settings, initial-setup and main
// windows include them: one POSITION serves the adapter list and the list control's selection.
#include "core/runtime/ovEnv.h"
#include "platform/mfc/CComboBox.h"
#include "platform/mfc/CDialog.h"
#include "platform/mfc/CListCtrl.h"
#include "res/DialogTemplate.h"
#include "tests/gui/GuiSupport.h"

#include <gtest/gtest.h>
#include <type_traits>

namespace {

static_assert(std::is_same_v<decltype(std::declval<ovEnv&>().GetAdapterPos()), decltype(std::declval<CListCtrl&>().GetFirstSelectedItemPosition())>);

TEST(SharedPosition, AnAdapterRecordAndAListSelectionAreBothPositions) {
    guitest::EnsureApp();
    __IFINFO__ adapter;
    POSITION pos = &adapter;
    EXPECT_EQ(static_cast<__IFINFO__*>(pos), &adapter);

    CWnd parent;
    parent.AttachWidget(new QWidget, nullptr, 0, 0);
    CListCtrl list;
    ASSERT_TRUE(list.CreateControl({4027, res::DlgKind::ListView, 0, 0, 100, 60, L"", LVS_REPORT | WS_VISIBLE}, &parent));
    list.InsertColumn(0, L"name");
    for (int i = 0; i < 4; ++i) list.InsertItem(i, L"row");
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
    std::vector<int> selected;
    for (pos = list.GetFirstSelectedItemPosition(); pos;) selected.push_back(list.GetNextSelectedItem(pos));
    EXPECT_EQ(selected, (std::vector<int>{1, 3}));
}

} // namespace
