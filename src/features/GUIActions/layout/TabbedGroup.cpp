/*
 * Shows one page out of several and keeps the toggle buttons in step with it. A click, a slot or a
 * parameter leads to SetActivePage, which closes the other pages, opens the chosen one and signals
 * the change; a group with a single tab is an on/off switch handled by SetSingleTabState. The
 * controlled groups take the page from a parameter and write clicks back to it. The resizable
 * groups also fit a base component around the shown page, and the sliding group moves the pages
 * with a timer. Components are not owned, and the deletion of a tab's button or page empties the
 * group.
 */
#include "GUIActions/layout/TabbedGroup.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilder.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "math/ArithmeticExpression.h"
#include "widgets/BlurableComponent.h"
#include "widgets/Button.h"
#include "xml_tools.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace Norvane::JuceNorvaneLib {

using DeclarativeUI::SmartComponent;

namespace {

std::string ElementName(rapidxml::xml_node<char>* inElement)
{
    // The name may lack a closing zero, so its length is used.
    return std::string(inElement->name(), inElement->name_size());
}

// The attribute as an expression over the GUI constants, truncated; inDefault when absent.
int ReadExpression(rapidxml::xml_attribute<char>* inAttribute, int inDefault,
                   const DeclarativeUI::UIBuilderContext& inContext)
{
    if (!inAttribute)
        return inDefault;
    const std::string text = ::ApplyStringConstants(
        std::string(inAttribute->value(), inAttribute->value_size()), inContext.mStringConstants);
    const double value = ArithmeticExpression::evaluate(text, inContext.GetConstantsAndVariables());
    // Casting a value outside the range of int is undefined, so NaN, infinities and values too
    // large count as absent.
    if (!std::isfinite(value) || value > INT_MAX || value < INT_MIN)
        return inDefault;
    return static_cast<int>(value);
}

// Null is allowed, since a tab may lack its button or its page. CloseComponent does the same.
void OpenComponent(SmartComponent* inComponent)
{
    if (inComponent)
        inComponent->Open(std::string());
}

void CloseComponent(SmartComponent* inComponent)
{
    if (inComponent)
        inComponent->Close(std::string());
}

} // namespace

// ---- TabbedGroup ------------------------------------------------------------------------------

TabbedGroup::TabbedGroup(const std::string& inTitle) : ISmartComponentListener(inTitle)
{
    RegisterSignal("SwitchVisible", &mSwitchVisible);
    RegisterSignal("SwitchVisibleByClick", &mSwitchVisibleByClick);
    RegisterSignal("ChangeFinished", &mChangeFinished);
    RegisterSignal("ChangeFinishedForComponent", &mChangeFinishedForComponent);
    // Opens everything without touching the toggle states or sending a signal, so the group still
    // has its chosen button.
    RegisterSlot("AllVisible", std::function<void()>([this]() {
                     for (const Tab& tab : mTabs)
                     {
                         OpenComponent(tab.mButton);
                         OpenComponent(tab.mPage);
                     }
                 }));
    RegisterSlot("SetActive", std::function<void(int)>([this](int inIndex) { SetActivePage(inIndex, false); }));
}

TabbedGroup::~TabbedGroup()
{
    // Slots go first, so that no signal can reach the group while it lets go of its components.
    ExpireSlotConnections();
    ForgetComponents(nullptr);
}

// Each component is added once even if it serves several tabs, so the single RemoveListener in
// ForgetComponents is enough.
void TabbedGroup::Listen(SmartComponent* inComponent)
{
    if (!inComponent || std::find(mListened.begin(), mListened.end(), inComponent) != mListened.end())
        return;
    inComponent->AddListener(this);
    mListened.push_back(inComponent);
}

// Pass the component being deleted, which is then not called any more, or null to leave all of
// them. The tabs and the off page go too, since they hold the same pointers.
void TabbedGroup::ForgetComponents(SmartComponent* inGoing)
{
    // The others are still alive: a gone one told us at once, and we then forgot them all.
    for (SmartComponent* component : mListened)
        if (component != inGoing)
            component->RemoveListener(this);
    mListened.clear();
    mTabs.clear();
    mOffPage = nullptr;
}

void TabbedGroup::InitFromXml(rapidxml::xml_node<char>* inElement, const std::string&,
                              DeclarativeUI::UIBuilderContext&)
{
    const std::string node = ElementName(inElement);
    if (auto* attribute = inElement->first_attribute("select-on-mouse-entry"))
        mSelectOnMouseEntry = xml_tools::GetBoolAttribute(attribute, node);
    if (auto* attribute = inElement->first_attribute("set-active-on-show"))
        mSetActiveOnShow = xml_tools::GetBoolAttribute(attribute, node);
    // Text that is not a number is read as 0, the first tab. Without the attribute the value -1
    // stands for "no such tab".
    if (auto* attribute = inElement->first_attribute("all-off-idx"))
        mAllOffIndex = static_cast<int>(std::strtol(std::string(attribute->value(), attribute->value_size()).c_str(),
                                                    nullptr, 10));
}

