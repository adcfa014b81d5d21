#pragma once

#include "actions/IParamAction.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::WrapperLib {

// Keeps a group of float parameters (internal ones, or those of slots 1 and 2) moving together:
// when one changes, the others take its value, or 1 - value for members on the other side of a
// "reverse" split. An optional "link" switch turns the linking on and off; switching it on aligns
// every member on the first one. While a preset loads only "master" members propagate.
class ParamLinked : public IParamAction
{
public:
    struct Member
    {
        uint32_t mParamId;
        bool mReverse;
        bool mMaster;
    };

    // A new action for the element, owned by the caller; null for an element meant for the
    // multi-instrument host only ("tonebay" "1") in any other product. Throws CException for a
    // malformed element.
    static IParamAction* Create(XmlNode* inElement, const std::string& inElementName, const NameResolver& inResolver,
                                IParamActionHost* inController,
                                Context& ioContext);

    ParamLinked(IParamActionHost* inController, int32_t inLinkId, std::vector<Member> inMembers);
    ~ParamLinked() override;

    void ParamChangedNotification(uint32_t inParamId, const ParamValue* inValue, uint32_t inOrigin) override;

    const std::vector<Member>& GetMembers() const { return mMembers; }
    bool IsLinkOn() const { return mLinkOn; }

private:
    void SetMember(const Member& inMember, float inValue);

    int32_t mLinkId;
    std::vector<Member> mMembers;
    bool mLinkOn;
    // The parameter being processed, 0 when idle: what this action's own changes bring back.
    int32_t mCurrentId = 0;
};

} // namespace Norvane::WrapperLib
