/*
 * Stops at a failed default creation, so the style is applied only to a created list.
 */
#include "app/ListCtrlCreate.h"

int ListCtrlOnCreate(ovListCtrl& list) {
    if (list.Default() == -1) return -1;
    list.SetExtendedStyle(list.GetExtendedStyle());
    return 0;
}