void TabbedGroup::AddTab(Button* inButton, SmartComponent* inPage, SmartComponent* inOffPage)
{
    // An off page makes the group a two-state switch, which has no room for a further tab. The
    // test comes before any change, so a failed call leaves the group as it was.
    if (mOffPage)
        throw CException("Cannot add another connection when using a tabbed group controlled by one toggle for "
                         "component " + mName,
                         "Norvane::JuceNorvaneLib::TabbedGroup::AddTab", __LINE__);
    const int index = static_cast<int>(mTabs.size());
    mTabs.push_back({inButton, inPage});
    const auto registerTabSlots = [this](int inIndex) {
        RegisterSlot("HidePage_" + std::to_string(inIndex),
                     std::function<void()>([this, inIndex]() { HidePage(inIndex); }));
        RegisterSlot("SetActivePage_" + std::to_string(inIndex),
                     std::function<void()>([this, inIndex]() { SetActivePage(inIndex, false); }));
    };
    // The slots are named by position, so the order of the AddTab calls decides which tab
    // "SetActivePage_1" means.
    registerTabSlots(index);
    if (inButton)
    {
        Listen(inButton);
        // The first tab starts chosen and the others start closed, so the group has one open page
        // as soon as it has a tab.
        inButton->SetToggleState(index == 0);
    }
    if (inPage)
    {
        Listen(inPage);
        if (index == 0)
            inPage->Open(std::string());
        else
            inPage->Close(std::string());
    }
    if (inOffPage)
    {
        mOffPage = inOffPage;
        Listen(inOffPage);
        // With an off page there is one tab but two states, so index 1 needs slots as well:
        // "SetActivePage_0" switches off and "SetActivePage_1" switches on.
        registerTabSlots(1);
    }
}

// Called after the pages have changed. A click sends its own signal in addition to the general
// ones, so a receiver connected to both hears of a click twice.
void TabbedGroup::EmitSwitched(int inIndex, bool inByClick)
{
    if (inByClick)
        mSwitchVisibleByClick(inIndex);
    mSwitchVisible(inIndex);
    mChangeFinishedForComponent(inIndex);
}

// Index 0 means off and any higher index on when there is a single tab. Otherwise the index must
// name a tab. A wrong one throws before anything has changed, and in an empty group that is every
// index.
void TabbedGroup::SetActivePage(int inIndex, bool inByClick)
{
    if (mTabs.size() == 1)
    {
        SetSingleTabState(inIndex > 0);
        return;
    }
    if (inIndex < 0 || inIndex >= static_cast<int>(mTabs.size()))
        throw CException("Idx " + std::to_string(inIndex) + " not valid for tabbed button group " + mName,
                         "Norvane::JuceNorvaneLib::TabbedGroup::SetActivePage", __LINE__);
    // The others are closed before the chosen page is opened, so two pages are not open together,
    // and a page shared by two tabs ends up open.
    for (int i = 0; i < static_cast<int>(mTabs.size()); ++i)
    {
        if (i == inIndex)
            continue;
        const Tab& tab = mTabs[static_cast<size_t>(i)];
        if (tab.mButton)
            tab.mButton->SetToggleState(false);
        CloseComponent(tab.mPage);
    }
    const Tab& chosen = mTabs[static_cast<size_t>(inIndex)];
    if (chosen.mButton)
        chosen.mButton->SetToggleState(true);
    OpenComponent(chosen.mPage);
    EmitSwitched(inIndex, inByClick);
}

// On shows the tab's page and hides the off page, off does the reverse. Only mChangeFinished is
// sent, which carries no index, so receivers of the indexed signals hear nothing from here.
void TabbedGroup::SetSingleTabState(bool inOn)
{
    if (mOffPage)
    {
        if (inOn)
            mOffPage->Close(std::string());
        else
            mOffPage->Open(std::string());
    }
    if (!mTabs.empty())
    {
        const Tab& tab = mTabs.front();
        if (tab.mButton)
            tab.mButton->SetToggleState(inOn);
        if (inOn)
            OpenComponent(tab.mPage);
        else
            CloseComponent(tab.mPage);
    }
    mChangeFinished();
}

