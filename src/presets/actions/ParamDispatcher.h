#pragma once

#include "actions/IParamAction.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::WrapperLib {

// Lets front parameters, stored nowhere, show and edit one of two storages chosen by a two-valued
// switch (the source): storage 0 lives in the state and the presets, storage 1 in the preferences
// file. When the switch changes, or a preset load ends ("PresetLoading" back to exactly 0), every
// front is refreshed from the selected storage; a front's change is written into it. Until the
// first load ends the dispatcher does nothing.
class ParamDispatcher : public IParamAction
{
public:
    struct Entry
    {
        uint32_t mFrontId;
        std::array<uint32_t, 2> mStorageIds;
    };

    // A new action for the element, owned by the caller; throws CException for a malformed element.
    static IParamAction* Create(XmlNode* inElement, const std::string& inElementName, const NameResolver& inResolver,
                                IParamActionHost* inController,
                                Context& ioContext);

    ParamDispatcher(IParamActionHost* inController, uint32_t inSourceId, std::vector<Entry> inEntries);
    ~ParamDispatcher() override;

    void ParamChangedNotification(uint32_t inParamId, const ParamValue* inValue, uint32_t inOrigin) override;

    const std::vector<Entry>& GetEntries() const { return mEntries; }
    bool IsLoading() const { return mLoading; }

private:
    // Storage 1 when the source is above 0, else storage 0.
    size_t SelectedStorage() const;
    void RefreshFronts();

    uint32_t mSourceId;
    std::vector<Entry> mEntries;
    uint32_t mPresetLoadingId;
    bool mLoading = true;
    bool mBusy = false;
};

} // namespace Norvane::WrapperLib
