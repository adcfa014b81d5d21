/*
 * Turns a drag of result-list rows into a request to load one preset into a slot, and tints the
 * target while the drag runs. Enter, exit and drop first ask isInterestedInDragSource, which
 * judges the rows that DraggedRows returns. The fade, the hover colour and the normal colour share
 * one overlay that PaintForeground draws, so the drag handlers stop the fade timer before they set
 * it. No preset is loaded here: a drop ends by emitting a file path and a slot number.
 */
#include "PresetBrowser/DropPresetComponent.h"

#include "CLog.h"
#include "DeclarativeUI/SmartComponentMouseGroup.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"
#include "Preset/IPresetManager.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "PresetBrowser/PresetBrowserResultList.h"

#include <string>

namespace Norvane::JuceNorvaneLib {

namespace DUI = DeclarativeUI;

namespace {

// The marker of a colour that is not set.
const juce::Colour kUnsetColour(0x00ffffffu);

// Compares the whole ARGB value, so another fully transparent colour, such as 0x00000000, counts
// as set.
bool IsUnsetColour(juce::Colour inColour)
{
    return inColour == kUnsetColour;
}

// Null for a drag that is not a row drag, and also when the list was deleted during the drag,
// since JUCE holds the source by weak reference. isInterestedInDragSource turns null into a
// refusal, which lets itemDropped dereference the result.
const PresetBrowserResultList* RowSource(const juce::DragAndDropTarget::SourceDetails& inDetails)
{
    if (inDetails.description.toString() != PresetBrowserResultList::kRowDragDescription)
        return nullptr;
    return dynamic_cast<const PresetBrowserResultList*>(inDetails.sourceComponent.get());
}

} // namespace

DropPresetComponent* DropPresetComponent::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                                 DUI::UIBuilderContext& ioContext, IPresetManager* inPresetManager)
{
    const rapidxml::xml_node<char>* style = DUI::UIBuilderUtils::GetPredefinedStyleNode(
        inNode->first_attribute("predefined-style"), ioContext.mPredefinedStyles, ioContext.mStringConstants);
    const int32_t slot = DUI::UIBuilderUtils::ReadIntInRange(
        "slot", DUI::UIBuilderUtils::GetStringAttribute("slot", inNode, style, std::string("0"), ioContext.mStringConstants),
        ioContext, 0, static_cast<int32_t>(DUI::UIBuilderUtils::kMaxCount));
    // Presence alone counts: the value 0 turns the mode on too.
    const bool dragOnly = DUI::UIBuilderUtils::GetAttribute("drag_only", inNode, style) != nullptr;
    // Owned here until release() hands it to the caller, so an exception while the colour is read
    // doesn't leak it.
    auto target = std::make_unique<DropPresetComponent>(inName, slot, inPresetManager, dragOnly);
    if (const rapidxml::xml_attribute<char>* colour = DUI::UIBuilderUtils::GetAttribute("fg_drag_color", inNode, style))
        target->SetDragColour(NColour::GetColourFromAttribute(colour, ioContext));
    return target.release();
}

DropPresetComponent::DropPresetComponent(const std::string& inName, int32_t inSlot, IPresetManager* inPresetManager,
                                         bool inDragOnly)
    : SmartComponent(inName), mPresetManager(inPresetManager), mSlot(inSlot), mDragOnly(inDragOnly),
      mDragColour(kUnsetColour), mNormalColour(kUnsetColour), mOverlayColour(kUnsetColour)
{
    CreateBuiltInSignal(mSignalSlotToLoad, "SlotToLoad");
    CreateBuiltInSignal(mSignalDragEnteredOnDragOnly, "DragEnteredOnDragOnly");
    CreateBuiltInSignal(mSignalDragEnter, "DragEnter");
    CreateBuiltInSignal(mSignalDragExit, "DragExit");
    CreateBuiltInSignal(mSignalDragIsOver, "DragIsOver");
    RegisterSlot<void()>("StartDraggingPreset", [this] { StartDraggingPreset(); });
}

DropPresetComponent::~DropPresetComponent()
{
    // The registered slot captures this, so its connections end before the members it uses are
    // destroyed.
    ExpireSlotConnections();
    stopTimer();
}

void DropPresetComponent::StartDraggingPreset()
{
    if (mDragOnly)
        return;
    // A drag that starts during an earlier fade gets the full number of steps again.
    mFadeStepsLeft = kFadeSteps;
    startTimer(kFirstFadeMs);
}

void DropPresetComponent::UpdateAfterChildrenLoading()
{
    // This becomes the resting overlay that exit and drop restore; in drag-only mode it stays
    // unset.
    if (!mDragOnly)
        mNormalColour = mForegroundColour;
}

void DropPresetComponent::SetOverlay(juce::Colour inColour)
{
    mOverlayColour = inColour;
    repaint();
}

void DropPresetComponent::PaintForeground(juce::Graphics& g)
{
    // The base class paints first so that the tint lies on top.
    SmartComponent::PaintForeground(g);
    if (!IsUnsetColour(mOverlayColour))
        DrawBackground(g, false, false, mOverlayColour, false);
}

