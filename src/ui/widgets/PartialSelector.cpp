/*
 * Drives a list of partials whose parameters are found by position in one binding list: the active
 * partial first, then a block each of on/off, dim and focus parameters. SetSelection writes the
 * active and on/off parameters from the list's state; parameter changes come in through
 * UpdateViewFromModel, which picks the items to redraw, and UpdateItems turns the values into a
 * look. UpdateAfterChildrenLoading saves the items' own colours, so it has to run before
 * InitAfterAllGUILoaded draws with them. Blinking runs on a timer that draws over the normal looks
 * and restores them at the end.
 */
#include "widgets/PartialSelector.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/TooltipManager.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "GUIActions/wiring/ComponentFlasher.h"
#include "NColour.h"
#include "widgets/BoundController.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

namespace {

// White with alpha 0, fully transparent: it hides a foreground.
const juce::Colour kNoColour(0x00ffffffu);

// "nb-partial": the leading digits of the text; false when it does not start with one.
bool ReadLeadingDigits(const std::string& inText, int64_t& outValue)
{
    // Tested by hand because strtoll itself accepts leading blanks and a sign: " 4" and "-3" are
    // refused here, while "12abc" gives 12.
    if (inText.empty() || inText[0] < '0' || inText[0] > '9')
        return false;
    char* end = nullptr;
    // A number too large for long long comes back as the largest one, which the caller's upper
    // limit then rejects.
    const long long value = std::strtoll(inText.c_str(), &end, 10);
    outValue = value;
    return true;
}

} // namespace

