#pragma once

#include "actions/IParamAction.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::WrapperLib {

// Watches one discrete source parameter ("src" of a "param_reseter" element). Whenever the source
// takes a new value, the group of the selected item (its "child" element) and then the "all"
// group are reset to their values. Nothing is reset while a preset loads ("PresetLoading" or
// "VST_PresetLoading" above 0.5, or the preset manager loading a host state); the new value is
// still remembered.
class ParamReseter : public IParamAction
{
public:
    struct FloatEntry
    {
        uint32_t mParamId;
        float mValue;
    };
    struct DataEntry
    {
        uint32_t mParamId;
        std::vector<uint8_t> mBytes;
    };
    struct Group
    {
        std::vector<FloatEntry> mFloats;
        std::vector<DataEntry> mData;
    };
    struct ChildGroup
    {
        std::string mItemName;
        Group mGroup;
    };

    // A new action for the element, owned by the caller; throws CException for a malformed element.
    static IParamAction* Create(XmlNode* inElement, const std::string& inElementName, const NameResolver& inResolver,
                                IParamActionHost* inController,
                                Context& ioContext);

    ParamReseter(IParamActionHost* inController, uint32_t inSourceId, Group inAllGroup,
                 std::vector<ChildGroup> inChildGroups);
    ~ParamReseter() override;

    void ParamChangedNotification(uint32_t inParamId, const ParamValue* inValue, uint32_t inOrigin) override;

    const Group& GetAllGroup() const { return mAll; }
    const std::vector<ChildGroup>& GetChildGroups() const { return mChildGroups; }

private:
    void Apply(const Group& inGroup);

    Group mAll;
    uint32_t mSourceId;
    float mLastSourceValue = -1.0f;
    std::vector<ChildGroup> mChildGroups;
    uint32_t mVstPresetLoadingId;
    uint32_t mPresetLoadingId;
    bool mVstPresetLoading = false;
    bool mPresetLoading = false;
};

} // namespace Norvane::WrapperLib
