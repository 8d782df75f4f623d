// The device operation dialogs.
#include "res/DialogTemplate.h"

namespace res {

std::vector<DialogTemplate> OperationDialogTemplates() {
    return {};
}

} // namespace res
