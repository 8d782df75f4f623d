#pragma once
// The adapter list of the settings and initial-setup dialogs: the environment's adapters by
// description, each item's data the position (record) of its adapter.
#include "core/runtime/ovEnv.h"
#include "platform/mfc/CComboBox.h"

// Empties the combo, gives it the font and inserts the adapters in list order; selects the one
// at selected, else the first. An empty (or no) list leaves the combo without selection.
void FillAdapterCombo(CComboBox& combo, CFont* font, const ovAdapterList* list, POSITION selected);
// The position of the selected item; fallback when no item is selected.
POSITION SelectedAdapter(const CComboBox& combo, POSITION fallback);
