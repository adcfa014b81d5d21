/*
 * Shows a combo box's choices on a panel component found by name instead of in a popup menu.
 * Create reads the XML, the constructor attaches to the panel and its named buttons, and
 * UpdateAfterChildrenLoading turns the wanted position into fractions of the panel's parent.
 * Opening refreshes the item buttons, shows the panel and then places it; clicks come back through
 * the listener callbacks, which write the parameter and close the panel at once or by timer. The
 * open flag decides whether those clicks count. The panel and its buttons are borrowed pointers,
 * dropped when their deletion is announced.
 */
#include "widgets/ComboboxCustom.h"

#include "widgets/BoundController.h"
#include "widgets/Button.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "xml_tools.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;
using UIBuilderUtils::XmlAttribute;
using UIBuilderUtils::XmlNode;

namespace {

[[noreturn]] void BadPlacement(const std::string& inQuoted)
{
    NTHROW("bad placement for custom comp: \"" + inQuoted + "\"");
}

// The flags of one two-letter axis code; the second letter "O" places the panel outside.
int AxisCodeFlags(char inFirst, char inSecond)
{
    // Vertical codes use the low three bits (1 to 4) and horizontal ones multiples of 8 (8 to 32),
    // so one of each can be combined with a bitwise or and separated again by the masks in
    // ComputePlacement. A second letter other than "O" counts as inside.
    const bool outside = inSecond == 'O';
    switch (inFirst)
    {
    case 'T': return outside ? 1 : 2;
    case 'B': return outside ? 3 : 4;
    case 'L': return outside ? 8 : 16;
    case 'R': return outside ? 32 : 24;
    default: BadPlacement(std::string{inFirst, inSecond});
    }
}

// The fraction of a position in a parent's size; a parent without a size yet gives 0.
float FractionOf(float inPosition, int inSize)
{
    return inSize > 0 ? inPosition / static_cast<float>(inSize) : 0.0f;
}

} // namespace

// Reads one or two axis codes into flags. A centred axis is a single "C" and adds no bits, and an
// axis left out is centred too. "TOLI" gives 1 | 16 = 17, "CRO" gives 32, and both "C" and "CC"
// give 0. Malformed text throws.
int ComboboxCustom::ParsePlacement(const std::string& inText)
{
    if (inText == "0")
        return kExplicitPlacement;
    if (inText.empty())
        BadPlacement(std::string());
    int flags = 0;
    std::size_t used = 1;
    // "C" takes one letter where the other codes take two, so the second code starts at offset 1
    // or 2 accordingly.
    if (inText[0] != 'C')
    {
        if (inText.size() < 2)
            BadPlacement(inText);
        flags = AxisCodeFlags(inText[0], inText[1]);
        used = 2;
    }
    const std::string rest = inText.substr(used);
    if (rest.empty() || rest[0] == 'C')
        return flags;
    if (rest.size() == 1)
        BadPlacement(inText);
    return flags | AxisCodeFlags(rest[0], rest[1]);
}

