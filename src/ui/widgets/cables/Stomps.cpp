/*
 * Runs a rack of effect slots and draws a drive curve. UpdateAfterChildrenLoading sorts the rack's
 * panels into one list per slot; from then on UpdateViewFromModel settles duplicate choices and
 * ShowSelected makes the chosen panels visible. mStoredValues keeps each slot's last known
 * selector value, because a change is handled when the parameter already holds the new value and a
 * swap needs the old one. The curve screen caches its drive value and line thickness and derives
 * the curve afresh on each paint.
 */
#include "widgets/cables/Stomps.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/ViewRenderState.h"
#include "widgets/BoundController.h"
#include "widgets/Button.h"
#include "widgets/cables/EffectPedals.h"

#include <algorithm>
#include <cmath>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

// ---- Stomps ----

Stomps::Stomps(const std::string& inName, IParameterControllerGenerator* inGenerator,
               const std::vector<int32_t>& inParamIds, const std::vector<std::string>& inParamNames, int inNbEffects)
    : SmartComponent(inName), IViewControlled(inGenerator, inParamIds, this), mNbEffects(inNbEffects)
{
    if (inNbEffects < 1 || static_cast<size_t>(inNbEffects) > inParamIds.size())
        NTHROW("Stomps " + inName + ": nb-effects (" + std::to_string(inNbEffects) +
               ") must lie in 1 .. the number of bound parameters (" + std::to_string(inParamIds.size()) + ")");
    // The first nb-effects ids are the slot selectors, in slot order; ids after them matter here
    // only when their name is one of the markers.
    mSlotIds.assign(inParamIds.begin(), inParamIds.begin() + inNbEffects);
    mSlotLists.resize(static_cast<size_t>(inNbEffects));
    // The markers go by their parameter names: given, else the bound parameter's own.
    for (size_t i = 0; i < inParamIds.size(); ++i)
    {
        const auto& controller = GetEntries()[i].mController;
        // A given name wins over the controller's own, even when it is empty. If two parameters
        // carry the same marker name, the later one is kept.
        const std::string name = i < inParamNames.size() ? inParamNames[i] : controller ? controller->GetName() : "";
        if (name == "Stop Loading Stomps")
            mStopLoadingId = inParamIds[i];
        if (name == "Start Loading Stomps")
            mStartLoadingId = inParamIds[i];
    }
}

Stomps::~Stomps()
{
    ExpireSlotConnections();
}

Stomps* Stomps::Create(rapidxml::xml_node<char>* inNode, const std::string& inName, UIBuilderContext& ioContext)
{
    const ParametersAttributes parameters(inNode, inName, ioContext, "param");
    const int nbEffects = ReadLeadingInt(inNode, "nb-effects", true, 0);
    // No names are passed, so the markers are found by the bound parameters' own names. The
    // unique_ptr frees the rack if reading empty-index throws; after release() the caller owns it.
    auto stomps = std::make_unique<Stomps>(inName, ioContext.mGenerator, parameters.mIds, std::vector<std::string>(),
                                           nbEffects);
    stomps->mEmptyIndex = ReadLeadingInt(inNode, "empty-index", false, -1);
    return stomps.release();
}

// Reads the live parameter, not mStoredValues. An id that is unbound or has no controller gives 0,
// which callers cannot tell from the first choice.
int Stomps::IndexOf(int32_t inParamId)
{
    const int index = GetParamIdxFromId(inParamId);
    if (index < 0 || !GetEntries()[static_cast<size_t>(index)].mController)
        return 0;
    return GetEntries()[static_cast<size_t>(index)].mController->GetDiscreteIndex();
}

int Stomps::ItemCount(int32_t inParamId)
{
    const int index = GetParamIdxFromId(inParamId);
    if (index < 0 || !GetEntries()[static_cast<size_t>(index)].mController)
        return 0;
    return GetEntries()[static_cast<size_t>(index)].mController->GetNbDiscreteValues();
}

bool Stomps::ShownBySomeSlot(int inIndex)
{
    for (const auto& stored : mStoredValues)
        if (IndexOf(static_cast<int32_t>(stored.first)) == inIndex)
            return true;
    return false;
}

