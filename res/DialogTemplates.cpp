// The dialog templates of the program, gathered from each part's file.
#include "res/DialogTemplate.h"

namespace res {
namespace {

const std::vector<DialogTemplate>& Templates() {
    static const std::vector<DialogTemplate> templates = [] {
        std::vector<DialogTemplate> all;
        for (auto part : {MessageBoxTemplates, GeneralDialogTemplates, MainWindowTemplates, OperationDialogTemplates})
            for (DialogTemplate& t : part()) all.push_back(std::move(t));
        return all;
    }();
    return templates;
}

} // namespace

const DialogTemplate* FindDialogTemplate(UINT id) {
    for (const DialogTemplate& t : Templates())
        if (t.id == id) return &t;
    return nullptr;
}

} // namespace res
