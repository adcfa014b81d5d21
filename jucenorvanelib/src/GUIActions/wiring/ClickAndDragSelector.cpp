/*
 * Lets a user press one button and drag across others to give them the same toggle state. Create
 * finds the parent and the children named in the XML, and the selector listens to all of them. A
 * click on a registered button stores its state in mDragValue, DragOver copies that state to the
 * registered buttons under the pointer, and EndGesture sets the value back to -1, which means no
 * gesture. The components are not owned, so a deletion notice makes the selector let go of all of
 * them.
 */
#include "GUIActions/wiring/ClickAndDragSelector.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "widgets/Button.h"
#include "widgets/ButtonControlled.h"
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
    // Built from pointer and length because a rapidxml value need not be zero-terminated.
    return ApplyStringConstants(std::string(attribute->value(), attribute->value_size()), inContext.mStringConstants);
}

const char* const kCreate = "Norvane::JuceNorvaneLib::ClickAndDragSelector::Create";

} // namespace

ClickAndDragSelector* ClickAndDragSelector::Create(XmlNode* inElement, const std::string& inTitle,
                                                   DUI::UIBuilderContext& ioContext)
{
    const std::string parentName = Resolved(inElement, "parent-name", ioContext);
    DUI::SmartComponent* parent = ioContext.FindComponent(parentName);
    if (!parent)
        throw CException("Parentcomponent " + parentName + " not found for ClickAndDragSelector " + inTitle, kCreate,
                         __LINE__);
    // Held by a unique_ptr so that an exception from a missing child or from AddChild frees the
    // selector, whose destructor also removes the listeners added so far. Ownership passes to the
    // caller only at release.
    auto selector = std::make_unique<ClickAndDragSelector>(inTitle, parent);
    DUI::UIBuilderUtils::BuildExpandedChildren(
        inElement, ioContext, "children",
        [&](XmlNode* inChild) {
            const std::string name = Resolved(inChild, "component", ioContext);
            // Searched from the parent rather than the whole context, since DragOver looks for
            // buttons inside the parent only.
            DUI::SmartComponent* child = parent->GetChildComponent(name, true);
            if (!child)
                throw CException("Child component " + name + " not found for ClickAndDragSelector " + inTitle, kCreate,
                                 __LINE__);
            selector->AddChild(child);
        },
        DUI::UIBuilderUtils::kExpandNumericConstants);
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
    // Both the parent and the child list are emptied once a listened component is deleted, so no
    // dead component is touched here.
    if (mParent)
        mParent->RemoveListener(this);
    for (DUI::SmartComponent* child : mChildren)
        child->RemoveListener(this);
}

void ClickAndDragSelector::AddChild(DUI::SmartComponent* inChild)
{
    if (!inChild)
        return;
    // The click callback is what starts a gesture, so it has to arrive at the press; a click sent
    // on release would come after the drag. The check precedes both changes below, so a refused
    // component is neither stored nor listened to.
    if (!inChild->mClickOnMouseDown)
        throw CException("Button " + inChild->getName().toStdString() +
                             " should be trigonmousedown to be used on ClickAndDragSelector",
                         "Norvane::JuceNorvaneLib::ClickAndDragSelector::AddChild", __LINE__);
    mChildren.push_back(inChild);
    inChild->AddListener(this);
}

bool ClickAndDragSelector::IsChild(const DUI::SmartComponent* inComponent) const
{
    return inComponent && std::find(mChildren.begin(), mChildren.end(), inComponent) != mChildren.end();
}

void ClickAndDragSelector::onSmartComponentClicked(DUI::SmartComponent* inComponent, const juce::MouseEvent&)
{
    // The parent is listened to as well, and its own clicks must not start a gesture.
    if (!IsChild(inComponent))
        return;
    const char* const where = "Norvane::JuceNorvaneLib::ClickAndDragSelector::onSmartComponentClicked";
    if (auto* button = dynamic_cast<Button*>(inComponent))
    {
        // The state the button has when this callback runs becomes the paint value: 1 switches the
        // others on, 0 switches them off. Both are at least 0, which DragOver takes as a running
        // gesture.
        mDragValue = button->GetToggleState() ? 1.0f : 0.0f;
        NLOG("gui", kLogDebug, "actions/ClickAndDragSelector", __LINE__, " [ ", where, " ] ", "Click on button ",
             button->getName().toStdString(), " on the ClickAndDragSelector : ", mDragValue);
    }
}

void ClickAndDragSelector::DragOver(DUI::SmartComponent* inOrigin, const juce::MouseEvent& inEvent)
{
    // A gesture counts only from a press on a registered child, and only while the parent lives.
    if (!mParent || mDragValue < 0.0f || !IsChild(inOrigin))
        return;
    // The event is relative to the component that received it, while the hit test needs parent
    // coordinates.
    const juce::Point<int> where = inEvent.getEventRelativeTo(mParent).getPosition();
    juce::Component* under = mParent->getComponentAt(where);
    auto* candidate = dynamic_cast<Button*>(under);
    // Painting reaches the registered buttons only: a button that merely lies under the pointer
    // (a bypass, a menu) is not the user's row.
    if (!candidate || !IsChild(candidate) || candidate == inOrigin)
        return;
    const bool on = mDragValue > 0.0f;
    // Buttons already in the wanted state are left alone, so passing over one again sends no
    // second update. After a press that left its button on, an off button is switched on and an on
    // button is skipped.
    if (candidate->GetToggleState() == on)
        return;
    NLOG("gui", kLogInfo, "Drag on button ", inOrigin->getName().toStdString(), "->",
         candidate->getName().toStdString(), " on the ClickAndDragSelector : ", mDragValue);
    // The view changes first because the model is then updated from it. A plain Button has no such
    // update and only changes its look.
    candidate->SetToggleState(on);
    if (auto* bound = dynamic_cast<ButtonControlled*>(candidate))
        bound->UpdateModelFromView();
}

void ClickAndDragSelector::EndGesture(DUI::SmartComponent* inComponent, const juce::MouseEvent&)
{
    if (mEnding)
        return;
    mEnding = true;
    // Back to the idle value, so DragOver ignores further movement until the next click on a
    // registered button.
    mDragValue = -1.0f;
    mEnding = false;
    if (auto* bound = dynamic_cast<DUI::IViewControlled*>(inComponent))
        bound->mTooltipEnabled = true;
}

void ClickAndDragSelector::onSmartComponentDeleted(DUI::SmartComponent* inComponent)
{
    // Any listened component going away ends the selector's work.
    if (mParent && mParent != inComponent)
        mParent->RemoveListener(this);
    // The component being deleted is skipped in both removals; the others live on and must not
    // keep a pointer to this listener.
    for (DUI::SmartComponent* child : mChildren)
        if (child != inComponent)
            child->RemoveListener(this);
    // With no parent and no children, DragOver returns at once and the destructor has nothing left
    // to unregister.
    mParent = nullptr;
    mChildren.clear();
    mDragValue = -1.0f;
}

} // namespace Norvane::JuceNorvaneLib