// Reads the button's toggle state, so the button must already have taken its new state when this
// is called.
void TabbedGroup::OnButtonChanged(SmartComponent* inComponent)
{
    auto* button = dynamic_cast<Button*>(inComponent);
    if (!button)
        return;
    if (mTabs.size() == 1)
    {
        SetSingleTabState(button->GetToggleState());
        return;
    }
    for (int i = 0; i < static_cast<int>(mTabs.size()); ++i)
        if (mTabs[static_cast<size_t>(i)].mButton == button)
        {
            // A button that went off leads to the all-off tab if one is set: with an all-off index
            // of 0, switching off button 2 shows tab 0. Without one the same tab is chosen again,
            // which puts the button back on.
            const int target = (mAllOffIndex == -1 || button->GetToggleState()) ? i : mAllOffIndex;
            // The qualified name runs the base version. In a controlled group the parameter has
            // not been written yet, and that group's own SetActivePage would show the old page
            // again.
            TabbedGroup::SetActivePage(target, true);
            return;
        }
}

void TabbedGroup::onSmartComponentClicked(SmartComponent* inComponent, const juce::MouseEvent&)
{
    // With selection on mouse entry the button was already handled when the pointer came in.
    if (mSelectOnMouseEntry)
        return;
    // Pages are listened to as well, so a click is taken only when it comes from a tab's button.
    for (const Tab& tab : mTabs)
        if (tab.mButton && tab.mButton == inComponent)
        {
            OnButtonChanged(inComponent);
            return;
        }
}

void TabbedGroup::onSmartComponentMouseEnter(SmartComponent* inComponent, const juce::MouseEvent&)
{
    if (mSelectOnMouseEntry)
        OnButtonChanged(inComponent);
}

void TabbedGroup::onSmartComponentDeleted(SmartComponent* inComponent)
{
    // Losing one component empties the whole group. After that the index checks treat every tab as
    // absent.
    ForgetComponents(inComponent);
}

// Closes the button together with its page. No other tab is chosen and no signal is sent. A wrong
// index is logged here, while SetActivePage throws.
void TabbedGroup::HidePage(int inIndex)
{
    if (inIndex < 0 || inIndex >= static_cast<int>(mTabs.size()))
    {
        NLOG("gui", kLogError, NLOG_LOCATION, "Inavlid index for TabbedGroup::HidePage ", "\n[LOG] ## ", "inIdx",
             " = ", inIndex, "\n[LOG] ## ", "mName", " = ", mName);
        return;
    }
    const Tab& tab = mTabs[static_cast<size_t>(inIndex)];
    CloseComponent(tab.mButton);
    CloseComponent(tab.mPage);
}

// ---- TabbedGroupControlled --------------------------------------------------------------------

TabbedGroupControlled::TabbedGroupControlled(const std::string& inTitle,
                                             DeclarativeUI::IParameterControllerGenerator* inGenerator,
                                             int32_t inParamId)
    : TabbedGroup(inTitle), IViewControlled(inGenerator, inParamId, nullptr)
{
    using DeclarativeUI::Slots;
    Slots::RegisterSlot("ActivateParameter", std::function<void(int)>([this](int inIndex) {
                            // The parameter is written first and the page is then switched by the
                            // base version, with the index that was asked for.
                            WriteTab(inIndex);
                            TabbedGroup::SetActivePage(inIndex, false);
                        }));
    // The number of discrete values is read once, here, so the "ActivateParameterIdx_" slots match
    // the parameter as it is at construction. Without a controller there are none.
    const int count = GetItemCount();
    for (int i = 0; i < count; ++i)
        Slots::RegisterSlot("ActivateParameterIdx_" + std::to_string(i), std::function<void()>([this, i]() {
                                WriteTab(i);
                                TabbedGroup::SetActivePage(i, false);
                            }));
    Slots::RegisterSlot("ResetParameter", std::function<void()>([this]() {
                            if (IParameterController* controller = Controller())
                                WriteValue(controller->GetDefaultValue());
                            // The index is read back from the parameter, so the page follows what
                            // the controller holds after the reset.
                            TabbedGroup::SetActivePage(GetIndexFromParameter(), false);
                        }));
    Slots::RegisterSlot("RefreshParameter", std::function<void()>(
                                                [this]() { TabbedGroup::SetActivePage(GetIndexFromParameter(), false); }));
}

// A group is bound to one parameter, the first entry. Null when there is none, which the callers
// check.
IParameterController* TabbedGroupControlled::Controller()
{
    return GetEntries().empty() ? nullptr : GetEntries().front().mController.get();
}

int TabbedGroupControlled::GetItemCount()
{
    IParameterController* controller = Controller();
    return controller ? controller->GetNbDiscreteValues() : 0;
}

int TabbedGroupControlled::GetIndexFromParameter()
{
    IParameterController* controller = Controller();
    const int count = GetItemCount();
    if (!controller || count < 1)
        return 0;
    const double product = static_cast<double>(count) * controller->GetValue();
    // Stays at this lowest value for NaN and for products beyond int, and the clamp then makes it
    // 0.
    int index = INT_MIN;
    if (std::isfinite(product) && product >= INT_MIN && product <= INT_MAX)
        index = static_cast<int>(product);
    return std::clamp(index, 0, count - 1);
}

