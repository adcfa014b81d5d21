/*
 * Looks up the named components and actions of a build, giving null for an unknown name, and finds
 * the signal sender behind a name, where a component hides an action of the same name.
 */
#include "DeclarativeUI/UIBuilderContext.h"

#include "CException.h"
#include "DeclarativeUI/SignalsSlots.h"
#include "DeclarativeUI/SmartComponent.h"

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

SmartComponent* UIBuilderContext::FindComponent(const std::string& inName) const
{
    const auto found = mComponents.find(inName);
    return found == mComponents.end() ? nullptr : found->second;
}

ISmartComponentListener* UIBuilderContext::FindAction(const std::string& inName) const
{
    const auto found = mActions.find(inName);
    return found == mActions.end() ? nullptr : found->second.get();
}

Signals& UIBuilderContext::GetSignalsOf(const std::string& inName) const
{
    if (SmartComponent* component = FindComponent(inName))
        return *component;
    if (mActions.count(inName) != 0)
    {
        // A null entry, as "connect" leaves, also casts to null, so it is refused as unable to
        // send rather than as not found.
        auto* signals = dynamic_cast<Signals*>(FindAction(inName));
        if (signals == nullptr)
            NTHROW("Action '" + inName + "' can't send signals.");
        return *signals;
    }
    NTHROW("'" + inName + "' not found in components and actions.");
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
