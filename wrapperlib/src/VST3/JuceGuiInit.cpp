#include "VST3/JuceGuiInit.h"

#include "CLog.h"
#include "NLookAndFeel.h"
#include "NorvaneImageManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace Norvane::WrapperLib {

namespace {

using Norvane::JuceNorvaneLib::NLookAndFeel;
using Norvane::JuceNorvaneLib::NorvaneImageManager;

std::mutex sUsersMutex;
std::vector<BaseController*> sUsers;
// Whether JUCE's default look-and-feel is ours: set and read on the message thread.
std::atomic<bool> sInstalled{false};

// JUCE's default look-and-feel is changed on the message thread: at once when called there, else
// through JUCE's queue (never waiting for the message thread, which may itself be waiting here).
void OnMessageThread(std::function<void()> inAction)
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    if (!manager || manager->isThisTheMessageThread())
        inAction();
    else if (!juce::MessageManager::callAsync(inAction))
        inAction();
}

void InstallLookAndFeel()
{
    if (sInstalled || !juce::MessageManager::getInstanceWithoutCreating() || GetJuceGuiUserCount() == 0)
        return;
    juce::Desktop::getInstance().setDefaultLookAndFeel(NLookAndFeel::GetInstance());
    sInstalled = true;
}

void DeleteLookAndFeelAndImages()
{
    // JUCE must not keep the look-and-feel as its default once it is deleted (and its Desktop is
    // not started only to be told so).
    if (sInstalled.exchange(false) && juce::MessageManager::getInstanceWithoutCreating())
        juce::Desktop::getInstance().setDefaultLookAndFeel(nullptr);
    NLookAndFeel::DestroyInstance();
    NorvaneImageManager::DestroyInstance();
}

} // namespace

void JuceGuiInit(BaseController* inController)
{
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(sUsersMutex);
        first = sUsers.empty();
        if (first)
            NLOG("gui", kLogNotice, "JUCE INITIALIZE GUI");
        else
            NLOG("gui", kLogError, "JUCE already initialized, ", sUsers.size(), " running.");
        // One entry per controller: one that joins twice (an initialize that is refused) would
        // otherwise stay listed after its terminate, and the look-and-feel would never be deleted
        // or installed again.
        if (std::find(sUsers.begin(), sUsers.end(), inController) == sUsers.end())
            sUsers.push_back(inController);
    }
    if (first)
        NLookAndFeel::GetInstance();
}

void InstallDefaultLookAndFeel()
{
    OnMessageThread(InstallLookAndFeel);
}

bool IsDefaultLookAndFeelInstalled()
{
    return sInstalled;
}

void JuceGuiShutdown(BaseController* inController)
{
    {
        std::lock_guard<std::mutex> lock(sUsersMutex);
        const auto found = std::find(sUsers.begin(), sUsers.end(), inController);
        if (found != sUsers.end())
            sUsers.erase(found);
        if (!sUsers.empty())
        {
            NLOG("gui", kLogError, "JUCE shutdowned asked, still ", sUsers.size(), " running.");
            return;
        }
        NLOG("gui", kLogNotice, "JUCE SHUTDOWN GUI ", 0, " instance");
    }
    OnMessageThread(DeleteLookAndFeelAndImages);
}

bool IsJuceGuiUser(BaseController* inController)
{
    std::lock_guard<std::mutex> lock(sUsersMutex);
    return std::find(sUsers.begin(), sUsers.end(), inController) != sUsers.end();
}

size_t GetJuceGuiUserCount()
{
    std::lock_guard<std::mutex> lock(sUsersMutex);
    return sUsers.size();
}

} // namespace Norvane::WrapperLib