// Reads the element, with its predefined style as fallback for most attributes, and checks the
// counts before the selector is built. The caller takes over the returned pointer.
PartialSelector* PartialSelector::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                         UIBuilderContext& ioContext)
{
    const ParametersAttributes parameters(inNode, inName, ioContext, "param");
    UIBuilderUtils::XmlNode* style = UIBuilderUtils::GetPredefinedStyleNode(
        inNode->first_attribute("predefined-style"), ioContext.mPredefinedStyles, ioContext.mStringConstants);
    auto text = [&](const char* inAttribute, const std::string& inDefault) {
        return UIBuilderUtils::GetStringAttribute(inAttribute, inNode, style, inDefault, ioContext.mStringConstants);
    };
    auto colour = [&](const char* inAttribute) {
        return NColour::GetColourAttribute(inAttribute, inNode, style, juce::Colour(), ioContext);
    };

    PartialSelectorAttributes attributes;
    // Without the attribute the count keeps the default of PartialSelectorAttributes.
    if (UIBuilderUtils::GetAttribute("nb-partial", inNode, style))
    {
        const std::string count = text("nb-partial", "");
        int64_t value = 0;
        if (!ReadLeadingDigits(count, value) || value > PartialSelector::kMaxPartials)
            throw CException("Partial selector " + inName + ": nb-partial \"" + count +
                                 "\" is not a number of partials (0 to " + std::to_string(PartialSelector::kMaxPartials) + ")",
                             "widgets/PartialSelector", __LINE__);
        // The range check above makes the narrowing lossless.
        attributes.mNbPartials = static_cast<int32_t>(value);
    }
    attributes.mUsesAlphas = UIBuilderUtils::GetBoolAttribute("uses-alphas", inNode, style, false, ioContext);
    attributes.mFlashPartial = UIBuilderUtils::GetBoolAttribute("flash-partial", inNode, style, false, ioContext);
    // The image folder decides the mode. With it a default suffix is required and the other
    // suffixes fall back to that one; without it the colours are read instead, so just one of the
    // two sets is filled.
    if (UIBuilderUtils::GetAttribute("partial-img-path", inNode, style))
    {
        attributes.mImageMode = true;
        attributes.mImageFolder = text("partial-img-path", "");
        if (!UIBuilderUtils::GetAttribute("partial-default-img", inNode, style))
            throw CException("Partial Editor - Missing default image suffix", "widgets/PartialSelector", __LINE__);
        attributes.mDefaultSuffix = text("partial-default-img", "");
        attributes.mOnSuffix = text("partial-selected-img", attributes.mDefaultSuffix);
        attributes.mDimmedSuffix = text("partial-disabled-img", attributes.mDefaultSuffix);
        attributes.mActiveSuffix = text("partial-active-img", attributes.mDefaultSuffix);
    }
    else
    {
        attributes.mDefaultColour = colour("partial-default-color");
        attributes.mHoverColour = colour("partial-hover-color");
        attributes.mOnColour = colour("partial-selected-color");
        attributes.mActiveColour = colour("partial-active-color");
    }

    // The list as the binding gives it: "param" first when it is given, then the listed ones.
    std::vector<int32_t> ids = parameters.mIds;
    // With "param" 7 and the list 3, 4 the result is 7, 3, 4; a list that already starts with 7
    // stays as it is, so the active partial is not bound twice in a row.
    if (inNode->first_attribute("param") && (ids.empty() || ids.front() != parameters.mId))
        ids.insert(ids.begin(), parameters.mId);
    // Every partial reads its on/off parameter at position partial + 1: a shorter list would make
    // the selector read past its bindings.
    const size_t needed = static_cast<size_t>(attributes.mNbPartials) + 1;
    // Four partials need at least 5 parameters. The dim and focus blocks may be absent, because
    // ValueAt reads an unbound position as 0.
    if (ids.size() < needed)
        throw CException("Partial selector " + inName + " has " + std::to_string(ids.size()) +
                             " bound parameters; nb-partial " + std::to_string(attributes.mNbPartials) +
                             " needs at least " + std::to_string(needed) +
                             " (the active partial, then one on/off parameter per partial)",
                         "widgets/PartialSelector", __LINE__);

    // Held by a unique_ptr until the end, so an exception in one of the following steps frees the
    // selector.
    auto selector = std::make_unique<PartialSelector>(inName, ioContext.mGenerator, ids, attributes);
    selector->CheckDiscrete(ids.front());
    selector->mAllowEmptySelection =
        UIBuilderUtils::GetBoolAttribute("allow-empty-selection", inNode, style, true, ioContext);
    selector->mAllowMultipleSelection =
        UIBuilderUtils::GetBoolAttribute("allow-multiple-selection", inNode, nullptr, true, ioContext);
    selector->mLatestSelectedBecomesCurrent =
        UIBuilderUtils::GetBoolAttribute("multi-select-order", inNode, style, true, ioContext) ? 1 : 0;
    InitFromParametersAttributes(inNode, inName, ioContext, parameters, selector.get(), false);
    selector->InitMidiAssignables(ioContext.mMidiAssignmentManager, selector.get());
    RegisterParamTooltip(selector.get(), selector.get(), ioContext.mParamTooltipManager, parameters);
    return selector.release();
}

