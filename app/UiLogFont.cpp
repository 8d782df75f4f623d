/*
 * Builds the dialogs' shared font description once, by a lambda called on the spot.
 */
#include "app/UiLogFont.h"

#include <iterator>

const LOGFONTW UiLogFont = [] {
    LOGFONTW lf;
    lf.lfHeight = -13;
    lf.lfWidth = 0;
    lf.lfWeight = FW_NORMAL;
    const wchar_t face[] = L"Century Gothic";
    // The copied range includes the array's closing NUL.
    std::copy(std::begin(face), std::end(face), lf.lfFaceName);
    return lf;
}();
