/*
 * Builds two listeners from XML nodes. One follows drags of an editor: a step replays the last
 * drag with a shifted anchor if there is a scroll to make up for, asks the ruler for the next
 * offset and scrolls by it. The replay can lead back into the drag handler, so a flag keeps steps
 * from nesting. The other keeps a list of point owners and answers a slot call with a signal
 * carrying their largest end position. Both drop their pointers to a watched editor in
 * onSmartComponentDeleted.
 */
#include "GUIActions/wiring/ScrollZoom.h"

#include "CException.h"
#include "CLog.h"
#include "widgets/timeruler/TimeRuler.h"
#include "xml_tools.h"

#include <algorithm>
#include <memory>

namespace Norvane::JuceNorvaneLib {

namespace DUI = DeclarativeUI;

namespace {

using XmlNode = rapidxml::xml_node<char>;
using XmlAttribute = rapidxml::xml_attribute<char>;

const char* const kScrollLocation = "Norvane::JuceNorvaneLib::MouseBoundsScroll";
const char* const kZoomLocation = "Norvane::JuceNorvaneLib::MultiEnvAutoZoom";

// Copies by size because rapidxml can leave a value without a terminating zero. The attribute must
// not be null, so callers check it first.
std::string AttributeText(const XmlAttribute* inAttribute)
{
    return std::string(inAttribute->value(), inAttribute->value_size());
}

} // namespace

// ---- MouseBoundsScroll -------------------------------------------------------------------------

MouseBoundsScroll* MouseBoundsScroll::Create(XmlNode* inElement, const std::string& inTitle,
                                             DUI::UIBuilderContext& ioContext)
{
    const XmlAttribute* draggedAttribute = inElement->first_attribute("dragged-comp");
    xml_tools::CheckRequiredAttribute(draggedAttribute, __FILE__, __LINE__, "dragged-comp");
    const std::string draggedName = ApplyStringConstants(AttributeText(draggedAttribute), ioContext.mStringConstants);
    DUI::SmartComponent* dragged = ioContext.FindComponent(draggedName);
    if (!dragged)
        throw CException("Dragged Comp " + draggedName + " not found for MouseBoundsScroll " + inTitle, kScrollLocation,
                         __LINE__);
    // The component must also carry the drag state that Step reads, so one of another kind is
    // refused while the XML is being read.
    if (!dynamic_cast<IMouseBoundsScrollComp*>(dragged))
        throw CException("Dragged Comp " + draggedName + " is not a IMouseDragAutoComp ", kScrollLocation, __LINE__);

    const XmlAttribute* rulerAttribute = inElement->first_attribute("time-ruler");
    xml_tools::CheckRequiredAttribute(rulerAttribute, __FILE__, __LINE__, "time-ruler");
    const std::string rulerName = ApplyStringConstants(AttributeText(rulerAttribute), ioContext.mStringConstants);
    DUI::SmartComponent* rulerComponent = ioContext.FindComponent(rulerName);
    if (!rulerComponent)
        throw CException("TimeRuler " + rulerName + " not found for MouseBoundsScroll " + inTitle, kScrollLocation,
                         __LINE__);
    auto* ruler = dynamic_cast<TimeRuler*>(rulerComponent);
    if (!ruler)
        throw CException("TimerRuler " + AttributeText(rulerAttribute) + " is not a TimeRuler ", kScrollLocation,
                         __LINE__);
    // The caller owns the result. The constructor has already registered it with the dragged
    // component.
    return new MouseBoundsScroll(inTitle, dragged, ruler);
}

MouseBoundsScroll::MouseBoundsScroll(const std::string& inTitle, DUI::SmartComponent* inDraggedComponent,
                                     TimeRuler* inRuler)
    : DUI::ISmartComponentListener(inTitle), mRuler(inRuler), mDragged(inDraggedComponent)
{
    // The checks all come before AddListener, so a constructor that throws leaves no pointer to
    // itself with the component.
    if (!mDragged)
        throw CException("Dragged Comp  is NULL ", kScrollLocation, __LINE__);
    if (!mRuler)
        throw CException("TimeRuler is NULL " + inTitle, kScrollLocation, __LINE__);
    mScrollComp = dynamic_cast<IMouseBoundsScrollComp*>(mDragged);
    if (!mScrollComp)
        throw CException("Dragged Comp " + mDragged->getName().toStdString() + " is not a IMouseDragAutoComp ",
                         kScrollLocation, __LINE__);
    mDragged->AddListener(this);
}

MouseBoundsScroll::~MouseBoundsScroll()
{
    // Stopped first so that no callback reaches an object being taken apart. mDragged is null if
    // the editor went first, and then there is nothing to unregister from.
    stopTimer();
    if (mDragged)
        mDragged->RemoveListener(this);
}

int MouseBoundsScroll::Margin() const
{
    // The radius is cut to a whole number: a diameter of 9 gives 4.5 and a margin of 4. An index
    // without a point gives 0.
    const DraggablePoint* point = mScrollComp ? mScrollComp->GetScrollItem(mScrollComp->mPointDragInfo.mIndex) : nullptr;
    return point ? static_cast<int>(point->GetDiameter() * 0.5f) : 0;
}

// Uses mScrollComp and mRuler untested, so callers must check both. Step calls this after the
// replay, so a position changed by the replay is the one measured.
int MouseBoundsScroll::NextStep() const
{
    // Nothing to keep in the window while no point is dragged.
    if (mScrollComp->mPointDragInfo.mIndex == -1)
        return 0;
    return mRuler->GetScrollOffset(mScrollComp->mPointDragInfo.mPosition, Margin());
}

void MouseBoundsScroll::Step()
{
    if (!mDragged || !mScrollComp || !mRuler)
        return;
    // Set for the whole step, so that a drag event raised by the replay does not start another
    // step inside this one.
    mInStep = true;
    try
    {
        IMouseBoundsScrollComp::PointDragInfo& info = mScrollComp->mPointDragInfo;
        // A zero mStep leaves nothing to make up for, so no replay is made. The info reference is
        // not touched after the replay, since the editor that holds it may be gone by then.
        if (mStep != 0 && info.mIndex != -1 && info.mEvent)
        {
            if (DraggablePoint* point = mScrollComp->GetScrollItem(info.mIndex))
            {
                // The anchor moves against the scroll: with mStep 10, an anchor at x 200 goes to
                // 190, and y stays. The same pointer position then counts as a drag 10 further
                // along.
                const juce::Point<int> origin = point->GetDragAnchor();
                point->SetDragAnchor({origin.x - mStep, origin.y});
                // The editor replaces its copy of the event while it handles the drag: replay a copy.
                const juce::MouseEvent event = *info.mEvent;
                point->mouseDrag(event);
            }
        }
        // The editor may have gone during the replay.
        if (mScrollComp)
        {
            mStep = NextStep();
            if (mStep != 0)
                mRuler->ScrollBy(mStep);
        }
    }
    catch (...)
    {
        // Without this reset an exception would leave the flag set, and later drag events would
        // skip their step.
        mInStep = false;
        throw;
    }
    mInStep = false;
}

void MouseBoundsScroll::onSmartComponentMouseDrag(DUI::SmartComponent*, const juce::MouseEvent&)
{
    if (!mDragged || !mRuler)
        return;
    // A drag event that comes from the replay finds the flag set and passes by.
    if (!mInStep)
        Step();
    // startTimer on a running timer begins its interval again, so a quick run of drag events could
    // hold the callback off. Step may also have cleared mScrollComp.
    if (isTimerRunning() || !mScrollComp)
        return;
    mStep = NextStep();
    startTimer(kStepIntervalMs);
}

void MouseBoundsScroll::onSmartComponentMouseUp(DUI::SmartComponent*, const juce::MouseEvent&)
{
    // With mStep back at 0, the next drag does not open with a replay shifted by this drag's last
    // scroll.
    stopTimer();
    mStep = 0;
    // The point's drag is over: a later drag of the editor itself must not scroll after it.
    if (mScrollComp)
    {
        mScrollComp->mPointDragInfo.mIndex = -1;
        mScrollComp->mPointDragInfo.mEvent.reset();
    }
}

void MouseBoundsScroll::onSmartComponentDeleted(DUI::SmartComponent* inComponent)
{
    // Clearing both pointers makes Step return early and keeps the destructor from calling
    // RemoveListener on a dead component.
    if (inComponent != mDragged)
        return;
    stopTimer();
    mDragged = nullptr;
    mScrollComp = nullptr;
}

void MouseBoundsScroll::timerCallback()
{
    // No exception may leave a timer callback, as no caller there could handle it. Stopping the
    // timer keeps the same error from being logged every 33 ms; a later drag can start it again.
    try
    {
        Step();
    }
    catch (const std::exception& e)
    {
        stopTimer();
        NLOG("gui", kLogError, "[MouseBoundsScroll] ", GetListenerName(), " : ", e.what());
    }
    catch (...)
    {
        stopTimer();
        NLOG("gui", kLogError, "[MouseBoundsScroll] ", GetListenerName(), " : unknown error");
    }
}

// ---- MultiEnvAutoZoom --------------------------------------------------------------------------

MultiEnvAutoZoom* MultiEnvAutoZoom::Create(XmlNode* inElement, const std::string& inTitle,
                                           DUI::UIBuilderContext& ioContext)
{
    // Held by a unique_ptr so that a throw on a later child destroys the object, which also
    // unregisters it from the editors already added.
    auto zoom = std::make_unique<MultiEnvAutoZoom>(inTitle);
    for (XmlNode* child = inElement->first_node(); child; child = child->next_sibling())
    {
        // Comments and text between the elements are passed over rather than refused.
        if (child->type() != rapidxml::node_element)
            continue;
        const std::string element(child->name(), child->name_size());
        const XmlAttribute* nameAttribute = child->first_attribute("name");
        if (element != "comp" || !nameAttribute)
            throw CException("[MultiEnvAutoZoom] Unknown node " + element + ", or missing name attribute",
                             kZoomLocation, __LINE__);
        const std::string name = AttributeText(nameAttribute);
        DUI::SmartComponent* component = ioContext.FindComponent(name);
        if (!component)
            throw CException("The component " + name + " has not been found.", kZoomLocation, __LINE__);
        auto* owner = dynamic_cast<DraggablePoint::Owner*>(component);
        if (!owner)
            throw CException("[MultiEnvAutoZoom] Node " + element + " is not a DraggablePoint::Owner", kZoomLocation,
                             __LINE__);
        zoom->AddOwner(owner);
    }
    return zoom.release();
}

MultiEnvAutoZoom::MultiEnvAutoZoom(const std::string& inTitle) : DUI::ISmartComponentListener(inTitle)
{
    // The signal is registered by address and the slot captures this, so both depend on this
    // object staying where it is.
    DUI::Signals::RegisterSignal("SendLastPtPosition", &mSignalLastPtPosition);
    DUI::Slots::RegisterSlot<void()>("LastPtPositionAsked", std::function<void()>([this] {
                                         try
                                         {
                                             LastPtPositionAsked();
                                         }
                                         catch (const std::exception& e)
                                         {
                                             NLOG("gui", kLogError, "[MultiEnvAutoZoom] ", GetListenerName(), " : ",
                                                  e.what());
                                         }
                                     }));
}

MultiEnvAutoZoom::~MultiEnvAutoZoom()
{
    // Comes first so that no slot call can reach the list while it is being torn down.
    ExpireSlotConnections();
    for (const Editor& editor : mOwners)
        if (editor.mComponent)
            editor.mComponent->RemoveListener(this);
}

void MultiEnvAutoZoom::AddOwner(DraggablePoint::Owner* inOwner)
{
    if (!inOwner)
        return;
    // Told when an editor goes, so that a later request never reads it.
    auto* component = dynamic_cast<DUI::SmartComponent*>(inOwner);
    mOwners.push_back({inOwner, component});
    if (component)
        component->AddListener(this);
}

void MultiEnvAutoZoom::onSmartComponentDeleted(DUI::SmartComponent* inComponent)
{
    // Removes each entry of the component, so an editor listed twice leaves no stale pointer
    // behind.
    mOwners.erase(std::remove_if(mOwners.begin(), mOwners.end(),
                                 [inComponent](const Editor& inEditor) { return inEditor.mComponent == inComponent; }),
                  mOwners.end());
}

double MultiEnvAutoZoom::LastPointPosition() const
{
    // Ends of 2.5, 7 and 4 give 7; starting from 0 means a negative end is never reported. An
    // owner with no component is skipped, because nothing would tell this object of its deletion.
    double last = 0.0;
    for (const Editor& editor : mOwners)
        if (editor.mComponent)
            last = std::max(last, static_cast<double>(editor.mOwner->GetEndPosition()));
    return last;
}

void MultiEnvAutoZoom::LastPtPositionAsked()
{
    // The maximum is worked out anew on each request, so edits to the curves need no notice here.
    mSignalLastPtPosition(LastPointPosition());
}

} // namespace Norvane::JuceNorvaneLib
