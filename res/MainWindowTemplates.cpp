// The main window and its scan dialog.
#include "res/DialogTemplate.h"

namespace res {

std::vector<DialogTemplate> MainWindowTemplates() {
    return {};
}

} // namespace res
