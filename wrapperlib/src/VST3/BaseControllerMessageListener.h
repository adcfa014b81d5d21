#pragma once

#include "Params/ParamValue.h"

#include <juce_events/juce_events.h>

#include <cstdint>

namespace Norvane::WrapperLib {

class BaseController;

// The edit controller's mailbox on JUCE's message thread: every change of a parameter object on
// the controller's side is applied here. Messages still queued when the mailbox is deleted are
// dropped by JUCE.
class BaseControllerMessageListener : public juce::MessageListener
{
public:
    // What the message thread does with a message.
    enum Kind : int32_t
    {
        kSetValue = 0,   // the parameter object stores the value and tells its listeners
        kSetParamFromX = 1, // a full change (IParamManager::SetParamFromX)
        kEndOfPreload = 2,  // an engine preload ended: its preset is applied
    };

    // One queued change. The value is an owned copy.
    class PostParamMessage : public juce::Message
    {
    public:
        PostParamMessage(int32_t inKind, uint32_t inOrigin, uint32_t inId, const ParamValue& inValue)
            : mKind(inKind), mOrigin(inOrigin), mId(inId), mValue(inValue)
        {
        }

        int32_t mKind;
        uint32_t mOrigin;
        uint32_t mId;
        ParamValue mValue;
    };

    // A null controller makes every message a no-op.
    explicit BaseControllerMessageListener(BaseController* inController);
    ~BaseControllerMessageListener() override;

    void handleMessage(const juce::Message& inMessage) override;

private:
    BaseController* mController; // not owned
};

} // namespace Norvane::WrapperLib
