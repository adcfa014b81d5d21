#include "VST3/BaseControllerMessageListener.h"

#include "Preset/PresetManager.h"
#include "VST3/BaseController.h"

namespace Norvane::WrapperLib {

BaseControllerMessageListener::BaseControllerMessageListener(BaseController* inController)
    : mController(inController)
{
}

BaseControllerMessageListener::~BaseControllerMessageListener() = default;

void BaseControllerMessageListener::handleMessage(const juce::Message& inMessage)
{
    const auto* message = dynamic_cast<const PostParamMessage*>(&inMessage);
    if (!message || !mController)
        return;
    switch (message->mKind)
    {
    case kSetParamFromX:
        mController->SetParamFromX(message->mOrigin, message->mId, message->mValue);
        break;
    case kSetValue:
        mController->ApplyPostedValue(message->mId, message->mValue, message->mOrigin);
        break;
    case kEndOfPreload:
        mController->ApplyPreloadedPreset(message->mValue);
        break;
    default:
        break;
    }
}

} // namespace Norvane::WrapperLib
