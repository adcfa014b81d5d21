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

// The standalone host application's callback object that an editor view asks for the audio
// settings (outside this program; the two arguments are passed through).
class IStandaloneHostCallback
{
public:
    virtual ~IStandaloneHostCallback() = default;
    virtual void RequestAudioSettings(int64_t inFirst, int64_t inSecond) = 0;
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

    // The callback object of the standalone host (not owned; null in every other host).
    virtual void SetHostCallback(IStandaloneHostCallback* inCallback) { mHostCallback = inCallback; }
    virtual void ClearHostCallback() { mHostCallback = nullptr; }
    virtual void RequestAudioSettings(int64_t inFirst, int64_t inSecond)
    {
        if (mHostCallback)
            mHostCallback->RequestAudioSettings(inFirst, inSecond);
    }
    IStandaloneHostCallback* GetHostCallback() const { return mHostCallback; }

protected:
    IStandaloneHostListener* mStandaloneHostListener = nullptr;
    IStandaloneHostCallback* mHostCallback = nullptr;
};

} // namespace Norvane::WrapperLib
