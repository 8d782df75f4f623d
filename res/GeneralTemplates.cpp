// The general dialogs: about, notices, languages, settings, initial setup.
#include "res/DialogTemplate.h"

namespace res {

std::vector<DialogTemplate> GeneralDialogTemplates() {
    return {};
}

} // namespace res
