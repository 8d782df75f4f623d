#pragma once
// What the device lists of the operation dialogs share: fixed columns of device cells, rows
// painted in alternating greys, a click on a column title sorting by that column's rule.
#include "dialogs/DeviceColumns.h"
#include "platform/widgetkit/ovListCtrl.h"

#include <span>

class ovDlgListCtrl : public ovListCtrl {
public:
    // The columns left to right, as the dialog inserts them.
    std::span<const DevColumn> Columns() const { return m_columns; }

    void DrawItem(LPDRAWITEMSTRUCT draw) override;
    // Stores the column and direction in the header, moves its arrow and sorts the rows.
    void Sort(int subItem, BOOL ascending) override;

protected:
    ovDlgListCtrl(std::span<const DevColumn> columns, PFNLVCOMPARE compare, bool centredText);

    // The comparison of a list whose sort parameter is the list and whose columns are these.
    static int CompareColumns(std::span<const DevColumn> columns, LPARAM first, LPARAM second, LPARAM list);
    // Draws image number image of column subItem centred in the cell.
    virtual void DrawImageCell(CDC* dc, int subItem, int image, const CRect& cell);
    static void DrawCentred(CDC* dc, const CImageList* images, int image, const CRect& cell);

private:
    std::span<const DevColumn> m_columns;
    PFNLVCOMPARE m_pfnCompare;
    bool m_bCentredText;
};
