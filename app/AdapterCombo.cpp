/*
 * Fills a combo box with adapters and reads the choice back, using each item's data as the link to
 * the list record.
 */
#include "app/AdapterCombo.h"

void FillAdapterCombo(CComboBox& combo, CFont* font, const ovAdapterList* list, POSITION selected) {
    combo.ResetContent();
    combo.SetFont(font, TRUE);
    int select = 0;
    if (list)
        for (const auto& info : *list) {
            const int index = combo.InsertString(-1, info->m_strDescription);
            // A negative index reports a failed insert and can't be used to set item data.
            if (index < 0) continue;
            const POSITION pos = info.get();
            if (selected && selected == pos) select = index;
            combo.SetItemData(index, reinterpret_cast<std::uintptr_t>(pos));
        }
    combo.SetCurSel(select);
}

POSITION SelectedAdapter(const CComboBox& combo, POSITION fallback) {
    const int index = combo.GetCurSel();
    return index < 0 ? fallback : reinterpret_cast<POSITION>(combo.GetItemData(index));
}