// Wraps the change in BeginEdit and EndEdit. The catch block closes the edit and clears mWriting
// before passing the exception on, so a failed write does not leave either of them open.
void TabbedGroupControlled::WriteValue(float inValue)
{
    IParameterController* controller = Controller();
    if (!controller)
        return;
    // The write comes back through UpdateViewFromModel, which the caller's own switch follows.
    mWriting = true;
    try
    {
        controller->BeginEdit();
        controller->SetValue(inValue, true);
        controller->EndEdit();
    }
    catch (...)
    {
        controller->EndEdit();
        mWriting = false;
        throw;
    }
    mWriting = false;
}

// Spreads the tabs from 0 to 1 so that GetIndexFromParameter finds the same tab again: tab 2 of 4
// is written as 0.667, and 4 times that is 2.67, which gives 2. One value or none is written as 0,
// which avoids dividing by zero.
void TabbedGroupControlled::WriteTab(int inIndex)
{
    const int count = GetItemCount();
    WriteValue(count <= 1 ? 0.0f : static_cast<float>(inIndex) / static_cast<float>(count - 1));
}

void TabbedGroupControlled::InitAfterAllGUILoaded(DeclarativeUI::UIBuilder*)
{
    // Tells the receivers the starting index once the GUI is loaded. The pages are not changed
    // here.
    mSwitchVisible(GetIndexFromParameter());
    mInitialised = true;
}

// A group with one tab has two states, on and off, and so needs a parameter with two values. With
// more tabs each value must have its own.
void TabbedGroupControlled::CheckConsistency()
{
    const int items = GetItemCount();
    const size_t tabs = GetTabs().size();
    if (tabs == 1)
    {
        if (items != 2)
            throw CException("Parameter used for tabbed group '" + mName + "' with 2 elements should have 2 items "
                             "instead of " + std::to_string(items),
                             "Norvane::JuceNorvaneLib::TabbedGroupControlled::CheckConsistency", __LINE__);
    }
    else if (static_cast<int>(tabs) != items)
        throw CException("There is not as many parameter id as buttons in the tabbed group '" + mName +
                             "'. comp: " + std::to_string(tabs) + " param: " + std::to_string(items),
                         "Norvane::JuceNorvaneLib::TabbedGroupControlled::CheckConsistency", __LINE__);
}

// The index passed in is ignored, because the parameter decides. To choose a page, write the
// parameter first, as the "ActivateParameter" slot does.
void TabbedGroupControlled::SetActivePage(int, bool)
{
    if (!IsFrozen())
        UpdateViewFromModel(GetParamIdFromIdx(0));
}

// A single tab takes any index, since there SetActivePage only asks whether it is above 0.
bool TabbedGroupControlled::HasPage(int inIndex) const
{
    const size_t count = GetTabs().size();
    return count == 1 || (inIndex >= 0 && static_cast<size_t>(inIndex) < count);
}

void TabbedGroupControlled::UpdateViewFromModel(int32_t)
{
    // A parameter change is no place to throw: a value beyond the tabs (or a group whose pages
    // are gone) changes nothing.
    const int index = GetIndexFromParameter();
    if (!IsFrozen() && HasPage(index))
        TabbedGroup::SetActivePage(index, false);
}

void TabbedGroupControlled::OnButtonChanged(SmartComponent* inComponent)
{
    // The base goes first because it settles the toggle states, from which the value to write is
    // then read.
    TabbedGroup::OnButtonChanged(inComponent);
    auto* button = dynamic_cast<Button*>(inComponent);
    if (!button)
        return;
    const auto& tabs = GetTabs();
    if (tabs.size() == 1)
    {
        // The values 1 and 0 match the two states: with two discrete values they are read back as
        // index 1 and index 0.
        if (tabs.front().mButton)
            WriteValue(tabs.front().mButton->GetToggleState() ? 1.0f : 0.0f);
        return;
    }
    // After the base's switch the chosen tab's button is the one left on, so its position is
    // written. This also covers a click that led to the all-off tab.
    for (size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i].mButton && tabs[i].mButton->GetToggleState())
            WriteTab(static_cast<int>(i));
}

void TabbedGroupControlled::InitFromXml(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                        DeclarativeUI::UIBuilderContext& ioContext)
{
    TabbedGroup::InitFromXml(inElement, inTitle, ioContext);
    if (auto* attribute = inElement->first_attribute("no-change-after-init"))
        mNoChangeAfterInit = xml_tools::GetBoolAttribute(attribute, ElementName(inElement));
}

// ---- Resizable groups -------------------------------------------------------------------------

