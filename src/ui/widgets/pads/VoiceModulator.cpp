/*
 * Turns parameter changes into a short colour change on a child. UpdateViewFromModel maps the
 * parameter to a child index, Highlight swaps that child's foreground colour and starts the
 * release timer, and timerCallback puts lit children back. One flag per child in mLit records what
 * is lit, so the list is sized once the children have loaded and again when their number differs.
 */
#include "widgets/pads/VoiceModulator.h"

#include "DeclarativeUI/ParametersAttributes.h"
#include "NColour.h"

#include <cmath>
#include <memory>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

VoiceModulator::VoiceModulator(const std::string& inName, IParameterControllerGenerator* inGenerator,
                               const std::vector<int32_t>& inParamIds, bool inMulti, juce::Colour inActiveColour)
    : SmartComponent(inName)
    , IViewControlled(inGenerator, inParamIds, this)
    , mActiveColour(inActiveColour)
    , mMulti(inMulti)
{
}

VoiceModulator::~VoiceModulator()
{
    stopTimer();
    ExpireSlotConnections();
}

VoiceModulator* VoiceModulator::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                       UIBuilderContext& ioContext)
{
    const ParametersAttributes parameters(inNode, inName, ioContext, "param");
    // A filled parameter list selects multi mode; otherwise the single id is wrapped in a list of
    // one, so the constructor takes the same type in both modes.
    const bool multi = !parameters.mIds.empty();
    const std::vector<int32_t> ids = multi ? parameters.mIds : std::vector<int32_t>{parameters.mId};
    juce::Colour active(0x00000000u);
    if (const auto* colour = inNode->first_attribute("active-color"))
        active = NColour::GetColourFromAttribute(colour, ioContext);
    // The caller receives a raw pointer and owns the component from here on.
    return std::make_unique<VoiceModulator>(inName, ioContext.mGenerator, ids, multi, active).release();
}

void VoiceModulator::UpdateAfterChildrenLoading()
{
    mLit.assign(mChildren.size(), 0);
}

SmartComponent* VoiceModulator::Child(int32_t inChild) const
{
    if (inChild < 0 || static_cast<size_t>(inChild) >= mChildren.size())
        return nullptr;
    return mChildren[static_cast<size_t>(inChild)].mChild.get();
}

bool VoiceModulator::IsLit(int32_t inChild) const
{
    return inChild >= 0 && static_cast<size_t>(inChild) < mLit.size() && mLit[static_cast<size_t>(inChild)] != 0;
}

void VoiceModulator::UpdateViewFromModel(int32_t inParamId)
{
    if (!IsShownOnScreen())
        return;
    const auto n = static_cast<int64_t>(mChildren.size());
    // Without children there is nothing to light (and no index to take modulo their number).
    if (n == 0)
        return;
    if (mLit.size() != mChildren.size())
        mLit.assign(mChildren.size(), 0);
    if (!mMulti)
    {
        IParameterController* controller = GetParameterController(inParamId);
        if (!controller)
            return;
        // The value spans the children evenly and rounds to the nearest: with 5 children 0.5 gives
        // 0.5 * 4 = child 2, and 1 gives child 4.
        const int64_t index = std::llround(static_cast<double>(controller->GetValue()) * static_cast<double>(n - 1));
        // Adding n before the second modulo keeps a negative index in range: -1 with 4 children
        // becomes 3.
        const auto child = static_cast<int32_t>(((index % n) + n) % n);
        // Lit children are released before Highlight saves a colour; a child picked twice in a row
        // would otherwise have the active colour saved as its own.
        for (int32_t i = 0; i < static_cast<int32_t>(n); ++i)
            if (IsLit(i))
                Release(i);
        Highlight(child);
        return;
    }
    // The child of a parameter is the parameter's place in the list.
    const int32_t child = GetParamIdxFromId(inParamId);
    if (child < 0 || child >= n)
        return;
    IParameterController* controller = GetParameterController(inParamId);
    const float value = controller ? controller->GetValue() : 0.0f;
    // A dark child needs a value of exactly 1 to light. Another event for the child lit last, such
    // as its fall to 0, restarts the 300 ms so that a brief pulse stays visible, while an older
    // lit child goes dark at once.
    if (value == 1.0f && !IsLit(child))
        Highlight(child);
    else if (child == mCurrent)
        startTimer(kReleaseMs);
    else if (IsLit(child))
        Release(child);
}

void VoiceModulator::Highlight(int32_t inChild)
{
    SmartComponent* child = Child(inChild);
    if (!child)
        return;
    stopTimer();
    mSavedColour = child->mForegroundColour;
    child->mForegroundColour = mActiveColour;
    child->repaint();
    repaint();
    mLit[static_cast<size_t>(inChild)] = 1;
    mCurrent = inChild;
    startTimer(kReleaseMs);
}

void VoiceModulator::Release(int32_t inChild)
{
    if (SmartComponent* child = Child(inChild))
    {
        child->mForegroundColour = mSavedColour;
        child->repaint();
    }
    if (static_cast<size_t>(inChild) < mLit.size())
        mLit[static_cast<size_t>(inChild)] = 0;
}

void VoiceModulator::timerCallback()
{
    Guard("timerCallback", [this] {
        // JUCE timers repeat until stopped, and one release per highlight is enough.
        stopTimer();
        for (int32_t i = 0; i < static_cast<int32_t>(mLit.size()); ++i)
            if (IsLit(i))
                Release(i);
    });
}

} // namespace Norvane::JuceNorvaneLib
