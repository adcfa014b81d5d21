#include "widgets/PlaylistComponent.h"

#include "CLog.h"
#include "PresetBrowser/PresetBrowserController.h"

namespace Norvane::JuceNorvaneLib {

PlaylistComponent::PlaylistComponent(const std::string& inTitle, PresetBrowserController* inController,
                                     int32_t /*inSlot*/)
    : PendingWidget(inTitle, "PlaylistComponent"), mController(inController)
{
    if (mController)
        mController->GetPlaylistController().SetPlaylistView(this);
    setWantsKeyboardFocus(true);
}

PlaylistComponent::~PlaylistComponent()
{
    if (mController && mController->GetPlaylistController().GetPlaylistView() == this)
        mController->GetPlaylistController().SetPlaylistView(nullptr);
}

bool PlaylistComponent::IsRowShowing(int32_t inIndex) const
{
    return mController && IsViewShowing() && inIndex >= 0 &&
           inIndex < static_cast<int32_t>(mController->GetPlaylistController().GetEntries().size());
}

bool PlaylistComponent::keyPressed(const juce::KeyPress& inKey)
{
    try
    {
        return mController && mController->HandleKeyPress(inKey);
    }
    catch (const std::exception& exception)
    {
        NLOG("gui", kLogError, "PlaylistComponent key press failed: ", exception.what());
    }
    catch (...)
    {
        NLOG("gui", kLogError, "PlaylistComponent key press failed");
    }
    return false;
}

} // namespace Norvane::JuceNorvaneLib