void ResizableTabbedGroupBase::SetBaseComponent(juce::Component* inComponent, int inWidth, int inHeight)
{
    // A size of 0 or less means "take the component's present size", or 0 without a component. The
    // component is not owned.
    mBase = inComponent;
    mBaseWidth = inWidth > 0 ? inWidth : (inComponent ? inComponent->getWidth() : 0);
    mBaseHeight = inHeight > 0 ? inHeight : (inComponent ? inComponent->getHeight() : 0);
}

// Bit 1 of the flags lets the width follow the page and bit 2 the height; a side without its bit
// keeps its size. With both set, margins of 20 and 10 and a page of 300 by 200, the base becomes
// 320 by 210. Without a page it shrinks to the margins.
void ResizableTabbedGroupBase::UpdateBaseSize(juce::Component* inPage)
{
    // Kept even when there is no base to resize.
    mLastPage = inPage;
    if (!mBase)
        return;
    int width = mBase->getWidth();
    int height = mBase->getHeight();
    if ((mResizeFlags & 1) != 0)
        width = inPage ? inPage->getWidth() + mBaseWidth : mBaseWidth;
    if ((mResizeFlags & 2) != 0)
        height = inPage ? inPage->getHeight() + mBaseHeight : mBaseHeight;
    mBase->setBounds(mBase->getX(), mBase->getY(), width, height);
}

void ResizableTabbedGroupBase::InitResizableFromXml(rapidxml::xml_node<char>* inElement,
                                                    DeclarativeUI::UIBuilder* inBuilder)
{
    const DeclarativeUI::UIBuilderContext& context = inBuilder->GetContext();
    juce::Component* base = nullptr;
    if (auto* attribute = inElement->first_attribute("base-component"))
        base = context.FindComponent(::ApplyStringConstants(
            std::string(attribute->value(), attribute->value_size()), context.mStringConstants));
    // An absent attribute gives back the present value, so earlier settings survive.
    const int width = ReadExpression(inElement->first_attribute("base-w"), mBaseWidth, context);
    const int height = ReadExpression(inElement->first_attribute("base-h"), mBaseHeight, context);
    mResizeFlags = ReadExpression(inElement->first_attribute("resize-flags"), mResizeFlags, context);
    if (base)
    {
        SetBaseComponent(base, width, height);
        // Margins given as 0 stay 0: only the default (absent) takes the base's own size.
        if (inElement->first_attribute("base-w"))
            mBaseWidth = width;
        if (inElement->first_attribute("base-h"))
            mBaseHeight = height;
    }
    else
    {
        // Without a base component there is no size to fall back on, so the values are stored as
        // they are.
        mBaseWidth = width;
        mBaseHeight = height;
    }
}

namespace {

// The page a resizable group shows: the off page when it is visible, else the first visible tab page.
SmartComponent* ShownPage(const TabbedGroup& inGroup)
{
    if (SmartComponent* off = inGroup.GetOffPage(); off && off->isVisible())
        return off;
    for (const TabbedGroup::Tab& tab : inGroup.GetTabs())
        if (tab.mPage && tab.mPage->isVisible())
            return tab.mPage;
    return nullptr;
}

// Moves the listener from the old base to the new one, either of which may be null. The same base
// twice changes nothing, so it is not added a second time. A base that is not a SmartComponent has
// no listeners and is skipped.
void ListenToBase(DeclarativeUI::ISmartComponentListener* inListener, juce::Component* inOld, juce::Component* inNew)
{
    if (inOld == inNew)
        return;
    if (auto* old = dynamic_cast<SmartComponent*>(inOld))
        old->RemoveListener(inListener);
    if (auto* base = dynamic_cast<SmartComponent*>(inNew))
        base->AddListener(inListener);
}

} // namespace

ResizableTabbedGroup::~ResizableTabbedGroup()
{
    // The base is not among the components TabbedGroup keeps track of, so its listener has to be
    // removed here.
    ListenToBase(this, mBase, nullptr);
}

void ResizableTabbedGroup::SetBaseComponent(juce::Component* inComponent, int inWidth, int inHeight)
{
    // This must come first, while mBase still names the old component.
    ListenToBase(this, mBase, inComponent);
    ResizableTabbedGroupBase::SetBaseComponent(inComponent, inWidth, inHeight);
}

void ResizableTabbedGroup::onSmartComponentResized(SmartComponent* inComponent)
{
    SmartComponent* page = ShownPage(*this);
    // Only the shown page counts. Resizing the base reports back here as well, and this test keeps
    // that from starting another round.
    if (page && page == inComponent)
        UpdateBaseSize(page);
}

void ResizableTabbedGroup::onSmartComponentDeleted(SmartComponent* inComponent)
{
    // Losing the base ends the resizing but leaves the tabs working. mBase has to become null so
    // that neither the destructor nor UpdateBaseSize uses it again.
    if (inComponent && inComponent == mBase)
    {
        mBase = nullptr;
        return;
    }
    TabbedGroup::onSmartComponentDeleted(inComponent);
}

