/*
 * Connects the playlist view with the browser's controller: it forwards keys, turns dropped result
 * rows into songs, saves a song as an ordinary preset and renames playlists. Saving runs in steps:
 * SaveSelectedAsPreset posts SaveEntryAsPreset, which fills mPresetToSave and opens the popup, and
 * PopupSaveOk later writes that same data. The popups are known only after InitAfterAllGUILoaded.
 * Saving and renaming are posted to the message thread, so each task checks that its target still
 * exists.
 */
#include "widgets/PlaylistComponent.h"

#include "CLog.h"
#include "DeclarativeUI/UIBuilder.h"
#include "Preset/IPresetManager.h"
#include "PresetBrowser/DropPresetComponent.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "PresetBrowser/PresetBrowserResultList.h"
#include "PresetBrowser/PresetSavePopup.h"
#include "dialogs/MessagePopup.h"
#include "widgets/playlists/PlaylistDetailButtons.h"

namespace Norvane::JuceNorvaneLib {

PlaylistComponent::PlaylistComponent(const std::string& inTitle, PresetBrowserController* inController,
                                     int32_t /*inSlot*/)
    : PendingWidget(inTitle, "PlaylistComponent"), mController(inController)
{
    // Create passes a null controller; such a view registers nowhere and its operations return
    // early.
    if (mController)
        mController->GetPlaylistController().SetPlaylistView(this);
    setWantsKeyboardFocus(true);
}

PlaylistComponent::~PlaylistComponent()
{
    // Another view may have registered since; clearing the pointer then would detach that one.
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
        // Exceptions are caught here so that they do not escape into JUCE's key dispatch; the key
        // then counts as not handled.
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
    // The cast gives null when the popup is absent or of another type, so each use tests the
    // pointer.
    mSavePopup = dynamic_cast<PresetSavePopup*>(root->GetChildComponent(PresetSavePopup::kPresetSavePopupName, true));
    mMessagePopup = dynamic_cast<MessagePopup*>(root->GetChildComponent(MessagePopup::kMessagePopupName, true));
}

void PlaylistComponent::SaveSelectedAsPreset()
{
    if (mSelection.empty() || !mController)
        return;
    // The set is sorted, so this is the lowest selected index, not the one selected first.
    const int32_t entry = *mSelection.begin();
    const PlaylistController& playlists = mController->GetPlaylistController();
    if (entry >= static_cast<int32_t>(playlists.mEntries.size()) || playlists.mEntries[static_cast<size_t>(entry)].mIsHeader)
        return;
    // The view may be deleted before the task runs; the SafePointer is then null and nothing
    // happens. The index is copied, so a later change of selection does not alter which entry is
    // saved.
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
    // Starting afresh keeps the name and bank of an earlier save from passing the test below if
    // the file cannot be read.
    mPresetToSave = PresetData();
    PlaylistController& playlists = mController->GetPlaylistController();
    IPresetManager* manager = mController->GetPresetManager();
    // The current song is taken from the manager, which holds its edits; another song comes from
    // its file.
    if (inEntry == playlists.GetCurrentIndex() && manager)
        mPresetToSave = manager->GetCurrentPresetData();
    else
        PresetData::ReadPresetFile(playlists.GetEntry(inEntry).mPath, mPresetToSave, true, false);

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
    // Only the identity is replaced; the rest is what SaveEntryAsPreset loaded. The two marks are
    // reset after the copy because inIdentity may carry other values.
    mPresetToSave.mId = inIdentity;
    mPresetToSave.mId.mIsFactory = false;
    mPresetToSave.mId.mPlaylistPreset = 0;
    if (!manager->SavePresetFileAndUpdatePresetList(mPresetToSave, 0, false))
        NLOG("playlist", kLogError, "could not save preset ", inIdentity.ToDebugString());
}

bool PlaylistComponent::isInterestedInDragSource(const SourceDetails& inDetails)
{
    // Both the description and the source's type must match, as itemDropped needs the list itself
    // to learn the dragged rows.
    return mController != nullptr && inDetails.description.toString() == PresetBrowserResultList::kRowDragDescription &&
           dynamic_cast<const PresetBrowserResultList*>(inDetails.sourceComponent.get()) != nullptr;
}

void PlaylistComponent::itemDropped(const SourceDetails& inDetails)
{
    try
    {
        // Passing this test also guarantees that the controller is set and that the cast below
        // succeeds.
        if (!isInterestedInDragSource(inDetails))
            return;
        const auto* list = dynamic_cast<const PresetBrowserResultList*>(inDetails.sourceComponent.get());
        const std::vector<PresetRow>& results = mController->GetResultRows();
        std::vector<std::string> paths;
        // Rows are indices into the controller's current results; those out of range are skipped.
        for (int32_t row : DropPresetComponent::DraggedRows(*list))
            if (row >= 0 && static_cast<size_t>(row) < results.size())
                paths.push_back(mController->GetPresetFilePath(results[static_cast<size_t>(row)].mId));
        AddDroppedPresets(paths);
    }
    catch (const std::exception& exception)
    {
        NLOG("gui", kLogError, "PlaylistComponent drop failed: ", exception.what());
    }
    catch (...)
    {
        NLOG("gui", kLogError, "PlaylistComponent drop failed");
    }
}

bool PlaylistComponent::AddDroppedPresets(const std::vector<std::string>& inPaths)
{
    if (!mController || inPaths.empty())
        return false;
    PlaylistController& playlists = mController->GetPlaylistController();
    const int32_t entries = static_cast<int32_t>(playlists.GetEntries().size());
    const int32_t selected = mSelection.empty() ? -1 : *mSelection.begin();
    const bool onSong = selected >= 0 && selected < entries && !playlists.GetEntries()[static_cast<size_t>(selected)].mIsHeader;
    // An index past the end of the entries counts as no selection. The last playlist is then used:
    // index 2 of three, or -1 when there are none.
    const int32_t playlist = selected >= 0 && selected < entries ? playlists.GetPlaylistIndexOfEntry(selected)
                                                                 : static_cast<int32_t>(playlists.GetPlaylists().size()) - 1;
    // Tested before the list is touched, so false means that nothing was added.
    if (playlists.GetNextSongPosition(playlist) < 0)
        return false;
    // A selected song gives the insert position; a selected header only names the playlist to
    // append to.
    if (onSong)
        playlists.InsertPresets(inPaths, selected, true);
    else
        playlists.AppendPresets(inPaths, playlist, true);
    return true;
}

void PlaylistComponent::PlaylistButtonTextValidated(int32_t inPlaylistNumber)
{
    if (!mController || inPlaylistNumber < 0)
        return;
    // The header row of that playlist, wherever the view holds it.
    PlaylistDetailComponent* row = nullptr;
    // A std::function lets the lambda call itself. Once a row is found, no further child is
    // searched in depth.
    std::function<void(juce::Component&)> find = [&](juce::Component& inParent) {
        for (juce::Component* child : inParent.getChildren())
        {
            if (auto* header = dynamic_cast<PlaylistDetailComponent*>(child);
                header && header->mPlaylistNumber == inPlaylistNumber)
                row = header;
            else if (!row)
                find(*child);
        }
    };
    find(*this);
    if (!row || !row->GetTextEditor())
        return;
    const std::string name = row->GetTextEditor()->GetEditor().getText().toStdString();
    if (name.empty())
        return;
    // The task holds the controller's token and copies of both names, not this view, so it still
    // works if the view is deleted first. If the controller is gone, lock() gives null and the
    // rename is dropped.
    std::weak_ptr<PlaylistController*> alive = mController->GetPlaylistController().GetAliveToken();
    const std::string oldName = mController->GetPlaylistController().GetPlaylistName(inPlaylistNumber);
    juce::MessageManager::callAsync([alive, name, oldName] {
        const std::shared_ptr<PlaylistController*> controller = alive.lock();
        if (!controller)
            return;
        try
        {
            // The playlist is looked up again by its name: the numbers may have moved meanwhile.
            PlaylistController& playlists = **controller;
            for (const PlaylistRow& playlist : playlists.GetPlaylists())
                if (playlist.mName == oldName)
                {
                    // Returning at once matters: the rename may change the list this loop walks.
                    // If no playlist has the old name any more, nothing is renamed.
                    playlists.CreateOrRenamePlaylist(name, playlist.mIndex, true, false);
                    return;
                }
        }
        catch (const std::exception& exception)
        {
            NLOG("playlist", kLogError, "renaming the playlist failed: ", exception.what());
        }
    });
}

} // namespace Norvane::JuceNorvaneLib
