/*
 * Turns a click on the widget into either a change of the edited macro or a popup menu whose
 * answer goes to the mapping manager. The menu's item ids are the contract between BuildMenu,
 * which numbers the choices from 1, and HandleMenuResult, which decodes the number against the
 * same list. In the other direction the manager drives the widget through the int signals, the
 * displayed text and the defined state, and painting follows from these. The constructor and the
 * destructor keep the manager's list of selectors in step with the widget's lifetime.
 */
#include "GUI/ParamSelector.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "JuceText.h"
#include "NColour.h"
#include "Params/ParamChangeOrigin.h"
#include "Params/ParamMappingMgr.h"
#include "Preset/IPresetManager.h"
#include "math/ArithmeticExpression.h"
#include "xml_tools.h"

#include <algorithm>
#include <cmath>

namespace Norvane::WrapperLib {

namespace {

namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;
namespace Utils = Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderUtils;

const char* const kSignalNames[] = {"SetParamDefined", "SetNbDiscretizationSteps", "SetBipolar", "EnableClick"};
// The name that the controller gives its view component.
const char* const kViewComponentName = "JUCED_VIEW_COMP";

// Gives the default when neither the element nor its style has the attribute. String constants are
// replaced before the number is read, so an attribute may name a constant.
int32_t ReadInteger(const char* inName, rapidxml::xml_node<char>* inNode, rapidxml::xml_node<char>* inStyle,
                    int32_t inDefault, DUI::UIBuilderContext& ioContext)
{
    if (!Utils::GetAttribute(inName, inNode, inStyle))
        return inDefault;
    const auto* attribute = Utils::GetAttribute(inName, inNode, inStyle);
    const std::string text =
        ApplyStringConstants(std::string(attribute->value(), attribute->value_size()), ioContext.mStringConstants);
    return Utils::ReadIntInRange(inName, text, ioContext, std::numeric_limits<int32_t>::min(),
                                 std::numeric_limits<int32_t>::max());
}

} // namespace

ParamSelector::ParamSelector(const std::string& inTitle, ParamMappingMgr& inManager, const std::string& inParamName,
                             int32_t inMappingIndex, int32_t inIndirection, bool inShowPopup, bool inShowPrefix,
                             juce::Colour inArrowColour)
    : SmartComponent(inTitle), mManager(inManager), mParamName(inParamName),
      mMappable(inManager.FindSlotParam(0, inParamName)), mShowPopup(inShowPopup), mMappingIndex(inMappingIndex),
      mIndirection(inIndirection), mShowPrefix(inShowPrefix), mArrowColour(inArrowColour)
{
    for (const char* name : kSignalNames)
    {
        SignalRecord record;
        record.mName = name;
        // The signal lives on the heap because its address is registered: the records move when
        // mSignals grows, the signal itself does not.
        record.mSignal = std::make_unique<DUI::SignalInt>();
        RegisterSignal(name, record.mSignal.get());
        mSignals.push_back(std::move(record));
    }
    RegisterSlot("Reset", std::function<void()>([this] { Reset(); }));
    // A name that slot 0 does not have leaves mMappable at kNone; the widget then still exists,
    // but the manager does not list it and its menu offers no choices.
    if (mMappable != ParamMappingMgr::kNone)
        mManager.AddSelector(mMappable, this);
}

ParamSelector::~ParamSelector()
{
    // Done first, while the members that the "Reset" slot works on still exist.
    ExpireSlotConnections();
    mManager.RemoveSelector(this);
}

ParamSelector* ParamSelector::Create(rapidxml::xml_node<char>* inNode, const std::string& inTitle,
                                     ParamMappingMgr& inManager, DUI::UIBuilderContext& ioContext)
{
    rapidxml::xml_node<char>* style = Utils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                                    ioContext.mPredefinedStyles,
                                                                    ioContext.mStringConstants);
    const DUI::ParametersAttributes parameters(inNode, inTitle, ioContext, "param");
    // The root is recognised by its component name, not by its type, so kViewComponentName has to
    // match the name the view component really carries.
    if (!ioContext.mRootComponent || ioContext.mRootComponent->getName() != kViewComponentName)
        throw CException("[ParamSelector] RootComponent should be a JucedViewComp", "wrapperlib/src/GUI/ParamSelector",
                         __LINE__);
    const bool showPopup = Utils::GetBoolAttribute("show-popup", inNode, style, true, ioContext);
    const int32_t mappingIndex = ReadInteger("mapping-index", inNode, style, -1, ioContext);
    const int32_t indirection = ReadInteger("indirection", inNode, style, 0, ioContext);
    const bool showPrefix = Utils::GetBoolAttribute("show-prefix", inNode, style, false, ioContext);
    // Fully transparent unless "arrow-color" is given; an alpha of 0 is what switches the arrow
    // off in layout and painting.
    juce::Colour arrow(0x00ffffffu);
    if (const auto* attribute = Utils::GetAttribute("arrow-color", inNode, style))
        arrow = Norvane::JuceNorvaneLib::NColour::GetColourFromAttribute(attribute, ioContext);
    return new ParamSelector(inTitle, inManager, parameters.mName, mappingIndex, indirection, showPopup, showPrefix,
                             arrow);
}