// Fixes the layout of the bindings. With 4 partials the active one is at position 0, on/off at 1
// to 4, dim at 5 to 8 and focus at 9 to 12, so mDimOffset is 5 and mFocusOffset 9.
PartialSelector::PartialSelector(const std::string& inName, IParameterControllerGenerator* inGenerator,
                                 const std::vector<int32_t>& inParamIds, const PartialSelectorAttributes& inAttributes)
    : SCList(inName, false)
    , IViewControlled(inGenerator, inParamIds, this)
    , mAttributes(inAttributes)
    , mDimOffset(static_cast<size_t>(inAttributes.mNbPartials) + 1)
    , mFocusOffset(2 * static_cast<size_t>(inAttributes.mNbPartials) + 1)
{
    // The signals must exist before they are registered, since registration gets raw pointers to
    // them; the selector stays their owner.
    mSignalItemStatus = std::make_unique<Signal<void(int, int)>>();
    mSignalLastActive = std::make_unique<Signal<void(int)>>();
    SCList::RegisterSignal("PartialSelect_ItemStatus", mSignalItemStatus.get());
    SCList::RegisterSignal("PartialSelect_LastActiveSignal", mSignalLastActive.get());
    // This slot and the ones below capture this, so they must not be called once the selector is
    // gone.
    SCList::RegisterSlot("PartialSelect_LastActive",
                         std::function<void(const std::string&, int)>([this](const std::string&, int inIndex) {
                             Guard("PartialSelect_LastActive", [&] { SetSelection(inIndex); });
                         }));
    SCList::RegisterSlot("PartialSelect_UpdateItemStatus", std::function<void(int, int)>([this](int inIndex, int) {
                             Guard("PartialSelect_UpdateItemStatus", [&] { UpdateItems(inIndex); });
                         }));
    // UpdateItems emits the status of the item it redraws, so redrawing all partials sends all
    // their statuses.
    SCList::RegisterSlot("PartialSelect_SendAllStatus", std::function<void()>([this] {
                             Guard("PartialSelect_SendAllStatus", [&] {
                                 for (int i = 0; i < mAttributes.mNbPartials; ++i)
                                     UpdateItems(i);
                             });
                         }));
    SCList::RegisterSlot("PartialSelect_Blink", std::function<void(int)>([this](int inIndex) {
                             Guard("PartialSelect_Blink", [&] { Blink(inIndex); });
                         }));
    SCList::RegisterSlot("PartialSelect_BlinkActive", std::function<void()>([this] {
                             Guard("PartialSelect_BlinkActive", [&] { BlinkActive(); });
                         }));
}

// The timer stops first, so that no tick finds a partly destroyed selector.
PartialSelector::~PartialSelector()
{
    stopTimer();
    ExpireSlotConnections();
}

// Gives null for a position past the bindings, which lets callers ask for dim and focus parameters
// that were not bound.
IParameterController* PartialSelector::ControllerAt(size_t inPosition) const
{
    const auto& entries = GetEntries();
    return inPosition < entries.size() ? entries[inPosition].mController.get() : nullptr;
}

// An unbound parameter reads 0, which means off, not dimmed or without focus.
float PartialSelector::ValueAt(size_t inPosition) const
{
    IParameterController* controller = ControllerAt(inPosition);
    return controller ? controller->GetValue() : 0.0f;
}

// Discrete value 0 stands for no active partial and gives -1; value 3 gives index 2. A missing
// controller also gives -1.
int PartialSelector::ActiveIndex() const
{
    IParameterController* controller = ControllerAt(0);
    return controller ? controller->GetDiscreteIndex() - 1 : -1;
}

// The blink time left for an item in milliseconds, 0 for an index outside the counters.
int PartialSelector::GetBlinkCounter(int inIndex) const
{
    return inIndex >= 0 && inIndex < kBlinkCounters ? mBlinkCounters[static_cast<size_t>(inIndex)] : 0;
}

// File names count from 1: folder "img", index 0 and suffix "_on" give "img/1_on.png".
std::string PartialSelector::ImagePath(int inIndex, const std::string& inSuffix) const
{
    return mAttributes.mImageFolder + "/" + std::to_string(inIndex + 1) + inSuffix + ".png";
}

// Writes only a value that differs, so repeating a selection opens no edit gesture and sets
// nothing.
void PartialSelector::WriteParam(size_t inPosition, float inValue)
{
    IParameterController* controller = ControllerAt(inPosition);
    if (!controller || controller->GetValue() == inValue)
        return;
    // Lives to the end of the function, so the value is set while the gesture is open.
    EditGesture gesture(*controller);
    controller->SetValue(inValue, true);
}

