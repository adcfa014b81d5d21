#include "VST3/JuceGuiInit.h"

#include "CLog.h"
#include "GUI/LibraryWarmup.h"
#include "NLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace Norvane::WrapperLib {

namespace {

using Norvane::JuceNorvaneLib::NLookAndFeel;

std::mutex sUsersMutex;
std::vector<BaseController*> sUsers;

} // namespace

void JuceGuiInit(BaseController* inController)
{
    bool joined = false;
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
        joined = std::find(sUsers.begin(), sUsers.end(), inController) == sUsers.end();
        if (joined)
            sUsers.push_back(inController);
    }
    // The look-and-feel counts its users: open editors may keep it after the last controller.
    if (joined)
        NLookAndFeel::AddUser();
    if (first)
        StartEditorLibraryWarmup();
}

void InstallDefaultLookAndFeel()
{
    NLookAndFeel::InstallAsDefault();
}

bool IsDefaultLookAndFeelInstalled()
{
    return NLookAndFeel::IsInstalledAsDefault();
}

void JuceGuiShutdown(BaseController* inController)
{
    bool left = false;
    bool last = false;
    {
        std::lock_guard<std::mutex> lock(sUsersMutex);
        const auto found = std::find(sUsers.begin(), sUsers.end(), inController);
        left = found != sUsers.end();
        if (left)
            sUsers.erase(found);
        last = left && sUsers.empty();
        if (!sUsers.empty())
            NLOG("gui", kLogError, "JUCE shutdowned asked, still ", sUsers.size(), " running.");
        else
            NLOG("gui", kLogNotice, "JUCE SHUTDOWN GUI ", 0, " instance");
    }
    // The last user of the look-and-feel deletes it with the image cache.
    if (last)
        StopEditorLibraryWarmup();
    if (left)
        NLookAndFeel::RemoveUser();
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