void ParamSelector::InterceptClicks()
{
    mInterceptsClicks = true;
    setInterceptsMouseClicks(true, true);
}

void ParamSelector::Emit(const std::string& inSignal, int32_t inValue)
{
    for (SignalRecord& record : mSignals)
        if (record.mName == inSignal)
        {
            // Stored before the signal fires, so a slot that asks LastEmitted during the call
            // already gets the new value.
            record.mLast = inValue;
            (*record.mSignal)(inValue);
            return;
        }
}

int32_t ParamSelector::LastEmitted(const std::string& inSignal) const
{
    for (const SignalRecord& record : mSignals)
        if (record.mName == inSignal)
            return record.mLast;
    return -1;
}

void ParamSelector::Reset()
{
    NLOG("gui", kLogNotice, "[param selector] reset");
    SetDisplayedText("-");
    repaint();
    // The result is not looked at: HandleMenuResult calls Reset when a mapping fails, and a
    // refusal here ends there.
    mManager.MapParamByName(mParamName, "-", mMappingIndex, mIndirection);
}

void ParamSelector::SetChoiceText(const std::string& inText)
{
    SetDisplayedText(inText);
    repaint();
}

void ParamSelector::UpdateRelativeChildBounds()
{
    SmartComponent::UpdateRelativeChildBounds();
    // Without an arrow the text width stays as the base class left it.
    if (mArrowColour.getAlpha() == 0)
        return;
    const int w = getWidth();
    const int h = getHeight();
    const float textWidth = std::floor(0.9f * static_cast<float>(w));
    // The text gets the left 90 percent of the width, as a fraction of the drawing width when
    // there is one: 200 pixels on a drawing width of 400 give 180 / 400 = 0.45.
    mTextW = GetDrawingWidth() > 0 ? textWidth / static_cast<float>(GetDrawingWidth()) : textWidth;
    // The arrow points down near the right edge, centred in height. For 200 by 60, m is -2, k is
    // 8, t is 190 and y is 25, so its corners are (182, 25), (198, 25) and (190, 35). Below a
    // width of 25, k is 0 and the triangle has no width.
    const int m = static_cast<int>(w * -0.02) / 2;
    const int k = static_cast<int>(w * 0.08) / 2;
    const int t = m + w - k;
    const int y = h / 2 - h / 12;
    mArrowPath.clear();
    mArrowPath.addTriangle(static_cast<float>(t - k), static_cast<float>(y), static_cast<float>(m + w),
                           static_cast<float>(y), static_cast<float>(t), static_cast<float>(y + h / 6));
}

void ParamSelector::PaintForeground(juce::Graphics& g)
{
    SmartComponent::PaintForeground(g);
    bool clicks = false;
    bool childClicks = false;
    getInterceptsMouseClicks(clicks, childClicks);
    if (clicks && mDefined && mArrowColour.getAlpha() != 0)
    {
        g.setColour(mArrowColour);
        g.fillPath(mArrowPath);
    }
}

void ParamSelector::mouseDown(const juce::MouseEvent&)
{
    Guard("mouseDown", [this] { HandleClick(); });
}

// Answers true when the click is used up and no menu should follow. That needs a selector without
// a mapping index whose mappable has a macro number.
bool ParamSelector::SelectMacroForEditing()
{
    int32_t macro = 0;
    if (mMappingIndex >= 0 || mMappable == ParamMappingMgr::kNone || !mManager.GetMacroNumber(mMappable, macro))
        return false;
    int32_t edited = -1;
    float value = 0.0f;
    // The normalised value is cut to one of nine steps: 0.5 gives 4, and 1.0 would give 9 but is
    // clamped to 8. Clicking macro 4 while 4 is edited then sends 0, which makes the click a
    // toggle.
    if (mManager.GetReservedValue("Macro Edited", value))
        edited = std::clamp(static_cast<int32_t>(value * 9.0f), 0, 8);
    mManager.SetMacroEdited(macro == edited ? 0 : macro);
    return true;
}