// Publishes the active partial, then copies the list's selection to the on/off parameters. An
// index past the partials is ignored, but a negative one goes through and means that none is
// active.
void PartialSelector::SetSelection(int inIndex)
{
    if (inIndex >= mAttributes.mNbPartials)
        return;
    Emit(mSignalLastActive, inIndex);
    if (IParameterController* active = ControllerAt(0))
    {
        const int32_t count = active->GetNbDiscreteValues();
        float value = 0.0f;
        // Index 2 of 4 partials, with 5 discrete values, gives 3 / 4 = 0.75, and index -1 gives 0.
        // The test for more than one value avoids a division by zero.
        if (count > 1)
            value = std::clamp(static_cast<float>(inIndex + 1) / static_cast<float>(count - 1), 0.0f, 1.0f);
        WriteParam(0, value);
    }
    const std::vector<int32_t>& selection = GetSelection();
    for (int i = 0; i < mAttributes.mNbPartials; ++i)
    {
        // Each partial is written, not just the new one, so that deselected partials go back to 0.
        const bool selected = std::find(selection.begin(), selection.end(), i) != selection.end();
        WriteParam(static_cast<size_t>(i) + 1, selected ? 1.0f : 0.0f);
    }
}

// Redraws one item from the current parameter values and keeps no state of its own, so it can be
// called at any time. The caller may pass -1 for "no partial": such an index does nothing.
void PartialSelector::UpdateItems(int inIndex)
{
    // An item past the partials has no on/off parameter of its own.
    if (inIndex < 0 || inIndex >= mAttributes.mNbPartials)
        return;
    SmartComponent* item = GetItem(inIndex);
    if (!item)
        return;
    const auto index = static_cast<size_t>(inIndex);
    const int active = ActiveIndex();
    const bool on = ValueAt(index + 1) != 0.0f;
    const float focus = ValueAt(mFocusOffset + index);
    const float dim = ValueAt(mDimOffset + index);
    // False as long as no colours were saved for this item, so the saved vectors are not read past
    // their end.
    const bool alphas = mAttributes.mUsesAlphas && index < mSavedForegrounds.size();

    juce::Colour colour = mAttributes.mDefaultColour;
    const std::string* suffix = &mAttributes.mDefaultSuffix;
    // With alphas the foreground marks the active partial, so it is hidden on the others before
    // the look is chosen.
    if (mAttributes.mUsesAlphas && inIndex != active)
    {
        item->mForegroundColour = kNoColour;
        item->mForegroundGradient = false;
    }
    int look = kLookNormal;
    // The order of the branches is the priority: active wins over on, and on wins over hover and
    // dimming.
    if (inIndex == active)
    {
        look = kLookActive;
        if (alphas)
        {
            const juce::Colour saved = mSavedForegrounds[index];
            item->mForegroundColour = saved;
            item->mForegroundGradient = true;
            item->mGradientDirection = 1;
            item->mGradDown = true;
            // The gradient runs from the saved colour to 75 % of its alpha: 255 gives 191.25,
            // rounded to 191.
            const int alpha = std::min(255, static_cast<int>(std::lround(saved.getAlpha() * 0.75)));
            item->mGradientColour = saved.withAlpha(static_cast<juce::uint8>(alpha));
            item->mGradientSize = 1.0f;
            item->mGradInvertHover = false;
        }
        else if (!mAttributes.mUsesAlphas)
        {
            colour = mAttributes.mActiveColour;
            suffix = &mAttributes.mActiveSuffix;
        }
    }
    else if (on)
    {
        look = kLookOn;
        // With alphas an item that is on gets its own saved background, or keeps its present one
        // when none was saved.
        colour = mAttributes.mUsesAlphas ? (alphas ? mSavedBackgrounds[index] : item->mBgColour) : mAttributes.mOnColour;
        suffix = &mAttributes.mOnSuffix;
    }
    else if (focus != 0.0f || (!mAnyFocus && dim == 0.0f))
    {
        // Hover shows only on items that are not dimmed: those with focus, or, while no partial
        // has focus, those whose dim value is 0. If partial 0 alone has focus, partial 1 takes the
        // dimmed suffix instead.
        if (item->IsHovered())
        {
            look = kLookHovered;
            colour = mAttributes.mHoverColour;
        }
    }
    else
        suffix = &mAttributes.mDimmedSuffix;

    // Sent on each redraw, even when the look is the same as before.
    Emit(mSignalItemStatus, inIndex, look);
    if (mAttributes.mImageMode)
        item->AddImage("bg-image", ImagePath(inIndex, *suffix), false);
    else
        item->mBgColour = colour;
    item->repaint();
}

