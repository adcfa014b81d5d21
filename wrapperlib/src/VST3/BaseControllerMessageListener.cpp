/*
 * Runs posted parameter changes on JUCE's message thread. The kind stored in a PostParamMessage
 * selects the one controller call that handleMessage makes with the message's fields.
 */
#include "VST3/BaseControllerMessageListener.h"

#include "CLog.h"
#include "Preset/PresetManager.h"
#include "VST3/BaseController.h"

#include <exception>

namespace Norvane::WrapperLib {

BaseControllerMessageListener::BaseControllerMessageListener(BaseController* inController)
    : mController(inController)
{
}

BaseControllerMessageListener::~BaseControllerMessageListener() = default;

void BaseControllerMessageListener::handleMessage(const juce::Message& inMessage)
{
    // The cast yields null for a message of another type, which is then dropped like one without a
    // controller.
    const auto* message = dynamic_cast<const PostParamMessage*>(&inMessage);
    if (!message || !mController)
        return;
    // Called from JUCE's queue: nothing may leave it.
    try
    {
        switch (message->mKind)
        {
        // Mind the argument order: this call takes the origin first, ApplyPostedValue takes it
        // last.
        case kSetParamFromX:
            mController->SetParamFromX(message->mOrigin, message->mId, message->mValue);
            break;
        case kSetValue:
            mController->ApplyPostedValue(message->mId, message->mValue, message->mOrigin);
            break;
        // Here the value carries the preset; origin and id are not used.
        case kEndOfPreload:
            mController->ApplyPreloadedPreset(message->mValue);
            break;
        default:
            break;
        }
    }
    catch (const std::exception& error)
    {
        NLOG("message", kLogError, "exception when applying a posted change : ", error.what());
    }
    catch (...)
    {
        NLOG("message", kLogError, "exception when applying a posted change");
    }
}

} // namespace Norvane::WrapperLib
