/*
 * Places the children of a component one after another in a row or a column and keeps their sizes
 * and the container's in step. GetLayoutAttribute reads the XML element, the constructor hooks the
 * layout to the components as a listener, and InitAfterAllGUILoaded measures the items and runs
 * the first pass. ApplyLayout shares the container's length out among the items, while
 * ResizeLayout goes the other way and fits the container to its items. Both move children, which
 * can come back as resize notifications, so mApplying and mResizing mark the layout's own changes.
 * Each item's mLength holds its unrounded length between passes.
 */
#include "GUIActions/layout/Layout.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/SignalConnector.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "GUIActions/layout/TabbedGroup.h"
#include "math/ArithmeticExpression.h"
#include "xml_tools.h"

#include <algorithm>
#include <cmath>

namespace Norvane::JuceNorvaneLib {

using DeclarativeUI::SmartComponent;

namespace {

constexpr const char* kLayoutLocation = "Norvane::JuceNorvaneLib::Layout::GetLayoutAttribute";

// Being noreturn, it lets callers use a pointer after a failed lookup branch without a second
// test. The line number is passed in because __LINE__ here would name this helper.
[[noreturn]] void Fail(const std::string& inMessage, int inLine)
{
    throw CException(inMessage, kLayoutLocation, inLine);
}

std::string LayoutText(const rapidxml::xml_attribute<char>* inAttribute)
{
    // The size is passed because rapidxml text need not be zero-terminated.
    return std::string(inAttribute->value(), inAttribute->value_size());
}

int ReadLength(const rapidxml::xml_attribute<char>* inAttribute, const DeclarativeUI::UIBuilderContext& inContext)
{
    // String constants are replaced in the text first, then the result is evaluated as arithmetic,
    // so a constant may supply part of an expression.
    const double value = ArithmeticExpression::evaluate(::ApplyStringConstants(LayoutText(inAttribute), inContext.mStringConstants),
                                                        inContext.GetConstantsAndVariables());
    // Checked before the cast, since converting NaN or an out-of-range double to int is undefined.
    if (!std::isfinite(value) || value > INT_MAX || value < INT_MIN)
        Fail("Layout length out of range: " + LayoutText(inAttribute), __LINE__);
    // The fraction is cut off, not rounded: 12.9 gives 12.
    return static_cast<int>(value);
}

} // namespace

// ---- Reading the element ----------------------------------------------------------------------

LayoutAttributes Layout::GetLayoutAttribute(rapidxml::xml_node<char>* inElement,
                                            DeclarativeUI::UIBuilderContext& ioContext)
{
    LayoutAttributes result;
    const std::string node(inElement->name(), inElement->name_size());
    const auto boolWithConstants = [&](const char* inName, bool inDefault) {
        const rapidxml::xml_attribute<char>* attribute = inElement->first_attribute(inName);
        return attribute ? xml_tools::GetBoolAttributeWithConstants(attribute, node, ioContext.mNumericConstants)
                         : inDefault;
    };
    // A hosted build context can switch the element off; the attributes then keep their defaults
    // and no component is looked up.
    if (ioContext.mHosted && boolWithConstants("ignore-if-hosted", false))
        return result;

    // A named component must exist. Without the attribute the root component is taken unchecked;
    // if that is null, the first smartcomponent child fails to resolve below.
    if (const auto* attribute = inElement->first_attribute("component"))
    {
        const std::string name = ::ApplyStringConstants(LayoutText(attribute), ioContext.mStringConstants);
        result.mComponent = ioContext.FindComponent(name);
        if (!result.mComponent)
            Fail("The layout component " + name + " has not been found.", __LINE__);
    }
    else
        result.mComponent = ioContext.mRootComponent;
    if (const auto* attribute = inElement->first_attribute("tabbed-group"))
    {
        const std::string name = LayoutText(attribute);
        // The cast yields null for an action of another class too, so that case is reported just
        // like an unknown name.
        result.mTabbedGroup = dynamic_cast<TabbedGroup*>(ioContext.FindAction(name));
        if (!result.mTabbedGroup)
            Fail("The layout component " + name + " has not been found.", __LINE__);
    }
    result.mHorizontal = boolWithConstants("horizontal", false);
    if (const auto* attribute = inElement->first_attribute("listen-comps"))
        result.mListenComps = xml_tools::GetBoolAttribute(attribute, node);
    // Records the height the component has at this moment. Elsewhere in the class -1 stands for
    // "not fixed".
    if (boolWithConstants("fixed-height", false) && result.mComponent)
        result.mFixedHeight = result.mComponent->getHeight();
    if (boolWithConstants("fixed-width", false) && result.mComponent)
        result.mFixedWidth = result.mComponent->getWidth();
    result.mFitToScreen = boolWithConstants("fit-to-screen", false);

    const bool horizontal = result.mHorizontal;
    DeclarativeUI::UIBuilderUtils::ForEachChildNode(
        inElement, ioContext,
        [&](rapidxml::xml_node<char>* inChild) {
            const std::string name(inChild->name(), inChild->name_size());
            // These two node names are accepted but give no item at this point; a name other than
            // these and "smartcomponent" is an error.
            if (name == "group" || name == "replace")
                return;
            if (name != "smartcomponent")
                Fail("[LAYOUT] Unknown node " + name, __LINE__);
            const rapidxml::xml_attribute<char>* titleAttribute = inChild->first_attribute("title");
            xml_tools::CheckRequiredAttribute(titleAttribute, kLayoutLocation, __LINE__, "title");
            const std::string title = ::ApplyStringConstants(LayoutText(titleAttribute), ioContext.mStringConstants);
            // The child must be a direct one because JUCE bounds are relative to the parent, and
            // the layout computes positions in the container's coordinates.
            SmartComponent* component = result.mComponent ? result.mComponent->GetChildComponent(title, false) : nullptr;
            if (!component)
                Fail("The layout child component " + title +
                         " has not been found. Must be a DIRECT child of layout component " +
                         (result.mComponent ? result.mComponent->getName().toStdString() : std::string()),
                     __LINE__);
            LayoutItem item;
            item.mComponent = component;
            const auto childBool = [&](const rapidxml::xml_attribute<char>* inAttribute) {
                return xml_tools::GetBoolAttributeWithConstants(inAttribute, name, ioContext.mNumericConstants);
            };
            // The first of fixed-length, fixed-width and fixed-height that is present decides, and
            // the later ones are not read. The force-update attribute counts only next to
            // fixed-length.
            if (const auto* fixedLength = inChild->first_attribute("fixed-length"))
            {
                item.mFixed = childBool(fixedLength);
                if (const auto* force = inChild->first_attribute("force-update"))
                    item.mForceUpdate = childBool(force);
            }
            else if (const auto* fixedWidth = inChild->first_attribute("fixed-width"))
            {
                // Only the length along the layout's direction is managed per item, so a width
                // makes sense only in a row and a height only in a column.
                if (!horizontal)
                    Fail("Can't have items with fixed-width in a vertical layout. Prefer to use fixed-length instead "
                         "of fixed-width or fixed-height.",
                         __LINE__);
                item.mFixed = childBool(fixedWidth);
            }
            else if (const auto* fixedHeight = inChild->first_attribute("fixed-height"))
            {
                if (horizontal)
                    Fail("Can't have items with fixed-height in an horizontal layout. Prefer to use fixed-length "
                         "instead of fixed-width or fixed-height.",
                         __LINE__);
                item.mFixed = childBool(fixedHeight);
            }
            if (const auto* minLength = inChild->first_attribute("min-length"))
                item.mMinLength = ReadLength(minLength, ioContext);
            if (const auto* maxLength = inChild->first_attribute("max-length"))
                item.mMaxLength = ReadLength(maxLength, ioContext);
            else if (const auto* minWidth = inChild->first_attribute("min-width"))
            {
                if (!horizontal)
                    Fail("Can't have items with min-width in a vertical layout. Prefer to use min-length instead of "
                         "min-width or min-height.",
                         __LINE__);
                item.mMinLength = ReadLength(minWidth, ioContext);
            }
            else if (const auto* minHeight = inChild->first_attribute("min-height"))
            {
                if (horizontal)
                    Fail("Can't have items with min-height in an horizontal layout. Prefer to use min-length instead "
                         "of min-width or min-height.",
                         __LINE__);
                item.mMinLength = ReadLength(minHeight, ioContext);
            }
            if (const auto* keepRatio = inChild->first_attribute("keep-ratio"))
            {
                item.mKeepRatio = childBool(keepRatio);
                // A keep-ratio item gets its length from the container's cross size, which would
                // contradict a fixed or minimum length. An explicit false value is accepted beside
                // either.
                if (item.mKeepRatio && (item.mFixed || item.mMinLength > 0))
                    Fail("Layout item  " + title + ": can't have both \"keep-ratio\" and (\"fixed-length\" or "
                                                   "\"min-length\")",
                         __LINE__);
            }
            // A starting value from the current size; InitAfterAllGUILoaded measures it again.
            item.mLength = static_cast<float>(horizontal ? component->getWidth() : component->getHeight());
            result.mItems.push_back(item);
        },
        0);
    if (result.mTabbedGroup)
    {
        // The group's page indices are used as item indices: they must match one to one.
        const auto& tabs = result.mTabbedGroup->GetTabs();
        // The size test comes first so that mItems[i] stays in range. The order counts as well:
        // page i must be the very component of item i.
        bool matched = tabs.size() == result.mItems.size();
        for (size_t i = 0; matched && i < tabs.size(); ++i)
            matched = tabs[i].mPage == result.mItems[i].mComponent;
        if (!matched)
            Fail("The pages of the tabbed group " + result.mTabbedGroup->GetName() +
                     " do not match the items of the layout", __LINE__);
    }
    return result;
}

// ---- Construction -----------------------------------------------------------------------------

Layout::Layout(const std::string& inTitle, LayoutAttributes inAttributes)
    : ISmartComponentListener(inTitle)
    , mComponent(inAttributes.mComponent)
    , mItems(std::move(inAttributes.mItems))
    , mTabbedGroup(inAttributes.mTabbedGroup)
    , mHorizontal(inAttributes.mHorizontal)
    , mFixedHeight(inAttributes.mFixedHeight)
    , mFixedWidth(inAttributes.mFixedWidth)
    , mListenComps(inAttributes.mListenComps)
    , mFitToScreen(inAttributes.mFitToScreen)
{
    // Items must have a non-null component here; GetLayoutAttribute fails before it would add one
    // without. The container may be null.
    for (LayoutItem& item : mItems)
    {
        item.mComponent->mRelativeBoundsMode = 0;
        item.mComponent->AddListener(this);
    }
    if (mComponent)
        mComponent->AddListener(this);
    // Both slots capture this, so their connections must end before the object does; the
    // destructor sees to that first.
    RegisterSlot("resizelayout", std::function<void()>([this]() { ResizeLayout(mComponent); }));
    RegisterSlot("resize-end", std::function<void(int)>([this](int inIndex) {
                     // The index comes from a peer (a tabbed group's page): one beyond the items is ignored.
                     if (inIndex >= 0 && inIndex < static_cast<int>(mItems.size()))
                         ResizeLayout(mItems[static_cast<size_t>(inIndex)].mComponent);
                 }));
}

Layout::~Layout()
{
    ExpireSlotConnections();
    // No item matches null, so the listener is removed from each of them and from the container.
    Forget(nullptr);
}

void Layout::Forget(SmartComponent* inGoing)
{
    // A component that is being deleted is skipped and not called again. Afterwards the item list
    // is empty and the container null, which makes ApplyLayout and ResizeLayout return at once.
    for (LayoutItem& item : mItems)
        if (item.mComponent != inGoing)
            item.mComponent->RemoveListener(this);
    if (mComponent && mComponent != inGoing)
        mComponent->RemoveListener(this);
    mItems.clear();
    mComponent = nullptr;
}

// ---- Measures ---------------------------------------------------------------------------------

int Layout::MainLength(const juce::Component* inComponent) const
{
    return mHorizontal ? inComponent->getWidth() : inComponent->getHeight();
}

int Layout::CrossLength(const juce::Component* inComponent) const
{
    return mHorizontal ? inComponent->getHeight() : inComponent->getWidth();
}

int Layout::InitialMainLength(const SmartComponent* inComponent) const
{
    // Index 2 is the width and 3 the height. ApplyLayout multiplies this unscaled length by the
    // container's scale.
    return inComponent->mInitialBounds[mHorizontal ? 2 : 3];
}

bool Layout::IsMainAxisFixed() const
{
    return mHorizontal ? mFixedWidth != -1 : mFixedHeight != -1;
}

bool Layout::IsItemVisible(const LayoutItem& inItem)
{
    // Reads the requested flag and not JUCE's isVisible(), so lengths and positions follow what
    // was asked of the component even where the two differ.
    return inItem.mComponent->mRequestedVisibility;
}

float Layout::VisibleLengthSum() const
{
    // Adds the unrounded mLength values, which can differ from the pixel widths or heights the
    // components have now.
    float sum = 0.0f;
    for (const LayoutItem& item : mItems)
        if (IsItemVisible(item))
            sum += item.mLength;
    return sum;
}

int Layout::ItemIndexByName(const SmartComponent* inComponent) const
{
    // Matches by name, not by pointer; the first of several equal names wins, and -1 means no
    // match.
    for (size_t i = 0; i < mItems.size(); ++i)
        if (mItems[i].mComponent->getName() == inComponent->getName())
            return static_cast<int>(i);
    return -1;
}

int Layout::GetLayoutWidth()
{
    if (mFixedWidth != -1)
        return mFixedWidth;
    // A row adds up its visible items, while a column takes the widest item, hidden ones included.
    // With visible widths 100 and 50 and a hidden 30, a row gives 150 and a column 100.
    int result = 0;
    for (const LayoutItem& item : mItems)
    {
        if (mHorizontal && IsItemVisible(item))
            result += item.mComponent->getWidth();
        else if (!mHorizontal)
            result = std::max(result, item.mComponent->getWidth());
    }
    // A row without visible items still gets a width of 1.
    return mHorizontal ? std::max(1, result) : result;
}

int Layout::GetLayoutHeight()
{
    if (mFixedHeight != -1)
        return mFixedHeight;
    // The same rule with the axes swapped: a column adds visible heights and is at least 1, a row
    // takes the tallest item, hidden or not.
    int result = 0;
    for (const LayoutItem& item : mItems)
    {
        if (!mHorizontal && IsItemVisible(item))
            result += item.mComponent->getHeight();
        else if (mHorizontal)
            result = std::max(result, item.mComponent->getHeight());
    }
    return mHorizontal ? result : std::max(1, result);
}

void Layout::SetLayoutSize(int inWidth, int inHeight)
{
    if (mComponent && (mHorizontal || mFixedHeight <= 0))
        mComponent->SetSize(inWidth, inHeight);
}

void Layout::SetChildBounds(SmartComponent* inComponent, int inX, int inY, int inWidth, int inHeight)
{
    inComponent->setBounds(inX, inY, inWidth, inHeight);
}

// ---- Arranging --------------------------------------------------------------------------------

void Layout::ApplyLayout(bool inStretch)
{
    if (!mComponent)
        return;
    // The old value is restored at the end because this method can be re-entered through a resize
    // notification; clearing the flag outright would end the outer pass's protection early.
    const bool wasApplying = mApplying;
    mApplying = true;
    const float scale = mComponent->GetScale();
    const float total = VisibleLengthSum();
    const float available = static_cast<float>(MainLength(mComponent));
    // Positive when the visible items are too long for the container, negative when there is room
    // left over.
    float excess = total - available;
    const float cross = static_cast<float>(CrossLength(mComponent));

    float flexSum = 0.0f;
    for (LayoutItem& item : mItems)
    {
        const bool visible = IsItemVisible(item);
        if (item.IsFlexible())
        {
            if (visible)
                flexSum += item.mLength;
        }
        else if (item.mKeepRatio)
        {
            float length = item.mLength;
            const float itemCross = static_cast<float>(CrossLength(item.mComponent));
            // Scales the length with the cross size: an item 40 long and 20 across in a container
            // 30 across becomes 60 long, and the excess grows by 20. A zero cross size counts as
            // 1, which avoids a division by zero.
            if (itemCross != cross)
                length = (cross != 0.0f ? cross * item.mLength : item.mLength) / (itemCross != 0.0f ? itemCross : 1.0f);
            if (visible)
                excess += length - item.mLength;
            item.mLength = length;
        }
        else
            item.mLength = scale * static_cast<float>(InitialMainLength(item.mComponent));
    }
    // What the flexible items may occupy together. In a container of 300 with a fixed item of 100
    // and flexible ones of 150 and 100, the excess is 50 and the target 250 - 50 = 200.
    const float target = std::max(0.0f, flexSum - std::min(flexSum, excess));
    for (LayoutItem& item : mItems)
    {
        if (!item.IsFlexible())
            continue;
        // Shares the target in proportion: 150 and 100 become 120 and 80. If the target is below
        // 1, the lengths turn into fractions such as 0.6 and 0.4, so the proportions survive a
        // container shrunk to nothing and grow back later. Hidden flexible items are scaled too,
        // though they do not count in the sum.
        if (flexSum >= 1.0f)
            item.mLength = (target >= 1.0f ? item.mLength * target : item.mLength) / flexSum;
        else if (target >= 1.0f)
            item.mLength = item.mLength * target;
    }

    // Carries the rounding error from item to item so that pixels neither pile up nor go missing.
    // Three items of 33.33 become 33, 34 and 33, which fills 100.
    int position = 0;
    float accumulated = 0.0f;
    float error = 0.0f;
    for (LayoutItem& item : mItems)
    {
        int length = 0;
        if (item.mFixed)
        {
            // The whole-pixel value is written back to mLength, so a fixed item adds no rounding
            // error of its own.
            length = static_cast<int>(scale * static_cast<float>(InitialMainLength(item.mComponent)));
            item.mLength = static_cast<float>(length);
        }
        else if (item.mKeepRatio)
            length = static_cast<int>(item.mLength);
        else
        {
            const float rounded = std::trunc(std::round(item.mLength + error));
            // Limits are scaled like the lengths, and the maximum wins over a larger minimum. The
            // item's mLength stays unlimited, so what a limit cuts off moves on as error: with 150
            // wanted and a maximum of 100, the next flexible item gets 50 more.
            const float low = scale * static_cast<float>(item.mMinLength);
            const float high = scale * static_cast<float>(item.mMaxLength);
            length = static_cast<int>(std::min(high, std::max(rounded, low)));
        }
        // Without stretching, the item keeps its own size across the layout.
        const int itemCross = inStretch ? static_cast<int>(cross) : CrossLength(item.mComponent);
        if (mHorizontal)
        {
            mComponent->UpdateChildRelativeBounds(item.mComponent, position, 0, length, itemCross);
            SetChildBounds(item.mComponent, position, 0, length, itemCross);
        }
        else
        {
            mComponent->UpdateChildRelativeBounds(item.mComponent, 0, position, itemCross, length);
            SetChildBounds(item.mComponent, 0, position, itemCross, length);
        }
        // A hidden item is placed as well but takes no room, so the next one starts at the same
        // position. The position advances by the size the component really has after setBounds,
        // which keeps neighbours touching.
        if (IsItemVisible(item))
        {
            accumulated += item.mLength;
            position += MainLength(item.mComponent);
            error = accumulated - static_cast<float>(position);
        }
    }
    mApplying = wasApplying;
}

void Layout::ResizeLayout(SmartComponent* inComponent)
{
    // The argument only has to be non-null; the result does not depend on which component it is.
    if (!mComponent || !inComponent)
        return;
    const bool wasResizing = mResizing;
    mResizing = true;
    // The largest cross size among items that are visible now. Visible items of 100 x 20 and 50 x
    // 30 in a row give a container of 150 x 30, unless the width is fixed.
    int crossMax = 0;
    for (const LayoutItem& item : mItems)
        if (item.mComponent->isVisible())
            crossMax = std::max(crossMax, CrossLength(item.mComponent));
    const int width = mHorizontal ? GetLayoutWidth() : crossMax;
    const int height = mHorizontal ? crossMax : GetLayoutHeight();
    // The qualified call runs NDrawable's own version even if a derived class overrides it. It
    // comes before the loop because the children are stretched to the container's new cross size;
    // the component's own SetSize is left to SetLayoutSize after they are placed.
    mComponent->NDrawable::SetSize(width, height);
    int position = 0;
    for (const LayoutItem& item : mItems)
    {
        SmartComponent* child = item.mComponent;
        if (mHorizontal)
        {
            // Children keep their length along the layout here; only their position and cross size
            // change.
            const int childWidth = child->getWidth();
            mComponent->UpdateChildRelativeBounds(child, position, 0, childWidth, mComponent->getHeight());
            SetChildBounds(child, position, 0, childWidth, mComponent->getHeight());
        }
        else
        {
            const int childHeight = child->getHeight();
            mComponent->UpdateChildRelativeBounds(child, 0, position, mComponent->getWidth(), childHeight);
            SetChildBounds(child, 0, position, mComponent->getWidth(), childHeight);
        }
        if (IsItemVisible(item))
        {
            position += MainLength(child);
            NLOG("gui", kLogInfo, mHorizontal ? "update width of layout " : "update height of layout ", position,
                 " by adding component ", child->getName().toStdString());
        }
    }
    SetLayoutSize(width, height);
    mResizing = wasResizing;
}

// ---- Notifications ----------------------------------------------------------------------------

void Layout::onSmartComponentResized(SmartComponent* inComponent)
{
    if (!mListenComps || !inComponent)
        return;
    const float scale = mComponent ? mComponent->GetScale() : 1.0f;
    // Refreshes the fixed items before anything is summed: with mForceUpdate the present size
    // counts, otherwise the scaled initial one.
    for (LayoutItem& item : mItems)
        if (item.mFixed)
            item.mLength = item.mForceUpdate ? static_cast<float>(MainLength(item.mComponent))
                                             : scale * static_cast<float>(InitialMainLength(item.mComponent));
    // The container itself changed, so its new length is shared out among the items.
    if (inComponent == mComponent)
    {
        ApplyLayout(true);
        // With a fixed main axis the new size becomes the fixed size to keep from now on, and the
        // container is not fitted to its items.
        if (IsMainAxisFixed())
        {
            (mHorizontal ? mFixedWidth : mFixedHeight) = MainLength(mComponent);
            return;
        }
        if (!mResizing && mComponent)
        {
            // Setting the size can notify this method again; the flag stops that nested call from
            // resizing the container once more.
            mResizing = true;
            const int length = static_cast<int>(VisibleLengthSum());
            if (mHorizontal)
                mComponent->SetSize(length, mComponent->getHeight());
            else
                mComponent->SetSize(mComponent->getWidth(), length);
            mResizing = false;
        }
        return;
    }
    // An item that changed during one of the layout's own passes needs no answer, and reacting
    // would start the passes over.
    if (mApplying || mResizing)
        return;
    const auto found = std::find_if(mItems.begin(), mItems.end(),
                                    [&](const LayoutItem& inItem) { return inItem.mComponent == inComponent; });
    if (found == mItems.end())
        return;
    const float newLength = static_cast<float>(MainLength(inComponent));
    // With a free main axis the other items keep their lengths and the container grows or shrinks
    // by the difference.
    if (!IsMainAxisFixed())
    {
        found->mLength = newLength;
        ResizeLayout(inComponent);
        return;
    }
    float total = 0.0f;
    for (const LayoutItem& item : mItems)
        total += item.mLength;
    // Hidden items count in the total. The new length is held between 0 and the total less 1, so
    // one item cannot take everything.
    const float value = std::max(0.0f, std::min(newLength, total - 1.0f));
    const float oldLength = found->mLength;
    const float delta = value - oldLength;
    found->mLength += delta;
    // The others give up the difference in proportion to their lengths. With 100, 60 and 40,
    // growing the first to 130 takes 18 and 12, leaving 42 and 28 and the same total of 200. Fixed
    // items count in this sum but are not changed.
    const float others = total - oldLength;
    // With nothing else to take the length from, the others stay as they are.
    if (others != 0.0f)
        for (LayoutItem& item : mItems)
            if (&item != &*found && !item.mFixed)
                item.mLength -= item.mLength * delta / others;
    // Items keep their cross size in this pass; ResizeLayout then works out the container's cross
    // size from them.
    ApplyLayout(false);
    ResizeLayout(inComponent);
}

bool Layout::canSmartComponentChangeVisibility(SmartComponent* inComponent, bool)
{
    // Never refuses the change; the query only serves as an occasion to lay out again. With a
    // tabbed group this is left to the "resize-end" slot, which the group's signal triggers.
    if (!mTabbedGroup && mListenComps)
        onSmartComponentResized(inComponent);
    return true;
}

void Layout::onSmartComponentDeleted(SmartComponent* inComponent)
{
    // Losing one item ends the whole layout: Forget unhooks it from the remaining components and
    // drops them all.
    if (inComponent != mComponent)
        Forget(inComponent);
}

void Layout::InitAfterAllGUILoaded(DeclarativeUI::UIBuilder*)
{
    // Cleared on both ways out, which is why the exception is caught and thrown on.
    mInitialising = true;
    try
    {
        if (mTabbedGroup)
        {
            if (!DeclarativeUI::SignalConnector(mTabbedGroup, this).Connect("ChangeFinishedForComponent", "resize-end"))
                throw CException(std::string("Cannot connect signal ") + "ChangeFinishedForComponent" +
                                     " from TabbedGroup to slot " + "resize-end" + " from Layout",
                                 "Norvane::JuceNorvaneLib::Layout::InitAfterAllGUILoaded", __LINE__);
        }
        // Measured again because sizes may have changed since the element was read.
        for (LayoutItem& item : mItems)
            item.mLength = static_cast<float>(MainLength(item.mComponent));
        if (mComponent)
        {
            // A recorded size of 0 is not used here, although IsMainAxisFixed would count it as
            // fixed; the visible sum is taken instead.
            const int fixed = mHorizontal ? mFixedWidth : mFixedHeight;
            const int length = fixed > 0 ? fixed : static_cast<int>(VisibleLengthSum());
            if (mHorizontal)
                mComponent->SetSize(length, mComponent->getHeight());
            else
                mComponent->SetSize(mComponent->getWidth(), length);
            // ResizeLayout settles the container's size first, since ApplyLayout reads its length
            // and cross size to share them out and stretch the items.
            ResizeLayout(mComponent);
            ApplyLayout(true);
        }
    }
    catch (...)
    {
        mInitialising = false;
        throw;
    }
    mInitialising = false;
}

} // namespace Norvane::JuceNorvaneLib
