#pragma once

#include "actions/IParamAction.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::WrapperLib {

// Gives a destination parameter a name, a default value and a unit for each value of a discrete
// source parameter (one "child" element per value), and optionally resets it to that default.
// The entry is applied on every notification of the source, also during a preset load.
class ParamInfoModifier : public IParamAction
{
public:
    struct Entry
    {
        std::string mName;
        float mDefaultValue;
        bool mResetOnChange;
        std::string mUnit;
    };

    // A new action for the element, owned by the caller; throws CException for a malformed
    // element, a source that is not discrete or has more values than the element has entries.
    static IParamAction* Create(XmlNode* inElement, const NameResolver& inResolver, IParamActionHost* inController,
                                Context& ioContext);

    ParamInfoModifier(IParamActionHost* inController, uint32_t inSourceId, uint32_t inDestinationId,
                      std::vector<Entry> inEntries);
    ~ParamInfoModifier() override;

    void ParamChangedNotification(uint32_t inParamId, const ParamValue* inValue, uint32_t inOrigin) override;

    const std::vector<Entry>& GetEntries() const { return mEntries; }

private:
    std::vector<Entry> mEntries;
    // The source, then the destination.
    std::vector<uint32_t> mParamIds;
};

} // namespace Norvane::WrapperLib