// Turns the changed parameter into its position in the bindings and redraws only what that
// position can affect. An id that is not bound is ignored.
void PartialSelector::UpdateViewFromModel(int32_t inParamId)
{
    Guard("UpdateViewFromModel", [&] {
        const auto& entries = GetEntries();
        const auto found = std::find_if(entries.begin(), entries.end(),
                                        [&](const ParamControllerEntry& inEntry) { return inEntry.mParamId == inParamId; });
        if (found == entries.end())
            return;
        // With 4 partials, position 3 is the on/off parameter of item 2, and positions from 5 up
        // belong to the dim and focus blocks.
        const auto position = static_cast<size_t>(found - entries.begin());
        const auto nb = static_cast<size_t>(mAttributes.mNbPartials);
        if (position == 0)
        {
            // The partial that was active loses its look as the new one takes it.
            const int active = ActiveIndex();
            const int previous = mShownActive;
            // The former index is kept in previous before this line overwrites it. Either may be
            // -1, which UpdateItems ignores.
            mShownActive = active;
            UpdateItems(active);
            if (previous != active)
                UpdateItems(previous);
        }
        else if (position <= nb)
            UpdateItems(static_cast<int>(position) - 1);
        else
        {
            // Focus on one partial changes how the others are dimmed, so the flag is worked out
            // anew from the whole block and then all partials are redrawn.
            mAnyFocus = false;
            for (size_t i = 0; i < nb; ++i)
                if (ControllerAt(mFocusOffset + i) && ValueAt(mFocusOffset + i) == 1.0f)
                    mAnyFocus = true;
            for (int i = 0; i < mAttributes.mNbPartials; ++i)
                UpdateItems(i);
        }
        repaint();
    });
}

void PartialSelector::UpdateAfterChildrenLoading()
{
    SCList::UpdateAfterChildrenLoading();
    if (mAttributes.mUsesAlphas)
    {
        // There may be more or fewer items than partials; only those that are both have colours to
        // save.
        const size_t count = std::min(GetItemCount(), static_cast<size_t>(mAttributes.mNbPartials));
        mSavedForegrounds.clear();
        mSavedBackgrounds.clear();
        for (size_t i = 0; i < count; ++i)
        {
            SmartComponent* item = GetItem(static_cast<int>(i));
            // A missing item still gets an entry, which keeps the vector positions equal to the
            // item indices. The foreground is cleared only after it was saved.
            mSavedForegrounds.push_back(item ? item->mForegroundColour : kNoColour);
            mSavedBackgrounds.push_back(item ? item->mBgColour : kNoColour);
            if (item)
                item->mForegroundColour = kNoColour;
        }
    }
    // The boxes flash opaque white: fade-in 2 ticks, fade-out 4, 20 ticks a second.
    // Every item flashes its background, in the flasher's own colour.
    if (mAttributes.mFlashPartial && !mFlasher)
    {
        // At 20 ticks a second one tick lasts 50 ms, so 100 ms make the 2 ticks and 200 ms the 4.
        mFlasher = std::make_unique<ComponentFlasher>("flash-box-opt-" + getName().toStdString(),
                                                      ComponentFlasher::MakeAttributes(20, 100, 200, 0xFFFFFFFFu));
        for (size_t i = 0; i < GetItemCount(); ++i)
            mFlasher->AddFlashedComponent(GetItem(static_cast<int>(i)), ComponentFlasher::kBackground,
                                          ComponentFlasher::kNoColour);
    }
}