// Builds the widget from its XML node, with the predefined style as a second source of attributes.
// The caller owns the returned object. The panel must already exist when this runs, because it is
// looked up by name here and the pointer is kept.
ComboboxCustom* ComboboxCustom::Create(XmlNode* inNode, const std::string& inName, IMidiAssignmentManager* inMidi,
                                       UIBuilderContext& ioContext)
{
    const ParametersAttributes parameters(inNode, inName, ioContext, "param");
    XmlNode* style = UIBuilderUtils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                            ioContext.mPredefinedStyles, ioContext.mStringConstants);

    const std::string panelName =
        UIBuilderUtils::GetRequiredStringAttribute("custom-comp", inNode, style, ioContext.mStringConstants, "");
    // Checked before the lookup so that a panel defined too late gets a message about the order of
    // definitions rather than a plain "not found".
    if (!ioContext.mRootComponent || ioContext.mRootComponent->GetLastChildName().empty())
        NTHROW("The RootComponent has not yet loaded its children so the custom component " + panelName +
               " cannot be found. \nPlease move the custom component definition outside of this component");
    SmartComponent* panel = ioContext.FindComponent(panelName);
    if (!panel)
        NTHROW("The custom component " + panelName + " has not been found.");

    // Reads one coordinate in whole pixels, cut toward zero; -1 means it was not given. The
    // absolute attribute wins if both are present. The relative flag is shared by x and y, so one
    // relative attribute sets it for the pair.
    const auto position = [&](const char* inAbsolute, const char* inRelative, bool& ioRelative) {
        const auto relative = UIBuilderUtils::GetOptionalDoubleAttribute(inRelative, inNode, style, ioContext);
        const auto absolute = UIBuilderUtils::GetOptionalDoubleAttribute(inAbsolute, inNode, style, ioContext);
        ioRelative = ioRelative || relative.first;
        if (absolute.first)
            return std::trunc(static_cast<float>(absolute.second));
        if (relative.first)
            return std::trunc(static_cast<float>(relative.second));
        return -1.0f;
    };
    bool relative = false;
    float x = position("custom-comp-x", "custom-comp-x-rel", relative);
    float y = position("custom-comp-y", "custom-comp-y-rel", relative);

    int placement = kExplicitPlacement;
    int margin = 0;
    if (XmlAttribute* text = UIBuilderUtils::GetAttribute("custom-comp-placement", inNode, style))
    {
        placement = ParsePlacement(::ApplyStringConstants(text->value(), ioContext.mStringConstants));
        // A placement code computes both coordinates itself, so explicit ones beside it are
        // refused rather than silently ignored.
        if (placement != kExplicitPlacement && (x != -1.0f || y != -1.0f))
            NTHROW(inName + " : custom-comp-placement is not compatible with custom-comp-{x|y}[-rel]");
        margin = std::max(0, UIBuilderUtils::GetIntAttributeBounded("padding-around-comp", inNode, style, 0, ioContext));
    }
    const bool changePosition = UIBuilderUtils::GetBoolAttribute("change-comp-pos", inNode, style, true, ioContext);
    if (placement != kExplicitPlacement)
    {
        x = y = -1.0f;
        relative = false;
    }
    // Held by a unique_ptr until the end because the attribute reading below can throw, and the
    // widget's destructor must then unregister it from the panel.
    auto widget = std::make_unique<ComboboxCustom>(inName, ioContext.mGenerator, parameters.mId, panel, x, y, relative,
                                                   changePosition, placement, margin);
    widget->SetComboboxAttributes(inNode, ioContext, parameters, inMidi);

    // The number is cut to an integer before the test, so 0.5 counts as false and 1 as true; a
    // missing attribute gives the default.
    const auto positive = [&](const char* inAttribute, bool inDefault) {
        const auto value = UIBuilderUtils::GetOptionalDoubleAttribute(inAttribute, inNode, style, ioContext);
        return value.first ? static_cast<int64_t>(value.second) > 0 : inDefault;
    };
    widget->mCloseOnClick = positive("close-on-click", true);
    widget->mSetItemText = UIBuilderUtils::GetBoolAttribute("set-item-text", inNode, style, false, ioContext);
    widget->mPanelText =
        UIBuilderUtils::GetStringAttribute("custom-comp-text", inNode, style, std::string(), ioContext.mStringConstants);
    widget->mCloseOnDoubleClick = positive("close-on-double-click", false);
    const int32_t delay = UIBuilderUtils::GetIntAttributeBounded("close-timer", inNode, style, -1, ioContext);
    // A missing close-timer reads as -1 and leaves the member's initial delay in place, while 0 is
    // accepted as a delay.
    if (delay >= 0)
        widget->mCloseDelay = delay;
    return widget.release();
}

ComboboxCustom::ComboboxCustom(const std::string& inName, IParameterControllerGenerator* inGenerator,
                               int32_t inParamId, SmartComponent* inPanel, float inX, float inY, bool inRelative,
                               bool inChangePosition, int inPlacement, int inMargin)
    : Combobox(inName, inGenerator, inParamId)
    , ISmartComponentListener(inName + "_Listener")
    , mPanel(inPanel)
    , mX(inX)
    , mY(inY)
    , mRelative(inRelative)
    , mChangePosition(inChangePosition)
    , mPlacement(inPlacement)
    , mMargin(inMargin)
{
    // Thrown before Attach, so no listener is registered for an object whose construction fails
    // here.
    if (!mPanel)
        NTHROW("The window associated to ComboboxCustom " + inName +
               " has not been found. It needs to be defined in the root XML");
    Attach();
}