// A panel's place in its slot's list is the selector index that shows it, so the order of the
// children decides which effect belongs to which choice.
void Stomps::UpdateAfterChildrenLoading()
{
    for (auto& entry : mChildren)
    {
        const std::string& name = entry.mName;
        if (name.rfind("Effect", 0) != 0)
            continue;
        int slot = 0;
        try
        {
            // The last character alone is the slot number: "Effect Chorus 2" goes to slot 2. A
            // name ending in anything but a digit throws, while a digit outside 1 .. nb-effects
            // leaves the child alone.
            slot = std::stoi(name.substr(name.size() - 1));
        }
        catch (const std::exception&)
        {
            NTHROW("invalid stoi argument: " + name);
        }
        if (slot < 1 || slot > mNbEffects)
            continue;
        mSlotLists[static_cast<size_t>(slot - 1)].push_back(entry.mChild.get());
        entry.mChild->setVisible(false);
        entry.mChild->setAlwaysOnTop(true);
    }
    for (int32_t id : mSlotIds)
        if (IParameterController* controller = GetEntries()[static_cast<size_t>(GetParamIdxFromId(id))].mController.get())
            mStoredValues[static_cast<uint32_t>(id)] = controller->GetValue();
    mLoaded = true;
    // The rack shows its slots' effects from the start, not from their first change.
    ShowSelected();
}

void Stomps::UpdateRelativeChildBounds()
{
    SmartComponent::UpdateRelativeChildBounds();
    if (mNbEffects > 0)
        UpdateViewFromModel(-1);
}

// Walks the component tree under the panel with an explicit stack. A control is found either as a
// SmartComponent's view controller or as a component that is itself an IViewControlled. An index
// outside slot 1's list does nothing.
void Stomps::ResetPanel(int inIndex)
{
    const auto& catalogue = mSlotLists.front();
    if (inIndex < 0 || static_cast<size_t>(inIndex) >= catalogue.size())
        return;
    std::vector<juce::Component*> pending{catalogue[static_cast<size_t>(inIndex)]};
    while (!pending.empty())
    {
        juce::Component* component = pending.back();
        pending.pop_back();
        for (juce::Component* child : component->getChildren())
            pending.push_back(child);
        auto* smart = dynamic_cast<SmartComponent*>(component);
        IViewControlled* controls = smart ? smart->GetViewController() : nullptr;
        if (!controls)
            controls = dynamic_cast<IViewControlled*>(component);
        if (!controls)
            continue;
        for (const auto& entry : controls->GetEntries())
            if (entry.mController)
                WriteInGesture(*controls, entry.mParamId, entry.mController->GetDefaultValue(), true);
    }
}

// Fills the empty slots first, then resets the effects that still show nowhere. With empty index
// 0, effects 1 to 4 and slots showing 2, empty, empty, the slots become 2, 1, 3 and effect 4 is
// reset as well.
void Stomps::FillEmptySlots()
{
    for (int32_t id : mSlotIds)
    {
        if (IndexOf(id) != mEmptyIndex)
            continue;
        const int count = ItemCount(id);
        for (int j = 0; j < count; ++j)
        {
            if (j == mEmptyIndex || ShownBySomeSlot(j))
                continue;
            // Index j of count choices sits at j / (count - 1) on the normalised range: index 2 of
            // 5 is 0.5. A single choice would divide by zero, so it takes 0.
            const float value = count > 1 ? static_cast<float>(j) / static_cast<float>(count - 1) : 0.0f;
            mStoredValues[static_cast<uint32_t>(id)] = value;
            WriteInGesture(*this, id, value, false);
            ResetPanel(j);
            break;
        }
    }
    const int count = ItemCount(mSlotIds.front());
    for (int i = 0; i < count; ++i)
        if (i != mEmptyIndex && !ShownBySomeSlot(i))
            ResetPanel(i);
}

void Stomps::UpdateViewFromModel(int32_t inParamId)
{
    if (!mLoaded)
        return;
    // Absent markers are -1: a relayout's -1 is neither.
    if (inParamId >= 0 && inParamId == mStartLoadingId)
        mLoading = true;
    else if (inParamId >= 0 && inParamId == mStopLoadingId)
    {
        mLoading = false;
        FillEmptySlots();
        ShowSelected();
        return;
    }
    const auto slot = std::find(mSlotIds.begin(), mSlotIds.end(), inParamId);
    if (slot != mSlotIds.end())
    {
        const auto& list = mSlotLists[static_cast<size_t>(slot - mSlotIds.begin())];
        const int index = IndexOf(inParamId);
        if (!mLoading && index >= 0 && static_cast<size_t>(index) < list.size())
        {
            SmartComponent* panel = list[static_cast<size_t>(index)];
            // Outside loading, a choice also switches on the Button that is its panel's last
            // child; a panel ending in another kind of child is left as it is.
            const std::string& last = panel->GetLastChildName();
            if (auto* button = last.empty() ? nullptr : dynamic_cast<Button*>(panel->GetChildComponent(last)))
                button->SetToggleState(true);
        }
        // The slot's old value, which the parameter no longer holds. If slot 1 goes from 0.25 to
        // slot 2's 0.5, slot 2 is written 0.25. The value travels normalised, so it means the same
        // effect only where both selectors have equally many choices. The empty choice is exempt:
        // several slots may be empty at once.
        const float previous = mStoredValues[static_cast<uint32_t>(inParamId)];
        if (index != mEmptyIndex)
            for (int32_t other : mSlotIds)
                if (other != inParamId && IndexOf(other) == index)
                {
                    mStoredValues[static_cast<uint32_t>(other)] = previous;
                    WriteInGesture(*this, other, previous, false);
                }
        mStoredValues[static_cast<uint32_t>(inParamId)] = GetParameterController(inParamId)->GetValue();
    }
    ShowSelected();
}

