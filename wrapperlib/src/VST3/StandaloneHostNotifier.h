#pragma once

#include <cstdint>
#include <string>

namespace Norvane::WrapperLib {

// Notifications from the maker's standalone host application: a kind and a text.
class IStandaloneHostListener
{
public:
    virtual ~IStandaloneHostListener() = default;
    virtual void OnStandaloneHostMessage(int32_t inKind, const std::string& inText) = 0;
};

// The channel towards the standalone host application: at most one listener (not owned) that
// receives the plug-in's notifications.
class StandaloneHostNotifier
{
public:
    virtual ~StandaloneHostNotifier() = default;

    virtual void SetStandaloneHostListener(IStandaloneHostListener* inListener) { mStandaloneHostListener = inListener; }
    virtual void RemoveStandaloneHostListener() { mStandaloneHostListener = nullptr; }
    // Passes the pair to the listener; nothing without one.
    virtual void NotifyStandaloneHost(int32_t inKind, const std::string& inText)
    {
        if (mStandaloneHostListener)
            mStandaloneHostListener->OnStandaloneHostMessage(inKind, inText);
    }

protected:
    IStandaloneHostListener* mStandaloneHostListener = nullptr;
};

} // namespace Norvane::WrapperLib