void ResizableTabbedGroup::SetActivePage(int inIndex, bool inByClick)
{
    TabbedGroup::SetActivePage(inIndex, inByClick);
    // A wrong index has already thrown in the base call, so the access is within range. With a
    // single tab the index is only on or off, and the size is set by SetSingleTabState.
    if (GetTabs().size() != 1)
        UpdateBaseSize(GetTabs()[static_cast<size_t>(inIndex)].mPage);
}

void ResizableTabbedGroup::SetSingleTabState(bool inOn)
{
    TabbedGroup::SetSingleTabState(inOn);
    // Off without an off page passes null, and the base then shrinks to its margins on the sides
    // that follow the page.
    UpdateBaseSize(inOn ? (GetTabs().empty() ? nullptr : GetTabs().front().mPage) : GetOffPage());
}

ResizableTabbedGroupControlled::~ResizableTabbedGroupControlled()
{
    // Needed for the same reason as in ResizableTabbedGroup: the base's listener is kept apart
    // from those of the tabs.
    ListenToBase(this, mBase, nullptr);
}

void ResizableTabbedGroupControlled::SetBaseComponent(juce::Component* inComponent, int inWidth, int inHeight)
{
    // The old base is still in mBase at this point, and the call below overwrites it.
    ListenToBase(this, mBase, inComponent);
    ResizableTabbedGroupBase::SetBaseComponent(inComponent, inWidth, inHeight);
}

void ResizableTabbedGroupControlled::onSmartComponentResized(SmartComponent* inComponent)
{
    SmartComponent* page = ShownPage(*this);
    if (page && page == inComponent)
        UpdateBaseSize(page);
}

void ResizableTabbedGroupControlled::onSmartComponentDeleted(SmartComponent* inComponent)
{
    // The group goes on without its base, as in ResizableTabbedGroup. For other components the
    // tabs are forgotten.
    if (inComponent && inComponent == mBase)
    {
        mBase = nullptr;
        return;
    }
    TabbedGroup::onSmartComponentDeleted(inComponent);
}

// The size follows the parameter even when IsFrozen holds back the switch of pages. The index is
// checked again for the size, because the parameter may have more values than there are tabs.
void ResizableTabbedGroupControlled::UpdateViewFromModel(int32_t)
{
    const int index = GetIndexFromParameter();
    if (!IsFrozen() && HasPage(index))
        TabbedGroup::SetActivePage(index, false);
    const auto& tabs = GetTabs();
    if (tabs.size() == 1)
        UpdateBaseSize(index == 0 ? static_cast<juce::Component*>(GetOffPage()) : tabs.front().mPage);
    else if (index >= 0 && index < static_cast<int>(tabs.size()))
        UpdateBaseSize(tabs[static_cast<size_t>(index)].mPage);
}

// ---- SlidingTabbedGroupControlled -------------------------------------------------------------

SlidingTabbedGroupControlled::SlidingTabbedGroupControlled(const std::string& inTitle,
                                                           DeclarativeUI::IParameterControllerGenerator* inGenerator,
                                                           int32_t inParamId)
    : TabbedGroupControlled(inTitle, inGenerator, inParamId)
{
}

SlidingTabbedGroupControlled::~SlidingTabbedGroupControlled()
{
    // Stops the frames before the pages and the base parts are torn down.
    stopTimer();
}

// The caller owns the result. Without a "default" child the parameter id stays -1. The unique_ptr
// deletes the group if reading its attributes throws.
SlidingTabbedGroupControlled* SlidingTabbedGroupControlled::Create(rapidxml::xml_node<char>* inElement,
                                                                   const std::string& inTitle,
                                                                   DeclarativeUI::UIBuilderContext& ioContext,
                                                                   DeclarativeUI::IParameterControllerGenerator* inGenerator)
{
    int32_t paramId = -1;
    if (rapidxml::xml_node<char>* defaultChild = inElement->first_node("default"))
        paramId = DeclarativeUI::ParametersAttributes(defaultChild, inTitle, ioContext, "param").mId;
    DeclarativeUI::IParameterControllerGenerator* generator = inGenerator ? inGenerator : ioContext.mGenerator;
    if (!generator)
        throw CException("No parameter controller generator for the sliding tabbed group " + inTitle,
                         "Norvane::JuceNorvaneLib::SlidingTabbedGroupControlled::Create", __LINE__);
    auto group = std::make_unique<SlidingTabbedGroupControlled>(inTitle, generator, paramId);
    group->InitFromXml(inElement, inTitle, ioContext);
    return group.release();
}

