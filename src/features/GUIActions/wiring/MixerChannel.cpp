/*
 * Turns one parameter change into a queue of writes that bring the other mixer parameters in line.
 * UpdateViewFromModel is the way in: it drops stale writes, lets PlanStereo and PlanShow append to
 * mWaiting, sends the first write through WriteNext and leaves the rest to the timer. Planned
 * looks through that queue, so a later planning step sees what an earlier one decided. mBusy is
 * set while planning and while writing, and updates that arrive meanwhile are ignored.
 */
#include "GUIActions/wiring/MixerChannel.h"

#include "CException.h"
#include "CLog.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <stdexcept>

namespace Norvane::JuceNorvaneLib {

namespace DUI = DeclarativeUI;

namespace {

// The constructor pairs these by index with its array of lists, so both must keep the same order.
const char* const kRoles[] = {"Show", "Level", "Pan", "Mute", "Solo"};

// The ids unchanged once every parameter has a title and every channel list a parameter: the
// check runs before any controller is made.
const std::vector<int32_t>& CheckedIds(const std::string& inTitle, const std::vector<int32_t>& inParamIds,
                                       const std::vector<std::string>& inTitles)
{
    // Checked first because the constructor reads inTitles with the indexes of inParamIds.
    if (inTitles.size() != inParamIds.size())
        NTHROW("MixerChannel " + inTitle + " : every parameter needs a title (" + std::to_string(inParamIds.size()) +
               " parameters, " + std::to_string(inTitles.size()) + " titles)");
    // One parameter per role is enough to pass, so the lists may differ in length; PlanChannel
    // copes with the shorter ones. "IsInit" and "ShowStereo" are not required, and their ids stay
    // -1 when absent.
    for (const char* role : kRoles)
        if (std::find(inTitles.begin(), inTitles.end(), role) == inTitles.end())
            throw std::runtime_error("Missing parameters for mixer channel");
    return inParamIds;
}

} // namespace

MixerChannel::MixerChannel(const std::string& inTitle, DUI::IParameterControllerGenerator* inGenerator,
                           const std::vector<int32_t>& inParamIds, const std::vector<std::string>& inTitles)
    : DUI::ISmartComponentListener(inTitle),
      DUI::IViewControlled(inGenerator, CheckedIds(inTitle, inParamIds, inTitles), nullptr)
{
    std::vector<int32_t>* lists[] = {&mShow, &mLevel, &mPan, &mMute, &mSolo};
    for (std::size_t index = 0; index < inParamIds.size(); ++index)
    {
        const std::string& title = inTitles[index];
        const int32_t id = inParamIds[index];
        if (title == "IsInit")
            mIsInitId = id;
        else if (title == "ShowStereo")
            mShowStereoId = id;
        // The place in a list is the channel number: titles Show, Level, Show, Level with ids 10,
        // 11, 12, 13 give mShow {10, 12} and mLevel {11, 13}. A title that matches no role enters
        // no list.
        for (std::size_t role = 0; role < std::size(kRoles); ++role)
            if (title == kRoles[role])
                lists[role]->push_back(id);
        // Takes the position in the list, not the parameter id.
        SetParamNotified(static_cast<int32_t>(index), 1);
    }
}

MixerChannel::~MixerChannel()
{
    // The callback uses mWaiting, so the timer stops before the members are destroyed.
    stopTimer();
}

float MixerChannel::Planned(int32_t inParamId)
{
    // Searched from the back because the queue may hold several writes to one parameter and the
    // last one decides its final value: 1 then 0 waiting gives 0.
    for (auto it = mWaiting.rbegin(); it != mWaiting.rend(); ++it)
        if (it->mParamId == inParamId)
            return it->mValue;
    return GetParameterController(inParamId)->GetValue();
}

void MixerChannel::Plan(int32_t inParamId, float inValue)
{
    mWaiting.push_back({inParamId, inValue});
}

void MixerChannel::PlanChannel(const std::vector<int32_t>& inList, const char* inRole, std::size_t inChannel,
                               float inValue)
{
    if (inChannel >= inList.size())
    {
        NLOG("gui", kLogError, "MixerChannel ", GetListenerName(), " : no ", inRole, " parameter for channel ",
             inChannel, " (", inList.size(), " given)");
        return;
    }
    Plan(inList[inChannel], inValue);
}

void MixerChannel::PlanDefault(const std::vector<int32_t>& inList, const char* inRole, std::size_t inChannel)
{
    // The default can be looked up only with an id, so the length is tested before the list is
    // read. The 0 in the other branch is not written.
    if (inChannel < inList.size())
        PlanChannel(inList, inRole, inChannel, GetParamDefaultValue(inList[inChannel]));
    else
        PlanChannel(inList, inRole, inChannel, 0.0f); // logs
}

void MixerChannel::PlanStereo(float inValue)
{
    // Switching on plans the whole layout; switching off plans only the mutes and leaves Show,
    // Solo, Level and Pan as they are.
    if (inValue != 0.0f)
    {
        for (int32_t id : mShow)
            Plan(id, 0.0f);
        for (int32_t id : mMute)
            Plan(id, 1.0f);
        for (int32_t id : mSolo)
            Plan(id, 0.0f);
        for (int32_t id : mLevel)
            Plan(id, GetParamDefaultValue(id));
        // The stereo pair: the first channel hard left, the second hard right.
        PlanChannel(mPan, "Pan", 0, 0.0f);
        // With a single Pan parameter this one is logged and skipped, and the first still goes
        // out.
        PlanChannel(mPan, "Pan", 1, 1.0f);
    }
    else
        for (int32_t id : mMute)
            Plan(id, 1.0f);
}

void MixerChannel::PlanShow(std::size_t inChannel)
{
    // The controller's value is current here: UpdateViewFromModel has just dropped any waiting
    // write to this parameter.
    if (GetParameterController(mShow[inChannel])->GetValue() != 0.0f)
    {
        // Must be planned before MuteHiddenChannels runs, which returns early as long as the
        // stereo view is planned to be on.
        if (mShowStereoId != -1)
            Plan(mShowStereoId, 0.0f);
        PlanChannel(mMute, "Mute", inChannel, 1.0f);
        PlanChannel(mSolo, "Solo", inChannel, 0.0f);
        PlanDefault(mLevel, "Level", inChannel);
        PlanChannel(mPan, "Pan", inChannel, 0.5f);
    }
    // Needed for a channel being hidden as well, where it is the only step.
    MuteHiddenChannels();
}

void MixerChannel::MuteHiddenChannels()
{
    if (mShowStereoId != -1 && Planned(mShowStereoId) != 0.0f)
        return;
    // Going by planned values counts a channel whose hiding is still waiting as hidden. With three
    // channels and only channel 1 shown, Mute gets 1.0 for channels 0 and 2.
    for (std::size_t channel = 0; channel < mShow.size(); ++channel)
        if (Planned(mShow[channel]) == 0.0f)
            PlanChannel(mMute, "Mute", channel, 1.0f);
}

void MixerChannel::Drop(int32_t inParamId)
{
    // Removes every waiting write to the parameter and keeps the others in order.
    mWaiting.erase(std::remove_if(mWaiting.begin(), mWaiting.end(),
                                  [inParamId](const Write& inWrite) { return inWrite.mParamId == inParamId; }),
                   mWaiting.end());
}

void MixerChannel::UpdateViewFromModel(int32_t inParamId)
{
    // Our own writes notify us again.
    if (mBusy)
        return;
    // A change from outside (the user, the host, a preset) wins over an older write still waiting.
    Drop(inParamId);
    if (inParamId == mIsInitId)
    {
        mInitialised = GetParameterController(inParamId)->GetValue() != 0.0f;
        if (!mInitialised)
            mWaiting.clear();
    }
    // The queue is already empty here, since it is filled only past this test and cleared when
    // "IsInit" falls to 0.
    if (!mInitialised)
    {
        stopTimer();
        return;
    }
    // Cleared on both ways out: if a throw left it set, all later updates would be ignored.
    mBusy = true;
    try
    {
        if (inParamId == mShowStereoId)
            PlanStereo(GetParameterController(inParamId)->GetValue());
        for (std::size_t channel = 0; channel < mShow.size(); ++channel)
            if (mShow[channel] == inParamId)
                PlanShow(channel);
    }
    catch (...)
    {
        mBusy = false;
        throw;
    }
    mBusy = false;
    // While the timer runs, new writes just join the queue, so they keep their order and spacing.
    // Otherwise, of three writes one goes now and the others after about 50 and 100 ms.
    if (!mWaiting.empty() && !isTimerRunning())
    {
        WriteNext();
        if (!mWaiting.empty())
            startTimer(kWriteIntervalMs);
    }
}

void MixerChannel::WriteNext()
{
    // Reached when Drop has emptied the queue while the timer was still running.
    if (mWaiting.empty())
    {
        stopTimer();
        return;
    }
    // Copied and removed before the write, so a write that throws is not tried again.
    const Write write = mWaiting.front();
    mWaiting.pop_front();
    if (mWaiting.empty())
        stopTimer();
    // Each write is its own gesture; the gesture ends whatever the write does.
    IParameterController* controller = GetParameterController(write.mParamId);
    struct Gesture
    {
        IParameterController* mController;
        bool& mBusy;
        ~Gesture()
        {
            // The edit ends before mBusy is cleared, so an update caused by ending it is still
            // ignored.
            mController->EndEdit();
            mBusy = false;
        }
    };
    // Comes before the flag and the guard: if it throws, mBusy is untouched and no EndEdit
    // follows.
    controller->BeginEdit();
    mBusy = true;
    const Gesture gesture{controller, mBusy};
    SetParamValue(write.mParamId, write.mValue, true);
}

void MixerChannel::timerCallback()
{
    // Exceptions stop here instead of reaching JUCE's timer code, and the timer goes on with the
    // writes left.
    try
    {
        WriteNext();
    }
    catch (const std::exception& error)
    {
        NLOG("gui", kLogError, "MixerChannel ", GetListenerName(), " : write failed: ", error.what());
    }
    catch (...)
    {
        NLOG("gui", kLogError, "MixerChannel ", GetListenerName(), " : write failed");
    }
}

} // namespace Norvane::JuceNorvaneLib