void PartialSelector::InitAfterAllGUILoaded(UIBuilder* inBuilder)
{
    SmartComponent::InitAfterAllGUILoaded(inBuilder);
    const int active = ActiveIndex();
    mShownActive = active;
    // Comes before SetSelection, which copies the list's selection to the on/off parameters and so
    // needs the list set up first.
    SetCurrentItem(active, true);
    SetSelection(active);
    for (int i = 0; i < static_cast<int>(GetItemCount()); ++i)
        UpdateItems(i);
}

void PartialSelector::onSmartComponentClicked(SmartComponent* inComponent, const juce::MouseEvent& inEvent)
{
    // While the active partial's parameter shows a MIDI-learn highlight, a click is for MIDI learn.
    if (ShowsMidiLearnHighlight(*this))
        return;
    SCList::onSmartComponentClicked(inComponent, inEvent);
}

// Serves enter and exit alike, since UpdateItems asks the item itself whether it is hovered. The
// current item is left out because hover does not change its look.
void PartialSelector::HoverChanged(SmartComponent* inComponent)
{
    const int index = IndexOfItem(inComponent);
    if (index >= 0 && index != SCList::GetCurrentIndex())
        UpdateItems(index);
}

void PartialSelector::onSmartComponentMouseEnter(SmartComponent* inComponent, const juce::MouseEvent&)
{
    HoverChanged(inComponent);
}

void PartialSelector::onSmartComponentMouseExit(SmartComponent* inComponent, const juce::MouseEvent&)
{
    HoverChanged(inComponent);
}

// Sets the item's remaining time, so a new call during a blink starts its time again. A running
// timer keeps its interval: inTickMs counts only when this call starts the timer.
void PartialSelector::StartBlink(int inIndex, int32_t inTimeMs, int inTickMs)
{
    if (inIndex < 0 || inIndex >= kBlinkCounters || !GetItem(inIndex))
        return;
    mBlinkCounters[static_cast<size_t>(inIndex)] = inTimeMs;
    if (!isTimerRunning())
        startTimer(inTickMs);
}

void PartialSelector::Blink(int inIndex)
{
    StartBlink(inIndex, kBlinkTimeMs, kBlinkTickMs);
}

void PartialSelector::BlinkActive()
{
    // Without an active partial the index is -1 and StartBlink returns at once.
    StartBlink(ActiveIndex(), kBlinkActiveTimeMs, kBlinkActiveTickMs);
}

// Each tick lowers the running counters by one period and draws the blinking items. The timer is
// shared, so it runs until no counter is left above 0.
void PartialSelector::timerCallback()
{
    Guard("timerCallback", [this] {
        const int period = getTimerInterval();
        bool running = false;
        for (int j = 0; j < kBlinkCounters; ++j)
        {
            int32_t& counter = mBlinkCounters[static_cast<size_t>(j)];
            if (counter <= 0)
            {
                // Gives an item whose time is over its normal look again.
                UpdateItems(j);
                continue;
            }
            // Set before the counter is lowered, so a counter that reaches 0 now still gets one
            // more tick, and that tick restores the item.
            running = true;
            if (SmartComponent* item = GetItem(j))
            {
                if (mFlasher)
                    mFlasher->StartFlash(item);
                if (mAttributes.mImageMode)
                {
                    // Alternates the images: with a period of 100, a counter of 400 shows the
                    // dimmed one, 300 the active, 200 the dimmed and 100 the active. The test of
                    // period guards the modulo against zero.
                    const bool activeShown = period > 0 && counter % (2 * period) != 0;
                    item->AddImage("bg-image",
                                   ImagePath(j, activeShown ? mAttributes.mActiveSuffix : mAttributes.mDimmedSuffix),
                                   false);
                }
                item->repaint();
            }
            counter -= period;
        }
        // Reached only on a tick in which each counter had run out, so the looks are already
        // restored.
        if (!running)
            stopTimer();
    });
}

} // namespace Norvane::JuceNorvaneLib
