/*
 * Carries one press across a group of controls under a common parent: a drag paints the pressed
 * control's on/off state onto buttons it passes, or moves the slider it reaches. Create and
 * AddChild register the selector as listener of the parent and of each child. A click on a child
 * stores a start value in mDragValue; DragOver does nothing without it, and hands slider drags on
 * by type. The slider under the pointer then receives forwarded presses, with mForwarding blocking
 * the callbacks they trigger. EndGesture sends the matching releases and restores the flags, so it
 * has to follow the drags of each gesture.
 */
#include "GUIActions/wiring/ClickAndDragSelector.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "widgets/Button.h"
#include "widgets/ButtonControlled.h"
#include "widgets/Slider.h"
#include "widgets/sliders/ISlider.h"
#include "xml_tools.h"

#include <algorithm>

namespace Norvane::JuceNorvaneLib {

namespace DUI = DeclarativeUI;

namespace {

using XmlNode = rapidxml::xml_node<char>;
using XmlAttribute = rapidxml::xml_attribute<char>;

std::string Resolved(const XmlNode* inNode, const char* inName, const DUI::UIBuilderContext& inContext)
{
    const XmlAttribute* attribute = inNode->first_attribute(inName);
    xml_tools::CheckRequiredAttribute(attribute, __FILE__, __LINE__, inName);
    // The size is passed along because rapidxml values may lack a terminating zero, depending on
    // the parse flags.
    return ApplyStringConstants(std::string(attribute->value(), attribute->value_size()), inContext.mStringConstants);
}

const char* const kCreate = "Norvane::JuceNorvaneLib::ClickAndDragSelector::Create";
const char* const kClicked = "Norvane::JuceNorvaneLib::ClickAndDragSelector::onSmartComponentClicked";

// kDraggableIcon counts as vertical here. A style in neither this list nor the horizontal one gets
// no lookup along the line of the press in DragOverSliders.
bool IsVerticalStyle(SliderStyle inStyle)
{
    return inStyle == kVerticalFader || inStyle == kVerticalBar || inStyle == kVerticalFaderAndBar ||
           inStyle == kDraggableIcon;
}

bool IsHorizontalStyle(SliderStyle inStyle)
{
    return inStyle == kHorizontalFader || inStyle == kHorizontalBar || inStyle == kHorizontalFaderAndBar;
}

// Appends once.
template <typename T>
void Touch(std::vector<T*>& ioList, T* inItem)
{
    // A slider visited twice in one drag (A, B, then A again) must be listed once, or EndGesture
    // would send it two releases.
    if (std::find(ioList.begin(), ioList.end(), inItem) == ioList.end())
        ioList.push_back(inItem);
}

} // namespace

// Looks components up by name, so the parent must already be known to the context and the children
// must exist beneath it. A missing component throws.
ClickAndDragSelector* ClickAndDragSelector::Create(XmlNode* inElement, const std::string& inTitle,
                                                   DUI::UIBuilderContext& ioContext)
{
    const std::string parentName = Resolved(inElement, "parent-name", ioContext);
    DUI::SmartComponent* parent = ioContext.FindComponent(parentName);
    if (!parent)
        throw CException("Parentcomponent " + parentName + " not found for ClickAndDragSelector " + inTitle, kCreate,
                         __LINE__);
    // Held by a unique_ptr while the children are added: if one of them throws, the destructor
    // takes the half-built selector off the parent and the children registered so far.
    auto selector = std::make_unique<ClickAndDragSelector>(inTitle, parent);
    DUI::UIBuilderUtils::BuildExpandedChildren(
        inElement, ioContext, "children",
        [&](XmlNode* inChild) {
            const std::string name = Resolved(inChild, "component", ioContext);
            DUI::SmartComponent* child = parent->GetChildComponent(name, true);
            if (!child)
                throw CException("Child component " + name + " not found for ClickAndDragSelector " + inTitle, kCreate,
                                 __LINE__);
            selector->AddChild(child);
        },
        DUI::UIBuilderUtils::kExpandNumericConstants);
    // Ownership passes to the caller.
    return selector.release();
}

ClickAndDragSelector::ClickAndDragSelector(const std::string& inTitle, DUI::SmartComponent* inParent)
    : DUI::ISmartComponentListener(inTitle), mParent(inParent)
{
    if (mParent)
        mParent->AddListener(this);
}

ClickAndDragSelector::~ClickAndDragSelector()
{
    // After onSmartComponentDeleted, mParent is null and mChildren is empty, so the destructor
    // does not touch components that have gone.
    if (mParent)
        mParent->RemoveListener(this);
    for (DUI::SmartComponent* child : mChildren)
        child->RemoveListener(this);
}

void ClickAndDragSelector::AddChild(DUI::SmartComponent* inChild)
{
    if (!inChild)
        return;
    // The gesture starts in onSmartComponentClicked, so the click has to come at the press. With a
    // click on release, mDragValue would still be -1 during the drag and DragOver would return at
    // once.
    if (!inChild->mClickOnMouseDown)
        throw CException("Button " + inChild->getName().toStdString() +
                             " should be trigonmousedown to be used on ClickAndDragSelector",
                         "Norvane::JuceNorvaneLib::ClickAndDragSelector::AddChild", __LINE__);
    // The pointer stays visible over the row: a slider's drag must not hide it or set it free.
    if (auto* slider = dynamic_cast<Slider*>(inChild))
        slider->SetUnboundedDrag(false);
    else if (auto* islider = dynamic_cast<ISlider*>(inChild))
        islider->mUnboundedDrag = false;
    mChildren.push_back(inChild);
    inChild->AddListener(this);
}

// Null gives false, which lets ChildAt pass the result of a failed cast straight in.
bool ClickAndDragSelector::IsChild(const DUI::SmartComponent* inComponent) const
{
    return inComponent && std::find(mChildren.begin(), mChildren.end(), inComponent) != mChildren.end();
}

// Takes a point in the parent's coordinates and climbs from the innermost component there towards
// the parent, returning the first registered child. A point on a part nested inside a slider thus
// finds the slider. Bare parent area, or a point outside it, gives null. mParent must not be null.
DUI::SmartComponent* ClickAndDragSelector::ChildAt(juce::Point<int> inPoint) const
{
    for (juce::Component* component = mParent->getComponentAt(inPoint); component != nullptr && component != mParent;
         component = component->getParentComponent())
        if (auto* smart = dynamic_cast<DUI::SmartComponent*>(component); IsChild(smart))
            return smart;
    return nullptr;
}

void ClickAndDragSelector::ResetGesture()
{
    // -1 means that no gesture is running; DragOver tests for a negative value. The lists of
    // touched sliders are left alone here, since EndGesture still needs them for its releases.
    mDragValue = -1.0f;
    mHandedOver = false;
    mTarget = nullptr;
    mITarget = nullptr;
}

void ClickAndDragSelector::onSmartComponentClicked(DUI::SmartComponent* inComponent, const juce::MouseEvent&)
{
    // A press the selector passes on to a slider is no new gesture.
    if (mForwarding || !IsChild(inComponent))
        return;
    ResetGesture();
    if (auto* button = dynamic_cast<Button*>(inComponent))
    {
        mDragValue = button->GetToggleState() ? 1.0f : 0.0f;
        NLOG("gui", kLogDebug, "actions/ClickAndDragSelector", __LINE__, " [ ", kClicked, " ] ", "Click on button ",
             button->getName().toStdString(), " on the ClickAndDragSelector : ", mDragValue);
    }
    else if (auto* slider = dynamic_cast<Slider*>(inComponent))
    {
        slider->SetDragPassive(false);
        slider->SetNoJumpOnPress(true);
        // For a drag that starts on a slider, this value marks the gesture as running and decides
        // the state painted on buttons; the sliders themselves follow the pointer, not this value.
        mDragValue = slider->SnapNormalizedValue(slider->GetParameterController(-1)->GetValue());
        NLOG("gui", kLogDebug, "actions/ClickAndDragSelector", __LINE__, " [ ", kClicked, " ] ", "Click on slider ",
             slider->getName().toStdString(), " on the ClickAndDragSelector : ", mDragValue);
    }
    else if (auto* islider = dynamic_cast<ISlider*>(inComponent))
    {
        islider->mDragPassive = false;
        const float value = islider->GetParamValueNormalized(-1);
        // A reversed slider counts from the other end: a parameter value of 0.25 is stored as
        // 0.75.
        mDragValue = islider->mReverse ? 1.0f - value : value;
        NLOG("gui", kLogDebug, "actions/ClickAndDragSelector", __LINE__, " [ ", kClicked, " ] ", "Click on slider ",
             islider->getName().toStdString(), " on the ClickAndDragSelector : ", mDragValue);
    }
}

void ClickAndDragSelector::DragOver(DUI::SmartComponent* inOrigin, const juce::MouseEvent& inEvent)
{
    // A gesture counts only from a press on a registered child, and only while the parent lives.
    if (!mParent || mDragValue < 0.0f || !IsChild(inOrigin) || mForwarding)
        return;
    // The event is relative to the component that was pressed, while ChildAt expects parent
    // coordinates.
    const juce::Point<int> where = inEvent.getEventRelativeTo(mParent).getPosition();
    // Painting reaches the registered controls only: a control that merely lies under the pointer
    // (a bypass, a menu) is not the user's row.
    auto* candidate = dynamic_cast<Button*>(ChildAt(where));
    // Only a button whose state differs is changed, so further drag events over the same button
    // write nothing. The origin may also be a slider: a start value of 0.3 switches buttons on, 0
    // switches them off.
    if (candidate && candidate != inOrigin && candidate->GetToggleState() != (mDragValue > 0.0f))
    {
        const bool on = mDragValue > 0.0f;
        NLOG("gui", kLogInfo, "Drag on button ", inOrigin->getName().toStdString(), "->",
             candidate->getName().toStdString(), " on the ClickAndDragSelector : ", mDragValue);
        // The view gets its new state before UpdateModelFromView is called, and only a
        // ButtonControlled has that call.
        candidate->SetToggleState(on);
        if (auto* bound = dynamic_cast<ButtonControlled*>(candidate))
            bound->UpdateModelFromView();
    }
    if (auto* slider = dynamic_cast<Slider*>(inOrigin))
        DragOverSliders(*slider, inEvent);
    else if (auto* islider = dynamic_cast<ISlider*>(inOrigin))
        DragOverISliders(*islider, inEvent);
}

// Chooses the slider that should follow the pointer and, once the drag has left the origin, drives
// it with forwarded presses. Until then the origin handles its own drag and nothing is forwarded.
void ClickAndDragSelector::DragOverSliders(Slider& inOrigin, const juce::MouseEvent& inEvent)
{
    const juce::MouseEvent relative = inEvent.getEventRelativeTo(mParent);
    const juce::Point<int> where = relative.getPosition();
    const juce::Point<int> press = relative.getMouseDownPosition();
    const auto sliderAt = [this](juce::Point<int> inPoint) { return dynamic_cast<Slider*>(ChildAt(inPoint)); };
    Slider* target = nullptr;
    // Shift holds the drag on the last target, even when the pointer is over another slider.
    if (inEvent.mods.isShiftDown())
        target = mTarget ? mTarget : sliderAt(where);
    else
    {
        // For a vertical slider pressed at y 50 with the pointer now at (40, 200), the second
        // lookup is at (40, 50), so the drag still finds the column when the pointer is above or
        // below the row.
        target = sliderAt(where);
        // Off the row, the slider on the line of the press.
        if (!target && IsVerticalStyle(inOrigin.GetStyle()))
            target = sliderAt({where.x, press.y});
        else if (!target && IsHorizontalStyle(inOrigin.GetStyle()))
            target = sliderAt({press.x, where.y});
        // In a gap between sliders the last target goes on following the pointer.
        if (!target)
            target = mTarget;
    }
    if (!target)
        return;
    // JUCE keeps sending drag events to the component that was pressed, so the origin is made
    // passive when another slider takes over.
    if (target != &inOrigin)
    {
        mHandedOver = true;
        inOrigin.SetDragPassive(true);
        inOrigin.mTooltipEnabled = false;
        inOrigin.mouseExit(inEvent);
    }
    // mHandedOver stays set until ResetGesture, so a drag that comes back to the origin drives it
    // by forwarded presses too.
    if (mHandedOver)
    {
        // The slider takes the value under the pointer, as on a press of its own.
        target->SetDragPassive(true);
        const bool noJump = target->IsNoJumpOnPress();
        target->SetNoJumpOnPress(false);
        // The forwarded press can report a click on the target; without this flag
        // onSmartComponentClicked would take it for a new gesture and reset the current one.
        mForwarding = true;
        target->mouseDown(inEvent);
        mForwarding = false;
        target->SetNoJumpOnPress(noJump);
    }
    // The origin is left out because EndGesture handles the released component separately.
    if (target != &inOrigin && target != mTarget)
        Touch(mTouched, target);
    mTarget = target;
}

void ClickAndDragSelector::DragOverISliders(ISlider& inOrigin, const juce::MouseEvent& inEvent)
{
    const juce::MouseEvent relative = inEvent.getEventRelativeTo(mParent);
    const juce::Point<int> where = relative.getPosition();
    const juce::Point<int> press = relative.getMouseDownPosition();
    const auto sliderAt = [this](juce::Point<int> inPoint) { return dynamic_cast<ISlider*>(ChildAt(inPoint)); };
    ISlider* target = nullptr;
    if (inEvent.mods.isShiftDown())
        target = mITarget ? mITarget : sliderAt(where);
    else
    {
        target = sliderAt(where);
        // Unlike DragOverSliders, which checks the style, anything not horizontal is treated as
        // vertical here.
        if (!target)
            target = inOrigin.mHorizontal ? sliderAt({press.x, where.y}) : sliderAt({where.x, press.y});
        if (!target)
            target = mITarget;
    }
    if (!target)
        return;
    if (target != &inOrigin)
    {
        mHandedOver = true;
        inOrigin.mDragPassive = true;
        inOrigin.mTooltipEnabled = false;
        // The target's tooltip is switched off as well; EndGesture switches it back on for the
        // sliders in mITouched.
        target->mTooltipEnabled = false;
        inOrigin.mouseExit(inEvent);
    }
    if (mHandedOver)
    {
        inOrigin.mDragPassive = true;
        mForwarding = true;
        target->mouseDown(inEvent);
        mForwarding = false;
        target->mTooltipEnabled = false;
    }
    if (target != &inOrigin && target != mITarget)
        Touch(mITouched, target);
    mITarget = target;
}

void ClickAndDragSelector::EndGesture(DUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent)
{
    // The releases sent below can lead back here, and a nested run would clear the lists while
    // they are being walked.
    if (mEnding || mForwarding)
        return;
    mEnding = true;
    // Every slider the drag reached closes the gesture its press opened.
    mForwarding = true;
    for (Slider* slider : mTouched)
    {
        slider->mouseUp(inEvent);
        slider->SetDragPassive(false);
    }
    for (ISlider* slider : mITouched)
    {
        slider->mouseUp(inEvent);
        slider->mTooltipEnabled = true;
        slider->mDragPassive = false;
    }
    mForwarding = false;
    mTouched.clear();
    mITouched.clear();
    // The released slider follows its own drags again at its next press.
    if (auto* slider = dynamic_cast<Slider*>(inComponent); slider && IsChild(slider))
        slider->SetDragPassive(false);
    else if (auto* islider = dynamic_cast<ISlider*>(inComponent); islider && IsChild(islider))
        islider->mDragPassive = false;
    // Back at -1, mDragValue makes DragOver ignore further drags until the next press on a child.
    ResetGesture();
    mEnding = false;
    // Undoes the tooltip switch-off made on the origin when another slider took over.
    if (auto* bound = dynamic_cast<DUI::IViewControlled*>(inComponent))
        bound->mTooltipEnabled = true;
}

// The component being deleted is skipped and the selector leaves all the others. With mParent
// null, later DragOver calls return at once.
void ClickAndDragSelector::onSmartComponentDeleted(DUI::SmartComponent* inComponent)
{
    // Any listened component going away ends the selector's work.
    if (mParent && mParent != inComponent)
        mParent->RemoveListener(this);
    for (DUI::SmartComponent* child : mChildren)
        if (child != inComponent)
            child->RemoveListener(this);
    mParent = nullptr;
    mChildren.clear();
    mTouched.clear();
    mITouched.clear();
    ResetGesture();
}

} // namespace Norvane::JuceNorvaneLib