const std::vector<int32_t>& DropPresetComponent::DraggedRows(const PresetBrowserResultList& inList)
{
    // A drag holds the rows it carries apart from the selection (the row under the pointer joins
    // them only for the drag). The list's own mouse-up ends its drag before the drop reaches the
    // target, so the rows of the last drag stand until the next one starts.
    // Rows that left the list since the drag started are dropped as nothing, not as the selection.
    if (inList.HasDragged() || !inList.GetDragList().empty())
        return inList.GetDragList();
    return inList.GetSelection();
}

bool DropPresetComponent::isInterestedInDragSource(const SourceDetails& inDetails)
{
    const PresetBrowserResultList* list = RowSource(inDetails);
    // A normal target takes exactly one row: three rows are refused, and so is a drag whose rows
    // have all left the list. Drag-only mode accepts any count, as it loads nothing.
    return list != nullptr && (mDragOnly || DraggedRows(*list).size() == 1);
}

void DropPresetComponent::ForEachEnclosingGroup(const std::function<void(DUI::DropComponentMouseGroup&)>& inWork)
{
    // Climbs to the top without stopping at the first match, so nested groups are all told,
    // innermost first.
    for (juce::Component* parent = getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
        if (auto* group = dynamic_cast<DUI::DropComponentMouseGroup*>(parent))
            inWork(*group);
}

void DropPresetComponent::itemDragEnter(const SourceDetails& inDetails)
{
    Guard("itemDragEnter", [&] {
        if (!isInterestedInDragSource(inDetails))
            return;
        // Otherwise the next fade tick would replace the hover colour with a fainter one.
        stopTimer();
        Emit(mSignalDragEnter);
        Emit(mSignalDragIsOver, 1);
        if (mDragOnly)
            Emit(mSignalDragEnteredOnDragOnly, 1);
        else
            SetOverlay(mDragColour);
        // The enclosing drop groups hear of the drag once, however many of their targets it enters.
        ForEachEnclosingGroup([&](DUI::DropComponentMouseGroup& ioGroup) { ioGroup.itemDragEnter(inDetails); });
    });
}

void DropPresetComponent::itemDragExit(const SourceDetails& inDetails)
{
    Guard("itemDragExit", [&] {
        if (!isInterestedInDragSource(inDetails))
            return;
        // The fade isn't resumed after the pointer leaves; only StartDraggingPreset starts it
        // again.
        stopTimer();
        Emit(mSignalDragExit);
        Emit(mSignalDragIsOver, 0);
        if (!mDragOnly)
            SetOverlay(mNormalColour);
        // A group is left only when the drag ended (JUCE then reports the position (0, 0)).
        ForEachEnclosingGroup([&](DUI::DropComponentMouseGroup& ioGroup) { ioGroup.itemDragExit(inDetails); });
    });
}

void DropPresetComponent::itemDropped(const SourceDetails& inDetails)
{
    Guard("itemDropped", [&] {
        if (mDragOnly || !isInterestedInDragSource(inDetails))
            return;
        // JUCE need not call itemDragExit after a drop, so the fade and the tint are ended here,
        // ahead of the checks that can abandon the drop.
        stopTimer();
        SetOverlay(mNormalColour);
        const PresetBrowserResultList* list = RowSource(inDetails);
        const std::vector<int32_t>& rows = DraggedRows(*list);
        if (rows.size() != 1 || !mPresetManager)
            return;
        PresetBrowserController& controller = mPresetManager->GetPresetBrowserController();
        const std::vector<PresetRow>& results = controller.GetResultRows();
        // The row number comes from the drag but indexes the current results, which may have
        // changed since. With 40 results, rows 0 to 39 pass and row 40 ends the drop.
        if (rows.front() < 0 || static_cast<size_t>(rows.front()) >= results.size())
            return;
        // Copied out of the row, so the calls below don't depend on the results staying unchanged.
        const PresetDataId id = results[static_cast<size_t>(rows.front())].mId;
        NLOG("gui", kLogNotice, "drop on slot ", mSlot, " preset ", id.ToDebugString());
        const std::string path = controller.GetPresetFilePath(id);
        Emit(mSignalSlotToLoad, path, static_cast<int>(mSlot));
    });
}

void DropPresetComponent::timerCallback()
{
    Guard("timerCallback", [this] {
        // JUCE timers repeat, so stopping first makes each tick a single shot: the return below
        // ends the fade, and the restart switches from the short first delay to the longer step.
        stopTimer();
        if (mFadeStepsLeft == 0 || mDragOnly)
            return;
        // With an opaque drag colour, 10 steps left give alpha 1.0, 5 give 0.5 and 1 gives 0.1. An
        // unset drag colour has alpha 0, so the overlay stays unset and nothing is painted.
        const float alpha = mDragColour.getFloatAlpha() * static_cast<float>(mFadeStepsLeft) * 0.1f;
        SetOverlay(mDragColour.withAlpha(alpha));
        --mFadeStepsLeft;
        startTimer(kFadeStepMs);
    });
}

} // namespace Norvane::JuceNorvaneLib