void SlidingTabbedGroupControlled::SetTimeMs(int inTimeMs)
{
    mTimeMs = inTimeMs;
    // The count is truncated, so a time below one frame interval gives 0 steps. timerCallback then
    // finishes the change on its first frame.
    mStepCount = static_cast<int>(static_cast<float>(inTimeMs) / static_cast<float>(kFrameIntervalMs));
}

void SlidingTabbedGroupControlled::InitFromXml(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                               DeclarativeUI::UIBuilderContext& ioContext)
{
    TabbedGroupControlled::InitFromXml(inElement, inTitle, ioContext);
    rapidxml::xml_node<char>* style = DeclarativeUI::UIBuilderUtils::GetPredefinedStyleNode(
        inElement->first_attribute("predefined-style"), ioContext.mPredefinedStyles, ioContext.mStringConstants);
    // Looks at the element and its predefined style together, so each of the settings below may
    // come from either.
    const auto attribute = [&](const char* inName) {
        return DeclarativeUI::UIBuilderUtils::GetAttribute(inName, inElement, style);
    };
    if (auto* circular = attribute("circular-order"))
        mCircularOrder = ReadExpression(circular, 0, ioContext) != 0;
    if (auto* horizontal = attribute("horizontal-sliding"))
        mHorizontalSliding = ReadExpression(horizontal, 0, ioContext) != 0;
    if (auto* time = attribute("time-ms"))
        SetTimeMs(ReadExpression(time, 0, ioContext));
    if (auto* easing = attribute("easing"))
        mEasing = GetEasingFromName(std::string(easing->value(), easing->value_size()));
}

// Null both for an index outside the tabs and for a tab that has no page, so the callers need one
// test for both.
SmartComponent* SlidingTabbedGroupControlled::PageAt(int inIndex) const
{
    const auto& tabs = GetTabs();
    if (inIndex < 0 || inIndex >= static_cast<int>(tabs.size()))
        return nullptr;
    return tabs[static_cast<size_t>(inIndex)].mPage;
}

void SlidingTabbedGroupControlled::EndSlideBlur(SmartComponent* inPage)
{
    if (auto* blurable = dynamic_cast<BlurableComponent*>(inPage))
        blurable->EndBlur();
}

// The blur grows with the distance covered in one frame: a share of 0.1 on a page 500 pixels wide
// gives 500 * 0.1 * 0.04 = 2. Pages that cannot blur are left alone.
void SlidingTabbedGroupControlled::SetSlideBlur(SmartComponent* inPage, float inAmount, bool inHorizontal)
{
    auto* blurable = dynamic_cast<BlurableComponent*>(inPage);
    if (!blurable)
        return;
    const float size = inAmount * 0.04f * static_cast<float>(inHorizontal ? blurable->getWidth() : blurable->getHeight());
    const int direction = inHorizontal ? BlurableComponent::kHorizontal : BlurableComponent::kVertical;
    blurable->BeginBlur();
    // Compared before SetBlur stores the new values, so the page is repainted only when something
    // changed.
    if (blurable->GetBlurDirection() != direction || blurable->GetBlurSize() != size)
        blurable->repaint();
    blurable->SetBlur(direction, size);
}

void SlidingTabbedGroupControlled::UpdateViewFromModel(int32_t)
{
    SetActivePage(GetIndexFromParameter(), false);
}

// Starts a slide to the page the parameter names; both arguments are ignored. The very first
// change is made at once, without a slide.
void SlidingTabbedGroupControlled::SetActivePage(int, bool)
{
    const int target = GetIndexFromParameter();
    const int count = static_cast<int>(GetTabs().size());
    // Already there, or already on the way. It still counts as the first change, so the next one
    // slides.
    if ((mSliding && target == mTargetPage) || (!mSliding && target == mCurrentPage))
    {
        mStarted = true;
        return;
    }
    const bool wasSliding = mSliding;
    if (mSliding)
    {
        // A new target during a slide makes the page that was coming in the starting page of the
        // next slide. The page that was going out loses its blur here and is closed by the loop
        // below.
        EndSlideBlur(PageAt(mCurrentPage));
        mCurrentPage = mTargetPage;
    }
    if (target < 0 || target >= count)
        return;
    mTargetPage = target;
    SmartComponent* current = PageAt(mCurrentPage);
    if (mCurrentPage < 0 || mCurrentPage >= count)
        return;
    OpenComponent(current);
    // Only the starting page stays open. The target is closed too if it was visible, and
    // timerCallback opens it again once it has been put in place.
    for (int i = 0; i < count; ++i)
        if (SmartComponent* page = PageAt(i); page && i != mCurrentPage && page->isVisible())
            page->Close(std::string());
    mStep = 0;
    if (mCircularOrder)
    {
        // The shorter way round decides. With 5 pages, going from 0 to 4 is 4 steps forward or 1
        // back, so it goes backward. Equal ways go forward, as from 0 to 2 of 4. The added count
        // keeps the remainder from being negative.
        const int distance = ((target - mCurrentPage) % count + count) % count;
        mBackward = distance > count - distance;
    }
    else
        mBackward = mCurrentPage > target;

    // The timer is already running and mSliding is set, so the slide goes on with the new pages,
    // direction and step count.
    if (wasSliding)
        return;
    if (mStarted)
    {
        mPreviousEased = mBackward ? 0.0f : 1.0f;
        mSliding = true;
        startTimer(kFrameIntervalMs);
        return;
    }
    mStarted = true;
    // The first change: all other pages are closed and the target is opened directly, with no
    // timer and no signals.
    for (int i = 0; i < count; ++i)
        if (i != target)
            CloseComponent(PageAt(i));
    OpenComponent(PageAt(target));
    mCurrentPage = target;
}

