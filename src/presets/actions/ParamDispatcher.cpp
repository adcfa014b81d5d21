/*
 * Makes each front parameter stand for one of two storage parameters, chosen by a two-valued
 * source parameter. Create checks the declaration, builds the action and registers it with the
 * parameters involved. Afterwards ParamChangedNotification copies in both directions: a change of
 * the source or the end of a preset load refreshes the fronts from the selected storage, and a
 * change of a front is written to that storage. mBusy and mLoading decide which notifications are
 * acted on.
 */
#include "actions/ParamDispatcher.h"

#include "actions/ParamActionTools.h"

#include "CException.h"

#include <memory>

namespace Norvane::WrapperLib {

using namespace ParamActionTools;

namespace {

bool SavedInState(const ParamDescriptor& inDescriptor) { return inDescriptor.HasFlag(ParamDescriptor::kSavedInState); }
bool SavedInPreset(const ParamDescriptor& inDescriptor)
{
    return inDescriptor.HasFlag(ParamDescriptor::kSavedInPreset);
}
bool SavedInPrefs(const ParamDescriptor& inDescriptor)
{
    return inDescriptor.HasFlag(ParamDescriptor::kSavedInPrefFile);
}

} // namespace

IParamAction* ParamDispatcher::Create(XmlNode* inElement, const std::string& /*inElementName*/,
                                      const NameResolver& inResolver, IParamActionHost* inController,
                                      Context& ioContext)
{
    const std::string sourceName =
        ApplyStringConstants(RequiredText(inElement, "param"), ioContext.GetStringConstants());
    const uint32_t sourceId = inResolver(sourceName);
    const ParamDescriptor& source = Descriptor(inController, sourceId);
    // Two values are required because the source's state serves as the index into an entry's two
    // storages.
    if (!source.mIsDiscrete || source.mItemTexts.size() != 2)
        NTHROW("[ParamDispatcher] SrcParam must be discrete with 2 values: " + sourceName);

    std::vector<Entry> entries;
    ioContext.ForEachExpandedChild(
        inElement, std::string(),
        [&](XmlNode* inChild) {
            const std::string name = NodeName(inChild);
            // Tested here so that a misspelt element is an error instead of being passed over.
            if (name != "child")
                NTHROW("[ParamDispatcher] Unknown node " + name);
            const std::string frontName =
                ApplyStringConstants(RequiredText(inChild, "name"), ioContext.GetStringConstants());
            const uint32_t frontId = ResolveRequired(inChild, "name", inResolver, ioContext, "[ParamDispatcher]");
            const ParamDescriptor& front = Descriptor(inController, frontId);
            // A front just mirrors the selected storage, so saving it too would keep a second copy
            // of the same value.
            if (SavedInState(front) || SavedInPreset(front) || SavedInPrefs(front))
                NTHROW("[ParamDispatcher] The dispatcher param " + frontName + " cannot be saved in state / preset / pref.");
            std::vector<uint32_t> storages;
            ioContext.ForEachExpandedChild(inChild, "param", [&](XmlNode* inParam) {
                storages.push_back(ResolveRequired(inParam, "name", inResolver, ioContext, "[ParamDispatcher]"));
            });
            if (storages.size() != 2)
                NTHROW("[ParamDispatcher] Each child should have 2 child parameter defined : " +
                       std::to_string(source.mItemTexts.size()));
            const ParamDescriptor& storage0 = Descriptor(inController, storages[0]);
            // The order of the two params matters: the first is used while the source is 0 and
            // must travel with state and preset, the second is used otherwise and must live in the
            // preference file.
            if (!SavedInState(storage0) || !SavedInPreset(storage0) || SavedInPrefs(storage0))
                NTHROW("[ParamDispatcher] The dispatcher param " + storage0.mName +
                       " MUST be saved in state and preset and NOT in pref.");
            const ParamDescriptor& storage1 = Descriptor(inController, storages[1]);
            if (SavedInState(storage1) || SavedInPreset(storage1) || !SavedInPrefs(storage1))
                NTHROW("[ParamDispatcher] The dispatcher param " + storage1.mName +
                       " MUST be saved in PREF and NOT in state and preset.");
            entries.push_back({frontId, {storages[0], storages[1]}});
        });

    // Held by a unique_ptr until the end because Listen can throw; the destructor then unregisters
    // the action from the parameters already listened to. release hands ownership to the caller.
    auto action = std::make_unique<ParamDispatcher>(inController, sourceId, std::move(entries));
    action->Listen(sourceId);
    if (action->mPresetLoadingId != kNoParamId)
        action->Listen(action->mPresetLoadingId);
    for (const Entry& entry : action->mEntries)
    {
        action->Listen(entry.mFrontId);
        action->Listen(entry.mStorageIds[0]);
        action->Listen(entry.mStorageIds[1]);
    }
    return action.release();
}

ParamDispatcher::ParamDispatcher(IParamActionHost* inController, uint32_t inSourceId, std::vector<Entry> inEntries)
    : IParamAction(inController)
    , mSourceId(inSourceId)
    , mEntries(std::move(inEntries))
    , mPresetLoadingId(PresetLoadingId(inController))
{
}

ParamDispatcher::~ParamDispatcher() = default;

// Anything above 0 selects the second storage; 0 or a negative reading selects the first.
size_t ParamDispatcher::SelectedStorage() const { return ReadFloat(mController, mSourceId) > 0.0f ? 1 : 0; }

void ParamDispatcher::RefreshFronts()
{
    // Read once, so all fronts are filled from the same side even if a write below has side
    // effects.
    const size_t storage = SelectedStorage();
    for (const Entry& entry : mEntries)
        WriteFloat(mController, entry.mFrontId, ReadFloat(mController, entry.mStorageIds[storage]));
}

// For example, with storages at 0.3 and 0.8 and the source at 1, the front shows 0.8. Moving the
// front to 0.5 writes 0.5 to the second storage; setting the source to 0 then brings the front to
// 0.3 and leaves that 0.5 in place.
void ParamDispatcher::ParamChangedNotification(uint32_t inParamId, const ParamValue* inValue, uint32_t /*inOrigin*/)
{
    if (mBusy || !inValue || !inValue->IsFloat())
        return;
    // The writes below can notify this same action, which listens to the fronts and storages;
    // without the flag a refreshed front would be written straight back to its storage.
    mBusy = true;
    const float value = inValue->GetFloat();
    if (inParamId == mPresetLoadingId)
    {
        // Updated before the tests below, which rely on it. While a preset loads, source changes
        // are not acted on, since the refresh at value 0 reads the final source and storages.
        mLoading = value > 0.0f;
        if (value == 0.0f)
            RefreshFronts();
    }
    if (inParamId == mSourceId && !mLoading)
        RefreshFronts();
    // Front changes during a load are ignored, as they would overwrite storage values the preset
    // may just have set.
    for (const Entry& entry : mEntries)
        if (entry.mFrontId == inParamId && !mLoading)
            WriteFloat(mController, entry.mStorageIds[SelectedStorage()], value);
    mBusy = false;
}

} // namespace Norvane::WrapperLib
