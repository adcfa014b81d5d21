/*
 * Replays a whole-preset load in either direction by handing a stored copy of the preset back to
 * the preset manager. Undo and redo share one path and differ in the copy and the playlist entry
 * they pass. A false result means not ready and reaches the undo history, which keeps the change
 * pending and tries it again.
 */
#include "Preset/PresetUndoableChange.h"

#include "CLog.h"
#include "Preset/IPresetManager.h"

namespace Norvane::JuceNorvaneLib {

PresetUndoableChange::PresetUndoableChange(IPresetManager* inPresetManager, bool inWasModified, PresetData inBefore,
                                           PresetData inAfter, int32_t inPart, std::string inPlaylistEntryBefore,
                                           std::string inPlaylistEntryAfter)
    : mPresetManager(inPresetManager)
    , mBefore(std::move(inBefore))
    , mAfter(std::move(inAfter))
    , mWasModified(inWasModified)
    , mPart(inPart)
    , mPlaylistEntryBefore(std::move(inPlaylistEntryBefore))
    , mPlaylistEntryAfter(std::move(inPlaylistEntryAfter))
{
    if (mPart <= 0)
    {
        mDescription = "Preset Load : " + mAfter.mId.mName;
    }
    else
    {
        // Parts count from 1 and child ids from 0, so part 2 reads mChildIds[1]; a part beyond the
        // list leaves the name empty.
        const size_t child = static_cast<size_t>(mPart - 1);
        mDescription = "Preset Load (Part " + std::to_string(mPart) +
                       ") : " + (child < mAfter.mChildIds.size() ? mAfter.mChildIds[child].mName : std::string());
    }
}

bool PresetUndoableChange::Redo() { return Apply(mAfter, mPlaylistEntryAfter); }

bool PresetUndoableChange::Undo()
{
    if (!Apply(mBefore, mPlaylistEntryBefore))
        return false;
    if (mWasModified)
        mPresetManager->SetPresetModified(0);
    return true;
}

bool PresetUndoableChange::Apply(const PresetData& inPreset, const std::string& inPlaylistEntry)
{
    // Not ready while the engines are still preparing for another preset: tried again later.
    if (!mPresetManager->PreparePresetLoad(inPreset, 0))
        return false;
    mPresetManager->Load(inPreset, 0);
    if (!mPresetManager->HasPresetBrowserController())
    {
        NLOG("preset", kLogWarning, "No preset browser controller: the playlist entry \"", inPlaylistEntry,
             "\" is not made current again");
        // Still a success: the preset is loaded, and false would make the history load it again on
        // the next retry.
        return true;
    }
    // The entry only becomes current: its preset is the one just loaded.
    mPresetManager->GetPresetLibrary().MakePlaylistEntryCurrent(inPlaylistEntry);
    return true;
}

} // namespace Norvane::JuceNorvaneLib