// The panel and its buttons can outlive this widget and hold it as a listener, so it has to leave
// their lists before it goes.
ComboboxCustom::~ComboboxCustom()
{
    stopTimer();
    ForgetPanel();
}

// Registers with the panel and its optional close button, named after the panel with "_Close". A
// child that is missing or not a Button leaves the pointer null, which the other methods accept.
// The slots capture this object and test the panel at call time, since it may have been deleted by
// then.
void ComboboxCustom::Attach()
{
    mPanel->AddListener(this);
    mCloseButton = dynamic_cast<Button*>(mPanel->GetChildComponent(mPanel->GetName() + "_Close", true));
    if (mCloseButton)
        mCloseButton->AddListener(this);
    Slots::RegisterSlot("OpenCustomComp", std::function<void(const std::string&)>([this](const std::string&) {
                            OpenCustomPopup();
                        }));
    Slots::RegisterSlot("CloseCustomComp", std::function<void()>([this] {
                            if (mPanel)
                                mPanel->Close(std::string());
                        }));
    CollectItemButtons();
}

// Unregisters from everything still known, then clears the pointers. A second call therefore does
// nothing, which matters because both the panel's deletion and the destructor lead here.
void ComboboxCustom::ForgetPanel()
{
    for (Button* button : mItemButtons)
        if (button)
            button->RemoveListener(this);
    mItemButtons.clear();
    if (mCloseButton)
        mCloseButton->RemoveListener(this);
    mCloseButton = nullptr;
    if (mPanel)
        mPanel->RemoveListener(this);
    mPanel = nullptr;
}

// Rebuilds the button list from the parameter's current number of values. The old registrations
// are removed first so that a repeated call doesn't leave this object listening to buttons it no
// longer tracks.
void ComboboxCustom::CollectItemButtons()
{
    for (Button* button : mItemButtons)
        if (button)
            button->RemoveListener(this);
    mItemButtons.clear();
    if (!mPanel)
        return;
    IParameterController* controller = FindDefaultController(*this);
    const int count = controller ? std::max(0, controller->GetNbDiscreteValues()) : 0;
    for (int k = 1; k <= count; ++k)
    {
        auto* button = dynamic_cast<Button*>(mPanel->GetChildComponent(mPanel->GetName() + "_Item" + std::to_string(k), true));
        if (button)
            button->AddListener(this);
        // Null entries are kept so that the list position equals the item index. With three values
        // and no "_Item2", the list is {first, null, third}; leaving the gap out would make a
        // click on the third button choose item 1 instead of 2.
        mItemButtons.push_back(button);
    }
}

// ---- Placement -------------------------------------------------------------------------------------

std::pair<int, int> ComboboxCustom::ComputePlacement(int inComboX, int inComboY, int inParentWidth,
                                                     int inParentHeight) const
{
    const int W = getWidth();
    const int H = getHeight();
    const int w = mPanel ? mPanel->getWidth() : 0;
    const int h = mPanel ? mPanel->getHeight() : 0;
    const int p = mMargin;
    const int cx = inComboX;
    const int cy = inComboY;

    int y = 0;
    // The margin p lets the panel's border overlap the combo box. With cy = 100, H = 20, h = 60
    // and p = 5, the cases give 45 (above), 65 (bottoms aligned, extending up), 115 (below) and 95
    // (tops aligned, extending down); the centred default gives 80, without the margin.
    switch (mPlacement & 0x07)
    {
    case 1: y = cy - h + p; break;
    case 2: y = cy + H - h + p; break;
    case 3: y = cy + H - p; break;
    case 4: y = cy - p; break;
    default: y = cy + H / 2 - h / 2; break;
    }
    int x = 0;
    // The same scheme horizontally: 8 is left of the combo box, 16 aligns the right edges, 24
    // aligns the left edges and 32 is right of it.
    switch (mPlacement & 0x38)
    {
    case 8: x = cx - w + p; break;
    case 16: x = cx + W - w + p; break;
    case 24: x = cx - p; break;
    case 32: x = cx + W - p; break;
    default: x = cx + W / 2 - w / 2; break;
    }
    // A panel larger than its parent ends at a negative position, which the checks refuse.
    y = std::min(std::max(y, 0), inParentHeight - h);
    // With a parent 250 wide and a panel 120 wide, a computed x of 175 is pulled back to 130, and
    // one of -15 is raised to 0.
    x = std::min(std::max(x, 0), inParentWidth - w);
    return {x, y};
}

