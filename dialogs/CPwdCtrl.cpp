/*
 * A sortable device list in which one column table drives the constructor, the comparison and
 * DeviceColumns, so what is shown and what is sorted cannot drift apart.
 */
#include "dialogs/CPwdCtrl.h"

namespace {
constexpr DevColumn kColumns[] = {DevColumn::Type, DevColumn::Model, DevColumn::FwVersion, DevColumn::Mac,
                                  DevColumn::Ip, DevColumn::SystemName, DevColumn::Location};
}

CPwdCtrl::CPwdCtrl() : ovDlgListCtrl(kColumns, &CPwdCtrl::CompareItems, false) {}

std::span<const DevColumn> CPwdCtrl::DeviceColumns() { return kColumns; }

int CPwdCtrl::CompareItems(LPARAM first, LPARAM second, LPARAM list) { return CompareColumns(kColumns, first, second, list); }

void CPwdCtrl::Sort(int subItem, BOOL ascending) {
    // An index outside the columns, or a list not sortable now, changes nothing and repaints
    // nothing.
    if (subItem < 0 || subItem >= GetColumnCount() || !IsSortable()) return;
    ovDlgListCtrl::Sort(subItem, ascending);
    if (CWnd* dlg = GetParent()) dlg->Invalidate(TRUE);
}
