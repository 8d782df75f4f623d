#pragma once
// The edit field of the dialogs: an ordinary edit control.
#include "platform/mfc/CEdit.h"

class ovEdit : public CEdit {};