// Works out the panel's position and checks that each displayed item has a button. The coordinates
// come in as pixels and leave as fractions of the parent, so this conversion must be done only
// once for explicit coordinates.
void ComboboxCustom::UpdateAfterChildrenLoading()
{
    Combobox::UpdateAfterChildrenLoading();
    if (mChangePosition && mPanel)
    {
        juce::Component* parent = mPanel->getParentComponent();
        const int PW = parent ? parent->getWidth() : 0;
        const int PH = parent ? parent->getHeight() : 0;
        const int w = mPanel->getWidth();
        const int h = mPanel->getHeight();
        // The combo box and the panel may have different parents, so the combo box's origin is
        // converted into the coordinates of the panel's parent.
        const juce::Point<int> corner = parent ? parent->getLocalPoint(this, juce::Point<int>()) : getPosition();
        const int cx = corner.getX();
        const int cy = corner.getY();
        float x = mX;
        float y = mY;
        if (mPlacement == kExplicitPlacement)
        {
            // With neither coordinate given, the panel sits directly above the combo box, left
            // edges aligned.
            if (x == -1.0f && y == -1.0f)
            {
                x = static_cast<float>(cx);
                y = static_cast<float>(cy - h);
            }
            else if (mRelative)
            {
                x = static_cast<float>(cx) + x;
                y = static_cast<float>(cy) + y;
            }
        }
        else
        {
            const auto [px, py] = ComputePlacement(cx, cy, PW, PH);
            x = static_cast<float>(px);
            y = static_cast<float>(py);
        }
        // Placement codes were already clamped to the parent, so with them only an oversized panel
        // fails these checks. Explicit coordinates are not clamped and can fail on any side.
        if (x < 0.0f)
            NTHROW("Custom Component not well positionned - x:" + std::to_string(x));
        if (x + static_cast<float>(w) > static_cast<float>(PW))
            NTHROW("Custom Component too large - x:" + std::to_string(x) + " w:" + std::to_string(w) +
                   " pw:" + std::to_string(PW) + " for component " + GetName());
        if (y < 0.0f)
            NTHROW("Custom Component not well positionned - y:" + std::to_string(y));
        if (y + static_cast<float>(h) > static_cast<float>(PH))
            NTHROW("Custom Component too high - y:" + std::to_string(y) + " h:" + std::to_string(h) +
                   " ph:" + std::to_string(PH) + " for component " + GetName());
        // Fractions of the parent, so that the panel follows its resizing.
        mX = FractionOf(x, PW);
        mY = FractionOf(y, PH);
    }
    // Only items that are displayed need a button; an excluded one, mapped to -1, may lack it.
    // Button names count from 1, hence i + 1 in the message.
    for (std::size_t i = 0; i < mItemButtons.size(); ++i)
        if (!mItemButtons[i] && i < mParamToDisplay.size() && mParamToDisplay[i] != -1)
            NTHROW("The item has not been defined " + (mPanel ? mPanel->GetName() : std::string()) + "_Item" +
                   std::to_string(i + 1) + " for component " + GetName());
}