juce::PopupMenu ParamSelector::BuildMenu(const std::vector<Choice>& inChoices, const std::string& inCurrent,
                                         uint32_t inMappingTab, bool inAssignMode)
{
    juce::PopupMenu menu;
    const int count = static_cast<int>(inChoices.size());
    if (count <= kFlatMenuMax)
    {
        // Ids start at 1 because JUCE answers 0 for a dismissed menu. With 5 choices, "-" is 6 and
        // the assign item is 7; HandleMenuResult relies on these two offsets.
        for (int i = 0; i < count; ++i)
        {
            const std::string& text = inChoices[static_cast<size_t>(i)].second;
            menu.addItem(i + 1, Norvane::ToJuceString(text), true, text == inCurrent);
        }
        menu.addItem(count + 1, "-", true, inCurrent == "-");
        if (inMappingTab == 0)
            menu.addItem(count + 2, inAssignMode ? "Quit Assign" : "Assign");
        return menu;
    }
    // 45 choices give 2 full groups, "Part 1" with ids 1 to 20 and "Part 2" with 21 to 40, and
    // "Live" takes the remaining 41 to 45. Ids run on across the sub-menus, so an id minus 1 is
    // still the index in inChoices.
    const int groups = count / kFlatMenuMax;
    for (int g = 0; g <= groups; ++g)
    {
        juce::PopupMenu sub;
        for (int i = g * kFlatMenuMax; i < std::min(count, g * kFlatMenuMax + kFlatMenuMax); ++i)
        {
            const std::string& text = inChoices[static_cast<size_t>(i)].second;
            sub.addItem(i + 1, Norvane::ToJuceString(text), true, text == inCurrent);
        }
        menu.addSubMenu(g == groups ? juce::String("Live") : "Part " + juce::String(g + 1), sub);
    }
    return menu;
}

void ParamSelector::HandleClick()
{
    const std::string current = GetText();
    // Comes before the popup test, so a selector that shows no popup can still choose its macro.
    if (SelectMacroForEditing())
        return;
    if (!mShowPopup)
    {
        NLOG("gui", kLogNotice, "[param selector] do not show popup");
        return;
    }
    std::vector<Choice> choices;
    if (mMappable != ParamMappingMgr::kNone)
        choices = mManager.GetSelectableParams(mMappable, mShowPrefix);
    juce::PopupMenu menu =
        BuildMenu(choices, current, mManager.GetCurrentSlot(), mManager.IsMapAssignModeOn());
    int result = 0;
    if (mMenuRunner)
        result = mMenuRunner(menu, *this);
    else
        result = menu.showMenu(juce::PopupMenu::Options().withTargetComponent(this));
    if (result == 0)
        return;
    HandleMenuResult(result, choices, current);
    NLOG("gui", kLogNotice, "[param selector] update text to  ", GetText());
}

// The count test on the two extra items matters because menus with sub-menus do not have them. The
// assign item is a toggle: it either leaves the assign mode or prepares the mappable and enters
// it.
void ParamSelector::HandleMenuResult(int inResult, const std::vector<Choice>& inChoices, const std::string& inCurrent)
{
    const int count = static_cast<int>(inChoices.size());
    const uint32_t tab = mManager.GetCurrentSlot();
    if (count <= kFlatMenuMax && inResult == count + 2)
    {
        if (mManager.IsMapAssignModeOn())
        {
            mManager.SetReservedValue("MapAssignModeOn", 0.0f, ParamChangeOrigin::kProgram);
            return;
        }
        // A selector with no text on tab 0 is first mapped to "Empty", before its destination is
        // looked up below.
        if (inCurrent.empty() && tab == 0)
        {
            mManager.MapParamByName(mParamName, "Empty", mMappingIndex, mIndirection);
            SetChoiceText(std::string());
        }
        if (auto* presets = mManager.GetPresetManager())
            presets->SetCurrentSlot(static_cast<int32_t>(tab));
        if (mMappable != ParamMappingMgr::kNone)
        {
            mManager.SetReservedValue("MapAssignModeOn", 1.0f, ParamChangeOrigin::kProgram);
            mManager.SetSelectedParam(mMappable, true);
            const uint32_t destination = mManager.SelectMappedParamOfMappable(mMappable, ParamMappingMgr::kNone);
            // The mode stays on without a destination; just the learn target is then left as it
            // was.
            if (destination != ParamMappingMgr::kNone)
                mManager.SetLearnTarget(static_cast<float>(destination), ParamChangeOrigin::kProgram);
        }
        return;
    }
    if (inResult >= 1 && inResult <= count)
    {
        const Choice& choice = inChoices[static_cast<size_t>(inResult - 1)];
        SetChoiceText(choice.second);
        // The chosen text is already shown at this point, so a refused mapping has to go through
        // Reset, which puts "-" back.
        if (!mManager.MapParamByName(mParamName, choice.first, mMappingIndex, mIndirection))
            Reset();
        return;
    }
    if (count <= kFlatMenuMax && inResult == count + 1)
        Reset();
}

} // namespace Norvane::WrapperLib
