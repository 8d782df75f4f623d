#pragma once
// The combo box of the dialogs: an ordinary combo box.
#include "platform/mfc/CComboBox.h"

class ovComboBox : public CComboBox {};