// Applies the stored fractions to the parent's present size and keeps the panel's own size. A
// fraction of 0.5, from x = 125 in a width of 250, gives 250 once the parent is 500 wide.
void ComboboxCustom::PlacePanel()
{
    if (!mChangePosition || !mPanel)
        return;
    juce::Component* parent = mPanel->getParentComponent();
    const int PW = parent ? parent->getWidth() : 0;
    const int PH = parent ? parent->getHeight() : 0;
    mPanel->setBounds(static_cast<int>(static_cast<float>(PW) * mX), static_cast<int>(static_cast<float>(PH) * mY),
                      mPanel->getWidth(), mPanel->getHeight());
}

void ComboboxCustom::UpdateRelativeChildBounds()
{
    Combobox::UpdateRelativeChildBounds();
    // A closed panel is left where it is, because OpenCustomPopup places it anew.
    if (mOpen)
        PlacePanel();
}

// ---- Opening and items -----------------------------------------------------------------------------

void ComboboxCustom::UpdateCustomItems()
{
    if (!mPanel)
        return;
    if (!mPanelText.empty())
        mPanel->SetText(mPanelText);
    const int index = GetParamIdxDisplayed();
    IParameterController* controller = FindDefaultController(*this);
    const std::vector<std::string> texts =
        mSetItemText && controller ? controller->GetTextArray() : std::vector<std::string>();
    for (std::size_t i = 0; i < mItemButtons.size(); ++i)
    {
        Button* button = mItemButtons[i];
        if (!button)
            continue;
        button->SetToggleState(static_cast<int>(i) == index);
        button->setEnabled(!IsItemDisabled(static_cast<int>(i)));
        // Excluded items are hidden. A button beyond the end of the mapping stays visible, since
        // nothing excludes it.
        button->setVisible(i >= mParamToDisplay.size() || mParamToDisplay[i] != -1);
        if (mSetItemText && i < texts.size())
            button->SetText(texts[i]);
    }
    if (index >= 0 && static_cast<std::size_t>(index) < mItemButtons.size() && mItemButtons[static_cast<std::size_t>(index)])
        mItemButtons[static_cast<std::size_t>(index)]->SetToggleState(true);
}

void ComboboxCustom::OpenCustomPopup()
{
    if (!mPanel)
        return;
    // A close still pending from the last choice must not close the panel opened now.
    stopTimer();
    mOpen = true;
    IParameterController* controller = FindDefaultController(*this);
    const int count = controller ? std::max(0, controller->GetNbDiscreteValues()) : 0;
    // The parameter's number of values may have changed since the buttons were collected, and list
    // positions must match item indices before they are refreshed.
    if (mItemButtons.size() != static_cast<std::size_t>(count))
        CollectItemButtons();
    UpdateCustomItems();
    mPanel->Open(std::string());
    PlacePanel();
}

void ComboboxCustom::ClosePanel()
{
    if (mPanel)
        mPanel->Close(std::string());
    mOpen = false;
}

// Writes an item inside an edit gesture, which SetParamIdx doesn't open itself. Item 2 of 5
// becomes 2 / 4 = 0.5; a parameter with one value or none uses 0, avoiding a division by zero. An
// unchanged value is written only when mForceNotify is set, but the gesture begins and ends either
// way.
void ComboboxCustom::ChooseItem(int inItemIndex)
{
    IParameterController* controller = FindDefaultController(*this);
    if (!controller)
        return;
    const int count = std::max(0, controller->GetNbDiscreteValues());
    const float value = count > 1 ? static_cast<float>(inItemIndex) / static_cast<float>(count - 1) : 0.0f;
    controller->BeginEdit();
    if (mForceNotify || value != controller->GetValue())
        SetParamIdx(inItemIndex);
    controller->EndEdit();
}

// Returns the position in the button list, which is also the item index, or -1 for null and for
// components that are not item buttons.
int ComboboxCustom::ItemIndexOf(SmartComponent* inComponent) const
{
    if (!inComponent)
        return -1;
    for (std::size_t i = 0; i < mItemButtons.size(); ++i)
        if (mItemButtons[i] && static_cast<SmartComponent*>(mItemButtons[i]) == inComponent)
            return static_cast<int>(i);
    return -1;
}

// ---- Mouse and notifications -----------------------------------------------------------------------