// Only ends the movement. The caller sets mCurrentPage and sends the signals when the slide really
// arrived.
void SlidingTabbedGroupControlled::Finish()
{
    stopTimer();
    mSliding = false;
}

// Counts frames in three phases. With a step count of 5, frames 1 to 4 move the pages, frame 5
// closes the old one, and frame 6 puts the new one at the origin and stops the timer.
void SlidingTabbedGroupControlled::timerCallback()
{
    try
    {
        if (!mSliding)
        {
            stopTimer();
            return;
        }
        ++mStep;
        SmartComponent* current = PageAt(mCurrentPage);
        if (!current)
        {
            Finish();
            return;
        }
        SmartComponent* target = PageAt(mTargetPage);
        if (mStep < mStepCount)
        {
            const float eased =
                ApplyEasing(static_cast<float>(mStep) / static_cast<float>(mStepCount), mEasing);
            // A tab without a page shows no movement, but the frames are still counted, so the
            // change ends at its usual time.
            if (!target)
                return;
            // The part of the way covered since the last frame, which sets the strength of the
            // blur.
            const float amount = std::fabs(eased - mPreviousEased);
            mPreviousEased = eased;
            SetSlideBlur(current, amount, mHorizontalSliding);
            SetSlideBlur(target, amount, mHorizontalSliding);
            const float w = static_cast<float>(current->getWidth());
            const float h = static_cast<float>(current->getHeight());
            const float along = mHorizontalSliding ? w : h;
            // The two pages move side by side. With a length of 400 and an eased value of 0.25, a
            // forward slide puts the old page at -100 and the new one at 300, and a backward slide
            // puts them at 100 and -300.
            const int currentOffset = static_cast<int>(mBackward ? along * eased : -along * eased);
            const int targetOffset =
                static_cast<int>(mBackward ? along * eased - along : along - along * eased);
            if (mHorizontalSliding)
            {
                current->setTopLeftPosition(currentOffset, 0);
                target->setTopLeftPosition(targetOffset, 0);
            }
            else
            {
                current->setTopLeftPosition(0, currentOffset);
                target->setTopLeftPosition(0, targetOffset);
            }
            // Opened only after both have been placed, so the new page does not flash at its old
            // position. Null stands for "already visible" and does nothing.
            OpenComponent(current->isVisible() ? nullptr : current);
            OpenComponent(target->isVisible() ? nullptr : target);
            return;
        }
        if (mStep == mStepCount)
        {
            // The blur ends on both pages before the old one is closed. mSliding stays set for one
            // more frame, which does the final placing.
            EndSlideBlur(current);
            EndSlideBlur(target);
            mSwitchVisible(mCurrentPage);
            mChangeFinishedForComponent(mCurrentPage);
            current->Close(std::string());
            return;
        }
        // Stopped before the final work, so the slide is over even if one of the calls below
        // throws.
        Finish();
        if (mStepCount < 1)
        {
            // Too short to have a closing frame: the old page goes now.
            EndSlideBlur(current);
            EndSlideBlur(target);
            // Two tabs may hold the same page, which must then stay open.
            if (current != target)
                current->Close(std::string());
        }
        if (target)
        {
            // Places the page exactly at the origin, since the last moving frame stopped short of
            // the full way.
            target->setTopLeftPosition(0, 0);
            // A slide too short to have moving frames never opened the new page.
            if (!target->isVisible())
                target->Open(std::string());
            target->repaint();
        }
        // Updated before the signal, so that a change of page asked for by a receiver starts from
        // the right page.
        mCurrentPage = mTargetPage;
        mChangeFinished();
    }
    catch (const std::exception& inError)
    {
        // An exception must not leave the timer callback. The slide is given up and mCurrentPage
        // keeps the old page.
        Finish();
        NLOG("gui", kLogError, NLOG_LOCATION, inError.what());
    }
}

} // namespace Norvane::JuceNorvaneLib