// Hides the panels of each list before showing the chosen ones. An index without a panel in its
// slot's list leaves that slot blank.
void Stomps::ShowSelected()
{
    for (auto& list : mSlotLists)
        for (SmartComponent* panel : list)
            panel->setVisible(false);
    for (size_t k = 0; k < mSlotIds.size(); ++k)
    {
        const int index = IndexOf(mSlotIds[k]);
        if (index >= 0 && static_cast<size_t>(index) < mSlotLists[k].size())
            mSlotLists[k][static_cast<size_t>(index)]->setVisible(true);
    }
}

// ---- DistortionScreen ----

DistortionScreen::DistortionScreen(const std::string& inName, IParameterControllerGenerator* inGenerator,
                                   int32_t inParamId)
    : SmartComponent(inName), IViewControlled(inGenerator, inParamId, this)
{
    if (IParameterController* controller = FindDefaultController(*this))
        mDriveValue = controller->GetValue();
    repaint();
}

DistortionScreen::~DistortionScreen()
{
    ExpireSlotConnections();
}

void DistortionScreen::UpdateViewFromModel(int32_t /*inParamId*/)
{
    if (IParameterController* controller = FindDefaultController(*this))
        mDriveValue = controller->GetValue();
    repaint();
}

void DistortionScreen::UpdateRelativeChildBounds()
{
    if (ViewRenderState* state = GetRenderState())
        mLineThickness = state->mScale * 3.0f;
}

// Interpolates linearly between eleven knots, one per tenth. For 0.25, scaled is 2.5, so e is 2
// and f is 0.5: half of 1.5 plus half of 1.8 gives 1.65.
float DistortionScreen::DriveOf(float inValue)
{
    static const float kTable[] = {1.0f, 1.2f, 1.5f, 1.8f, 2.1f, 2.6f, 3.0f, 3.7f, 4.5f, 5.45f, 6.0f};
    if (!(inValue < 1.0f))
        return inValue >= 1.0f ? 6.0f : 1.0f; // NaN draws the flattest curve
    if (inValue < 0.0f)
        return 1.0f;
    const float scaled = inValue * 10.0f;
    const int e = std::clamp(static_cast<int>(scaled), 0, 9);
    const float f = scaled - static_cast<float>(e);
    return (1.0f - f) * kTable[e] + f * kTable[e + 1];
}

void DistortionScreen::PaintBackground(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    const float t = mLineThickness;
    // The quadrants share what the cross leaves: a width of 103 with a line of 3 gives 50 each,
    // the right pair starting at 53. The cross itself is not painted here.
    const float qw = (w - t) / 2.0f;
    const float qh = (h - t) / 2.0f;
    g.setColour(mBgColour);
    if (qw > 0.0f && qh > 0.0f)
    {
        g.fillRect(0.0f, 0.0f, qw, qh);
        g.fillRect(w / 2.0f + t / 2.0f, 0.0f, qw, qh);
        g.fillRect(w / 2.0f + t / 2.0f, h / 2.0f + t / 2.0f, qw, qh);
        g.fillRect(0.0f, h / 2.0f + t / 2.0f, qw, qh);
    }
    DrawCurve(g);
}

void DistortionScreen::DrawCurve(juce::Graphics& g)
{
    const int width = getWidth();
    if (width <= 0)
        return;
    const float d = DriveOf(mDriveValue);
    const float t = mLineThickness;
    const float height = static_cast<float>(getHeight()) - std::trunc(t);
    juce::Path path;
    for (int i = 0; i < width; ++i)
    {
        const float x = static_cast<float>(i);
        // The tanh argument falls from d at the left towards -d at the right. Screen y grows
        // downwards, so the curve rises from left to right, passing height / 2 + t in the middle
        // whatever the drive.
        const float y = (std::tanh((1.0f - 2.0f * x / static_cast<float>(width)) * d) + 1.0f) * height * 0.5f + t;
        if (i == 0)
            path.startNewSubPath(x, y);
        else
            path.lineTo(x, y);
    }
    g.setColour(mForegroundColour);
    g.strokePath(path, juce::PathStrokeType(t, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

} // namespace Norvane::JuceNorvaneLib