void ComboboxCustom::mouseDown(const juce::MouseEvent& inEvent)
{
    Guard("mouseDown", [&] {
        IParameterController* controller = FindDefaultController(*this);
        if (controller)
            controller->NotifyMouseDown(inEvent.mods.isRightButtonDown());
        const bool consumed = ShowsMidiLearnHighlight(*this);
        const bool enabled = isEnabled();
        const bool valid = controller != nullptr;
        if (enabled && !consumed && valid && !controller->GetTextArray().empty())
        {
            // Calls the SmartComponent handler and bypasses Combobox::mouseDown, which would bring
            // up the popup menu.
            SmartComponent::mouseDown(inEvent);
            OpenCustomPopup();
        }
        else if (!consumed)
        {
            NLOG("parameters", kLogError, "", NLOG_WATCH(enabled), NLOG_WATCH(valid));
        }
    });
}

void ComboboxCustom::onSmartComponentClicked(SmartComponent* inComponent, const juce::MouseEvent&)
{
    Guard("onSmartComponentClicked", [&] {
        // The flag drops as soon as a choice starts the closing delay, so further clicks on the
        // still visible panel are ignored.
        if (!mOpen || !inComponent)
            return;
        if ((inComponent == mPanel && mCloseOnClick) ||
            (mCloseButton && inComponent == static_cast<SmartComponent*>(mCloseButton)))
        {
            ClosePanel();
            return;
        }
        const int item = ItemIndexOf(inComponent);
        if (item < 0 || ShowsMidiLearnHighlight(*this))
            return;
        ChooseItem(item);
        // When a double click is what closes the panel, a single click still writes the item; the
        // panel stays open and its buttons are refreshed to show the new selection.
        if (mCloseOnDoubleClick)
            UpdateCustomItems();
        else
        {
            startTimer(mCloseDelay);
            mOpen = false;
        }
        Emit(mSignalClickOnItem, item);
    });
}

void ComboboxCustom::onSmartComponentDoubleClicked(SmartComponent* inComponent, const juce::MouseEvent&)
{
    Guard("onSmartComponentDoubleClicked", [&] {
        if (!mOpen || !mCloseOnDoubleClick)
            return;
        const int item = ItemIndexOf(inComponent);
        if (item < 0 || ShowsMidiLearnHighlight(*this))
            return;
        // If the preceding click already wrote this item, no second write happens unless
        // mForceNotify is set. The click signal is emitted again regardless.
        ChooseItem(item);
        startTimer(mCloseDelay);
        mOpen = false;
        Emit(mSignalClickOnItem, item);
    });
}

// Never refuses a change. It is used to notice the panel being hidden by something other than
// ClosePanel, so that the open flag doesn't stay set.
bool ComboboxCustom::canSmartComponentChangeVisibility(SmartComponent* inComponent, bool inVisible)
{
    if (inComponent && inComponent == mPanel && !inVisible && mOpen)
        mOpen = false;
    return true;
}

void ComboboxCustom::onSmartComponentDeleted(SmartComponent* inComponent)
{
    if (!inComponent)
        return;
    if (inComponent == mPanel)
    {
        // Its buttons are still alive here (a component tells its listeners before its children go).
        stopTimer();
        mOpen = false;
        ForgetPanel();
        return;
    }
    if (mCloseButton && inComponent == static_cast<SmartComponent*>(mCloseButton))
        mCloseButton = nullptr;
    // The entry is nulled, not erased, so the buttons after it keep their item indices.
    for (Button*& button : mItemButtons)
        if (button && static_cast<SmartComponent*>(button) == inComponent)
            button = nullptr;
}

// JUCE timers repeat until stopped, so stopping first makes this a single delayed close.
// Exceptions are logged here so that they don't escape into the message loop.
void ComboboxCustom::timerCallback()
{
    stopTimer();
    try
    {
        if (mPanel)
            mPanel->Close(std::string());
    }
    catch (const std::exception& e)
    {
        NLOG("gui", kLogError, "ComboboxCustom close timer of ", GetName(), " failed: ", e.what());
    }
    catch (...)
    {
        NLOG("gui", kLogError, "ComboboxCustom close timer of ", GetName(), " failed");
    }
}

} // namespace Norvane::JuceNorvaneLib
