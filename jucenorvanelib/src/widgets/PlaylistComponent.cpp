#include "widgets/PlaylistComponent.h"

#include "CLog.h"
#include "DeclarativeUI/UIBuilder.h"
#include "Preset/IPresetManager.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "PresetBrowser/PresetSavePopup.h"
#include "dialogs/MessagePopup.h"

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

void PlaylistComponent::InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder)
{
    DeclarativeUI::SmartComponent* root = inBuilder ? inBuilder->GetRootComponent() : nullptr;
    if (!root)
        return;
    mSavePopup = dynamic_cast<PresetSavePopup*>(root->GetChildComponent(PresetSavePopup::kPresetSavePopupName, true));
    mMessagePopup = dynamic_cast<MessagePopup*>(root->GetChildComponent(MessagePopup::kMessagePopupName, true));
}

void PlaylistComponent::SaveSelectedAsPreset()
{
    if (mSelection.empty() || !mController)
        return;
    const int32_t entry = *mSelection.begin();
    const PlaylistController& playlists = mController->GetPlaylistController();
    if (entry >= static_cast<int32_t>(playlists.mEntries.size()) || playlists.mEntries[static_cast<size_t>(entry)].mIsHeader)
        return;
    juce::Component::SafePointer<PlaylistComponent> self(this);
    juce::MessageManager::callAsync([self, entry] {
        if (self)
            self->Guard("save as preset", [&] { self->SaveEntryAsPreset(entry); });
    });
}

void PlaylistComponent::SaveEntryAsPreset(int32_t inEntry)
{
    if (!mController)
        return;
    mPresetToSave = PresetData();
    PlaylistController& playlists = mController->GetPlaylistController();
    IPresetManager* manager = mController->GetPresetManager();
    if (inEntry == playlists.GetCurrentIndex() && manager)
        mPresetToSave = manager->GetCurrentPresetData();
    else
        PresetData::ReadPresetFile(playlists.GetEntry(inEntry).mPresetFilePath, mPresetToSave, true, false);

    if (!mPresetToSave.mId.mName.empty() && !mPresetToSave.mId.mPackName.empty())
    {
        if (mSavePopup)
        {
            mSavePopup->Open(mPresetToSave.mId, this, 0);
            mSavePopup->Open(std::string());
        }
    }
    else if (mMessagePopup)
    {
        mMessagePopup->Reset();
        mMessagePopup->SetTitle("Error");
        mMessagePopup->SetMessage("An error occured while reading preset file.");
        mMessagePopup->Open(std::string());
    }
}

void PlaylistComponent::PopupSaveOk(const PresetDataId& inIdentity)
{
    IPresetManager* manager = mController ? mController->GetPresetManager() : nullptr;
    if (!manager)
        return;
    mPresetToSave.mId = inIdentity;
    mPresetToSave.mId.mIsFactory = false;
    mPresetToSave.mId.mPlaylistPreset = 0;
    if (!manager->SavePresetFileAndUpdatePresetList(mPresetToSave, 0, false))
        NLOG("playlist", kLogError, "could not save preset ", inIdentity.ToDebugString());
}

} // namespace Norvane::JuceNorvaneLib
