/*
 * Builds two kinds of layout action from XML elements and applies them to components that already
 * exist in the builder context. The Create functions resolve component names and throw on an
 * unknown one, so the constructors receive ready pointers. The first action turns a parameter's
 * discrete index into a layout name, then into stored fractions, then into pixel positions. The
 * second tries its rules in order on each call of Reposition and ends at the first one that
 * returns true. Both hold raw pointers to the components they listen to, so the deletion callbacks
 * must clear these before the destructors unregister.
 */
#include "GUIActions/wiring/Positionners.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/IParameterController.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "math/ArithmeticExpression.h"
#include "xml_tools.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

namespace Norvane::JuceNorvaneLib {

namespace DUI = DeclarativeUI;

namespace {

using XmlNode = rapidxml::xml_node<char>;
using XmlAttribute = rapidxml::xml_attribute<char>;

// Built from pointer and size because rapidxml strings point into the parsed text and are not
// zero-terminated under every parse flag.
std::string NameOf(const XmlNode* inNode)
{
    return std::string(inNode->name(), inNode->name_size());
}

std::string PositionValueOf(const XmlAttribute* inAttribute)
{
    return std::string(inAttribute->value(), inAttribute->value_size());
}

// The value of a required attribute, as written.
std::string RequiredPositionAttribute(const XmlNode* inNode, const char* inName)
{
    const XmlAttribute* attribute = inNode->first_attribute(inName);
    // Must come before the value is read, since first_attribute gives null for a missing attribute
    // and PositionValueOf dereferences its argument.
    xml_tools::CheckRequiredAttribute(attribute, __FILE__, __LINE__, inName);
    return PositionValueOf(attribute);
}

// The child elements of that name, in document order.
template <typename Function>
void ForEachChild(XmlNode* inNode, const char* inName, Function&& inFunction)
{
    // Looks at direct children only; comments and text nodes fail the type test, and the name
    // comparison is case-sensitive.
    for (XmlNode* child = inNode->first_node(); child; child = child->next_sibling())
        if (child->type() == rapidxml::node_element && NameOf(child) == inName)
            inFunction(child);
}

// The longest decimal number the text starts with ("0.5px" gives 0.5); 0 when it starts with none.
float LeadingNumber(const std::string& inText)
{
    // end marks the accepted prefix and grows only when a further part of the number is complete,
    // so a broken tail never spoils what came before it.
    size_t end = 0;
    if (end < inText.size() && (inText[end] == '-' || inText[end] == '+'))
        ++end;
    const size_t digitsStart = end;
    while (end < inText.size() && std::isdigit(static_cast<unsigned char>(inText[end])))
        ++end;
    size_t mantissaDigits = end - digitsStart;
    if (end < inText.size() && inText[end] == '.')
    {
        size_t fraction = end + 1;
        while (fraction < inText.size() && std::isdigit(static_cast<unsigned char>(inText[fraction])))
            ++fraction;
        mantissaDigits += fraction - end - 1;
        // A point counts if it has digits on at least one side: "5." and ".5" are taken whole,
        // while a lone "." leaves end before it and gives 0 below.
        if (fraction - end - 1 > 0 || end > digitsStart)
            end = fraction;
    }
    if (mantissaDigits == 0)
        return 0.0f;
    if (end < inText.size() && (inText[end] == 'e' || inText[end] == 'E'))
    {
        size_t exponent = end + 1;
        if (exponent < inText.size() && (inText[exponent] == '-' || inText[exponent] == '+'))
            ++exponent;
        const size_t exponentDigits = exponent;
        while (exponent < inText.size() && std::isdigit(static_cast<unsigned char>(inText[exponent])))
            ++exponent;
        // An exponent mark without digits is left out, so "2em" reads as 2 and "1e+" as 1.
        if (exponent > exponentDigits)
            end = exponent;
    }
    const float value = std::strtof(inText.substr(0, end).c_str(), nullptr);
    // A number too large for a float, such as "1e999", comes back from strtof as infinity and is
    // turned into 0, so no infinite offset reaches the conversion to int.
    return std::isfinite(value) ? value : 0.0f;
}

// Rounds halves upwards, also for negative values: 2.5 gives 3 and -2.5 gives -2.
float Nearest(float inValue)
{
    return std::floor(inValue + 0.5f);
}

} // namespace

// ---- Positionner ---------------------------------------------------------------------------------

Positionner* Positionner::Create(XmlNode* inElement, const std::string& inTitle, DUI::UIBuilderContext& ioContext)
{
    const std::string parentName = RequiredPositionAttribute(inElement, "parent");
    DUI::SmartComponent* parent = ioContext.FindComponent(parentName);
    if (!parent)
        NTHROW(inTitle + ": Component " + parentName + " not found.");
    const DUI::ParametersAttributes parameters(inElement, inTitle, ioContext, "param");
    const auto constants = ioContext.GetConstantsAndVariables();

    std::vector<Layout> layouts;
    ForEachChild(inElement, "layout", [&](XmlNode* inLayout) {
        Layout layout;
        layout.mName = RequiredPositionAttribute(inLayout, "name");
        // The order list refers to layouts by name, so a name must identify one layout. The same
        // name check is made for components inside a layout, where a second placement would
        // override the first.
        for (const Layout& other : layouts)
            if (other.mName == layout.mName)
                NTHROW("[Positionner] " + inTitle + " - layout " + layout.mName + " already found");
        ForEachChild(inLayout, "component", [&](XmlNode* inPlaced) {
            Placement placement;
            placement.mName = RequiredPositionAttribute(inPlaced, "name");
            for (const Placement& other : layout.mPlacements)
                if (other.mName == placement.mName)
                    NTHROW("[Positionner] " + inTitle + " - layout " + layout.mName + " - component " +
                           placement.mName + " already found");
            DUI::SmartComponent* component = ioContext.FindComponent(placement.mName);
            if (!component)
                NTHROW("Component " + placement.mName + " not found for Positionner " + inTitle);
            // Coordinates are arithmetic expressions that may use the builder's constants,
            // evaluated once here; only the resulting fraction is kept.
            const double x = ArithmeticExpression::evaluate(RequiredPositionAttribute(inPlaced, "x"), constants);
            const double y = ArithmeticExpression::evaluate(RequiredPositionAttribute(inPlaced, "y"), constants);
            // The position is kept relative to the parent's size: a parent without one gives none.
            const juce::Component* holder = component->getParentComponent();
            if (!holder || holder->getWidth() <= 0 || holder->getHeight() <= 0)
                NTHROW("[Positionner] " + inTitle + " - layout " + layout.mName + " - component " + placement.mName +
                       " has no parent with a size");
            // With x = 50 in a holder 200 wide the fraction is 0.25; if the holder later grows to
            // 400, UpdateViewFromModel places the component at 100.
            placement.mRelativeX = static_cast<float>(x / holder->getWidth());
            placement.mRelativeY = static_cast<float>(y / holder->getHeight());
            // The attribute states the opposite of the stored flag; without it the placement keeps
            // its default and shows the component.
            if (const XmlAttribute* hide = inPlaced->first_attribute("hide"))
                placement.mVisible = !xml_tools::GetBoolAttribute(hide, NameOf(inPlaced));
            placement.mComponent = component;
            layout.mPlacements.push_back(std::move(placement));
        });
        layouts.push_back(std::move(layout));
    });

    // The order list is separate from the layout definitions: its position n answers to parameter
    // index n. A name may occur in it more than once, so several parameter items can share one
    // layout.
    XmlNode* orderNode = inElement->first_node("layouts");
    xml_tools::CheckRequiredNode(orderNode, __FILE__, __LINE__, "layouts");
    std::vector<std::string> order;
    ForEachChild(orderNode, "item", [&](XmlNode* inItem) { order.push_back(RequiredPositionAttribute(inItem, "name")); });

    return new Positionner(inTitle, ioContext.mGenerator, parameters.mId, std::move(layouts), std::move(order),
                           parent);
}

Positionner::Positionner(const std::string& inTitle, DUI::IParameterControllerGenerator* inGenerator,
                         int32_t inParamId, std::vector<Layout> inLayouts, std::vector<std::string> inLayoutOrder,
                         DUI::SmartComponent* inParent)
    : DUI::ISmartComponentListener(inTitle),
      DUI::IViewControlled(inGenerator, inParamId, nullptr),
      mLayouts(std::move(inLayouts)),
      mLayoutOrder(std::move(inLayoutOrder)),
      mParent(inParent),
      mParamId(inParamId)
{
    IParameterController* controller = GetParameterController(inParamId);
    const int32_t count = controller->GetNbDiscreteValues();
    if (!controller->IsDiscrete() || count < 1)
        NTHROW("[Positionner] " + inTitle + " : associated parameter should be discrete");
    // Every index needs exactly one entry, so a parameter with 3 values requires 3 items in the
    // order list.
    if (static_cast<size_t>(count) != mLayoutOrder.size())
        NTHROW("[Positionner] " + inTitle + " : expected " + std::to_string(count) + " layouts children");
    for (const std::string& name : mLayoutOrder)
        if (std::none_of(mLayouts.begin(), mLayouts.end(), [&](const Layout& l) { return l.mName == name; }))
            NTHROW("[Positionner] " + inTitle + " - layout " + name + " not found");
    // Registered last, after all checks: a constructor that throws runs no destructor, and the
    // parent would be left with a pointer to a destroyed listener.
    if (mParent)
        mParent->AddListener(this);
}

Positionner::~Positionner()
{
    if (mParent)
        mParent->RemoveListener(this);
}

// Goes from index to name to layout on each call and recomputes pixels from the holder's current
// size, so it can be repeated after any resize. Components that the chosen layout does not name
// keep their visibility and position.
void Positionner::UpdateViewFromModel(int32_t /*inParamId*/)
{
    const int32_t count = static_cast<int32_t>(mLayoutOrder.size());
    if (count == 0)
        return;
    const int32_t index = std::clamp(GetParameterController(mParamId)->GetDiscreteIndex(), 0, count - 1);
    const std::string& name = mLayoutOrder[static_cast<size_t>(index)];
    const auto layout =
        std::find_if(mLayouts.begin(), mLayouts.end(), [&](const Layout& inLayout) { return inLayout.mName == name; });
    if (layout == mLayouts.end())
        return;
    for (const Placement& placement : layout->mPlacements)
    {
        // The safe pointer turns null once its component is destroyed, so that placement is
        // skipped and the rest of the layout is still applied.
        DUI::SmartComponent* component = placement.mComponent.getComponent();
        if (!component)
            continue;
        component->setVisible(placement.mVisible);
        const juce::Component* holder = component->getParentComponent();
        if (!holder)
            continue;
        // The fraction is scaled by the present size and cut towards zero: 0.333 of 100 gives 33.
        // Width and height are passed on unchanged, as a layout sets position only.
        const int x = static_cast<int>(std::trunc(static_cast<float>(holder->getWidth()) * placement.mRelativeX));
        const int y = static_cast<int>(std::trunc(static_cast<float>(holder->getHeight()) * placement.mRelativeY));
        component->setBounds(x, y, component->getWidth(), component->getHeight());
    }
}

void Positionner::onSmartComponentResized(DUI::SmartComponent* inComponent)
{
    // Fractions are resolved against each component's own holder, but only a resize of the
    // component named as parent triggers a new pass.
    if (inComponent == mParent)
        UpdateViewFromModel(mParamId);
}

void Positionner::onSmartComponentDeleted(DUI::SmartComponent* inComponent)
{
    // Without this the destructor would call RemoveListener on a component that no longer exists.
    if (inComponent == mParent)
        mParent = nullptr;
}

void Positionner::InitAfterAllGUILoaded(DUI::UIBuilder*)
{
    UpdateViewFromModel(mParamId);
}

// ---- RelativePositionner -------------------------------------------------------------------------

RelativePositionner::Info RelativePositionner::GetInfo(XmlNode* inNode, const std::string& inTitle,
                                                       DUI::UIBuilderContext& ioContext)
{
    // Component names and the direction word go through string constant substitution, while offset
    // and the boolean attributes are read as written.
    const auto resolved = [&](const XmlAttribute* inAttribute) {
        return ApplyStringConstants(PositionValueOf(inAttribute), ioContext.mStringConstants);
    };
    const auto component = [&](const std::string& inName) {
        DUI::SmartComponent* found = ioContext.FindComponent(inName);
        if (!found)
            NTHROW("Component " + inName + " not found for Positionner " + inTitle);
        return found;
    };

    // A rule without a reference places nothing: it may name only its condition, and then holds
    // the component where it is while that condition holds (no later rule moves it).
    const XmlAttribute* reference = inNode->first_attribute("reference_comp");
    Info info;
    if (!reference)
    {
        // An attribute that would place the component is rejected instead of being silently
        // ignored when there is no reference.
        for (const char* placing : {"direction", "offset", "adapt_size", "adapt_visibility"})
            if (inNode->first_attribute(placing))
                NTHROW("reference_comp is mandatory for repositionner " + inTitle);
        if (const XmlAttribute* condition = inNode->first_attribute("if_comp"))
            info.mCondition = component(resolved(condition));
        return info;
    }
    // From here on, attributes left out keep the defaults of Info: above the reference, offset 0,
    // own size kept, visibility copied from the reference.
    info.mReference = component(resolved(reference));
    if (const XmlAttribute* direction = inNode->first_attribute("direction"))
    {
        const std::string word = resolved(direction);
        if (word == "top")
            info.mDirection = kTop;
        else if (word == "bottom")
            info.mDirection = kBottom;
        else if (word == "left")
            info.mDirection = kLeft;
        else if (word == "right")
            info.mDirection = kRight;
        else
            NTHROW("Direction " + word + " unknown for Positionner " + inTitle);
    }
    // The offset is a factor of the positioned component's own size, not pixels, and any unit
    // written after the number is dropped.
    if (const XmlAttribute* offset = inNode->first_attribute("offset"))
        info.mOffset = LeadingNumber(PositionValueOf(offset));
    if (const XmlAttribute* adaptSize = inNode->first_attribute("adapt_size"))
        info.mAdaptSize = xml_tools::GetBoolAttribute(adaptSize, NameOf(inNode));
    if (const XmlAttribute* adaptVisibility = inNode->first_attribute("adapt_visibility"))
        info.mAdaptVisibility = xml_tools::GetBoolAttribute(adaptVisibility, NameOf(inNode));
    if (const XmlAttribute* condition = inNode->first_attribute("if_comp"))
        info.mCondition = component(resolved(condition));
    return info;
}

RelativePositionner* RelativePositionner::Create(XmlNode* inElement, const std::string& inTitle,
                                                 DUI::UIBuilderContext& ioContext)
{
    const XmlAttribute* comp = inElement->first_attribute("comp");
    xml_tools::CheckRequiredAttribute(comp, __FILE__, __LINE__, "comp");
    const std::string name = ApplyStringConstants(PositionValueOf(comp), ioContext.mStringConstants);
    DUI::SmartComponent* positioned = ioContext.FindComponent(name);
    if (!positioned)
        NTHROW("Component " + name + " not found for Positionner " + inTitle);

    std::vector<Info> rules;
    // Document order is the order in which the rules are tried, so a condition child without
    // if_comp ends the search for those after it.
    ForEachChild(inElement, "condition",
                 [&](XmlNode* inCondition) { rules.push_back(GetInfo(inCondition, inTitle, ioContext)); });
    // Without condition children the element itself is read as the single rule; with them, of its
    // own attributes only comp is used.
    if (rules.empty())
        rules.push_back(GetInfo(inElement, inTitle, ioContext));
    return new RelativePositionner(inTitle, positioned, std::move(rules));
}

RelativePositionner::RelativePositionner(const std::string& inTitle, DUI::SmartComponent* inPositioned,
                                         std::vector<Info> inRules)
    : DUI::ISmartComponentListener(inTitle), mPositioned(inPositioned), mRules(std::move(inRules))
{
    // The slot runs the same pass as the listener callbacks, so a connected signal can request it
    // too.
    RegisterSlot<void()>("reposition", std::function<void()>([this] { Reposition(); }));
    for (const Info& rule : mRules)
        for (DUI::SmartComponent* listened : {rule.mReference, rule.mCondition})
            if (listened && mListened.insert(listened).second)
                listened->AddListener(this);
}

RelativePositionner::~RelativePositionner()
{
    // The slot's function captures this, so its connections are ended first, before the members it
    // uses are destroyed.
    ExpireSlotConnections();
    for (DUI::SmartComponent* listened : mListened)
        listened->RemoveListener(this);
}

void RelativePositionner::Reposition()
{
    // Moving the component tells its own listeners, which may lead back here.
    if (mRepositioning)
        return;
    mRepositioning = true;
    try
    {
        for (const Info& rule : mRules)
            if (ApplyRule(rule))
                break;
    }
    catch (...)
    {
        // The flag must be cleared on an exception as well, or each later call would return at
        // once and the component would never be placed again.
        mRepositioning = false;
        throw;
    }
    mRepositioning = false;
}

// Returns true when the rule settles the matter, even if nothing moves, and false when the next
// rule should be tried. Once stopped, or with the positioned component gone, every rule returns
// false and the pass has no effect.
bool RelativePositionner::ApplyRule(const Info& inRule)
{
    DUI::SmartComponent* positioned = mPositioned.getComponent();
    if (mStopped || !positioned)
        return false;
    // A rule without a condition component always passes this test, which makes it suitable as the
    // last, general rule.
    if (inRule.mCondition && !inRule.mCondition->mRequestedVisibility)
        return false;
    if (!inRule.mReference)
        return true;
    const DUI::SmartComponent& reference = *inRule.mReference;
    if (inRule.mAdaptVisibility)
        positioned->setVisible(reference.mRequestedVisibility);
    // Read after the visibility has been copied from the reference. A hidden component is not
    // moved, yet the rule counts as used, so no later rule runs.
    if (!positioned->mRequestedVisibility)
        return true;

    // Bounds are relative to each component's parent and are not converted, so the result lies
    // beside the reference only when both share the same parent origin.
    const juce::Rectangle<int> p = positioned->getBounds();
    const juce::Rectangle<int> r = reference.getBounds();
    int x = p.getX();
    int y = p.getY();
    int w = p.getWidth();
    int h = p.getHeight();
    switch (inRule.mDirection)
    {
    case kTop:
    case kBottom:
        // Vertical placement computes y and, if the size is adapted, takes left edge and width
        // from the reference; otherwise x and width stay as they were.
        if (inRule.mAdaptSize)
        {
            x = r.getX();
            w = r.getWidth();
        }
        // A positive offset moves down in both directions. With a height of 20, offset 0.25 and a
        // reference from y = 100 to 140, top gives 100 - 20 + 5 = 85, which overlaps by 5, and
        // bottom gives 145. A gap above needs a negative offset.
        y = (inRule.mDirection == kTop ? r.getY() - p.getHeight() : r.getBottom()) +
            static_cast<int>(Nearest(static_cast<float>(p.getHeight()) * inRule.mOffset));
        break;
    case kLeft:
    case kRight:
    // Any value other than the named ones is handled as right, because only kLeft selects the
    // other side below.
    default:
        if (inRule.mAdaptSize)
        {
            y = r.getY();
            h = r.getHeight();
        }
        // Uses the component's own width, so with width 40, offset 0.1 and a reference from x =
        // 200 to 300, left gives 164 and right gives 304.
        x = (inRule.mDirection == kLeft ? r.getX() - p.getWidth() : r.getRight()) +
            static_cast<int>(Nearest(static_cast<float>(p.getWidth()) * inRule.mOffset));
        break;
    }
    positioned->setBounds(x, y, w, h);
    return true;
}

void RelativePositionner::onSmartComponentDeleted(DUI::SmartComponent* inComponent)
{
    // Nothing resets this flag, so the loss of one listened component ends all rules, including
    // those that do not use it.
    mStopped = true;
    // Keeps the destructor from unregistering at a destroyed component; the loop below likewise
    // clears each rule pointer to it.
    mListened.erase(inComponent);
    for (Info& rule : mRules)
    {
        if (rule.mReference == inComponent)
            rule.mReference = nullptr;
        if (rule.mCondition == inComponent)
            rule.mCondition = nullptr;
    }
}

} // namespace Norvane::JuceNorvaneLib
