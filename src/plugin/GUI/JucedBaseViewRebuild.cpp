#include "GUI/JucedBaseView.h"

#include "CLog.h"
#include "DeclarativeUI/UIBuilder.h"
#include "Editor/ViewComp.h"
#include "GUI/JucedViewComp.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "VST3/PluginPresetManager/PresetManager.h"
#include "VST3/BaseController.h"

#include <stdexcept>

namespace Norvane::WrapperLib {

// The debug toolbar's "Rebuild": the controller builds the GUI again from its files, and the view
// shows the new tree.
void JucedBaseView::Rebuild()
{
    if (!mController)
        return;
    PresetManager* presets = mController->GetPresetManager();
    if (!presets || !presets->HasPresetBrowserController())
        throw std::runtime_error("The preset Browser Controller hasn't been created yet");
    // The browser forgets the views of the old tree before it goes.
    presets->GetPresetBrowserController().ClearViews();

    // The controller replaces the view component and hands the new one to this view.
    const bool loaded = mController->LoadGUI(false);
    NLOG("gui", loaded ? kLogNotice : kLogError, "The GUI was rebuilt", loaded ? "" : " with errors");
}

} // namespace Norvane::WrapperLib
