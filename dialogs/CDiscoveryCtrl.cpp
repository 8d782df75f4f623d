/*
 * Fixes the columns of the discovery list and draws its discovery state column from two image
 * lists, since one list holds images of a single size. The images have to be loaded before that
 * column is painted.
 */
#include "dialogs/CDiscoveryCtrl.h"

#include "platform/widgetkit/ResourceImages.h"

namespace {
constexpr DevColumn kColumns[] = {DevColumn::Type, DevColumn::Model, DevColumn::Mac, DevColumn::Ip, DevColumn::Discovery};
// Position of DevColumn::Discovery in kColumns; the two must change together.
constexpr int kDiscoveryColumn = 4;
}

CDiscoveryCtrl::CDiscoveryCtrl() : ovDlgListCtrl(kColumns, &CDiscoveryCtrl::CompareItems, true) {}

int CDiscoveryCtrl::CompareItems(LPARAM first, LPARAM second, LPARAM list) {
    return CompareColumns(kColumns, first, second, list);
}

void CDiscoveryCtrl::InitDiscoveryImages() {
    m_imgBoth.Create(41, 20, ILC_MASK | ILC_COLORDDB, 0, 4);
    for (UINT id : {3128u, 3129u, 3130u, 3131u}) AddPngImage(m_imgBoth, id, RGB(255, 255, 255));
    m_imgOne.Create(26, 20, ILC_MASK | ILC_COLORDDB, 0, 4);
    for (UINT id : {3124u, 3125u, 3126u, 3127u}) AddPngImage(m_imgOne, id, RGB(255, 255, 255));
}

void CDiscoveryCtrl::DrawImageCell(CDC* dc, int subItem, int image, const CRect& cell) {
    if (subItem != kDiscoveryColumn) return ovDlgListCtrl::DrawImageCell(dc, subItem, image, cell);
    // Image 6 is picture 2 of the wide list, image 2 is picture 2 of the narrow one.
    DrawCentred(dc, &DiscoveryImages(image), image >= 4 ? image - 4 : image, cell);
}
