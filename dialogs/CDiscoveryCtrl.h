#pragma once
// The device list of the discovery dialog: text centred, and a second image column, the
// Controller Discovery state, with images of two widths.
#include "dialogs/ovDlgListCtrl.h"

class CDiscoveryCtrl : public ovDlgListCtrl {
public:
    CDiscoveryCtrl();
    static int CompareItems(LPARAM first, LPARAM second, LPARAM list);
    // Images 4 to 7 (two dots, 41 x 20) in the first list, 0 to 3 (26 x 20) in the second.
    void InitDiscoveryImages();
    const CImageList& DiscoveryImages(int image) const { return image >= 4 ? m_imgBoth : m_imgOne; }

protected:
    void DrawImageCell(CDC* dc, int subItem, int image, const CRect& cell) override;

private:
    CImageList m_imgBoth;
    CImageList m_imgOne;
};
