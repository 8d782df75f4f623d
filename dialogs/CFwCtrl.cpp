/*
 * Gives the firmware list its six columns and compares rows by the same table, so columns and sort
 * order agree.
 */
#include "dialogs/CFwCtrl.h"

namespace {
constexpr DevColumn kColumns[] = {DevColumn::Type, DevColumn::FwVersion, DevColumn::Mac, DevColumn::Ip,
                                  DevColumn::SystemName, DevColumn::Location};
}

CFwCtrl::CFwCtrl() : ovDlgListCtrl(kColumns, &CFwCtrl::CompareItems, false) {}

int CFwCtrl::CompareItems(LPARAM first, LPARAM second, LPARAM list) { return CompareColumns(kColumns, first, second, list); }
