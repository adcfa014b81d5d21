/*
 * Implements a patch panel on which cables join input jacks to output jacks. The routing lives in
 * the parameters, one per input: the discrete index of an input's parameter is the output it is
 * plugged into, and mNoneIndex means unplugged. mParamIds, mInputs and mCables share one index,
 * and mOutputs is indexed by the parameter's item. UpdateAfterChildrenLoading fills these lists
 * and must run before cables can be drawn. Drags, menus and hidden jacks all change routes through
 * Connect, which writes the parameter and redraws the cable, while a timer animates the cables.
 */
#include "widgets/cables/CableManager.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"
#include "Preset/IPresetManager.h"
#include "StringTools.h"
#include "widgets/BoundController.h"
#include "widgets/cables/EffectPedals.h"
#include "xml_tools.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;
using namespace DeclarativeUI::UIBuilderUtils;

namespace {

const char* const kLocation = "jucenorvanelib/src/widgets/CableManager";

[[noreturn]] void Fail(const std::string& inMessage)
{
    throw CException(inMessage, kLocation, __LINE__);
}

XmlNode* StyleOf(XmlNode* inNode, UIBuilderContext& ioContext)
{
    return GetPredefinedStyleNode(inNode->first_attribute("predefined-style"), ioContext.mPredefinedStyles,
                                  ioContext.mStringConstants);
}

// An optional sign and leading digits of the attribute (element, then style); the default when
// absent, 0 without a number.
int LeadingIntOf(const char* inName, XmlNode* inNode, XmlNode* inStyle, int inDefault)
{
    const XmlAttribute* attribute = GetAttribute(inName, inNode, inStyle);
    if (!attribute)
        return inDefault;
    const long value = std::strtol(attribute->value(), nullptr, 10);
    // Where long is wider than int, a number too large for int saturates here instead of being cut
    // to unrelated bits.
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

juce::String Text(const std::string& inText)
{
    // The bytes are read as UTF-8, so item names and titles with non-ASCII characters reach the
    // menus intact.
    return juce::String::fromUTF8(inText.c_str());
}

// The normalised value of item inIndex among inCount items (clamped to the items).
float ValueOfIndex(int inIndex, int inCount)
{
    // One item or none would make the divisor below zero or negative. With 5 items, index 2 gives
    // 2 / 4 = 0.5, index 9 is clamped to 4 and gives 1.0, and -1 gives 0.0.
    if (inCount <= 1)
        return 0.0f;
    const int index = std::clamp(inIndex, 0, inCount - 1);
    return static_cast<float>(index) / static_cast<float>(inCount - 1);
}

} // namespace

// A list of ids wins over a single id, and -1 stands for no single id. With neither, the result is
// empty, so callers have to test before taking the first element.
std::vector<int32_t> BoundParamIds(const ParametersAttributes& inParameters)
{
    if (!inParameters.mIds.empty())
        return inParameters.mIds;
    if (inParameters.mId != -1)
        return {inParameters.mId};
    return {};
}

// ---- CableInput ----

CableInput::CableInput(const std::string& inName, int32_t inConnectionParamId, int inNoneIndex, int inBypassIndex)
    : SmartComponent(inName), mConnectionParamId(inConnectionParamId), mNoneIndex(inNoneIndex), mBypassIndex(inBypassIndex)
{
}

CableInput::~CableInput() = default;

void CableInput::ReadIndexes(XmlNode* inNode, UIBuilderContext& ioContext, int& outNoneIndex, int& outBypassIndex)
{
    XmlNode* style = StyleOf(inNode, ioContext);
    // -1 marks an index the jack does not have; the menu code tests for it before using the value.
    outNoneIndex = LeadingIntOf("none-index", inNode, style, -1);
    outBypassIndex = LeadingIntOf("bypass-index", inNode, style, -1);
}

CableInput* CableInput::Create(XmlNode* inNode, const std::string& inName, UIBuilderContext& ioContext)
{
    const ParametersAttributes parameters(inNode, inName, ioContext, "param");
    int none = -1;
    int bypass = -1;
    ReadIndexes(inNode, ioContext, none, bypass);
    const std::vector<int32_t> ids = BoundParamIds(parameters);
    // A jack follows one parameter, the first bound one. With none bound it gets -1, and
    // UpdateAfterChildrenLoading fails for a jack whose id is not in the manager's list.
    return new CableInput(inName, ids.empty() ? -1 : ids.front(), none, bypass);
}

// ---- CableOutput ----

CableOutput::CableOutput(const std::string& inName, const std::string& inTarget, juce::Colour inCableColour)
    : SmartComponent(inName), mTarget(inTarget), mCableColour(inCableColour)
{
}

CableOutput::~CableOutput() = default;

void CableOutput::ReadTargetAndColour(XmlNode* inNode, const std::string& inName, UIBuilderContext& ioContext,
                                      std::string& outTarget, juce::Colour& outColour)
{
    // The target is read from the element alone, while the colour below may also come from the
    // predefined style. After its string constants are applied, the target has to equal an item
    // text of the first input's parameter, which is how the manager finds the jack's index.
    const XmlAttribute* target = inNode->first_attribute("out-target");
    if (!target)
        NTHROW("Attribute (out-target) required not defined for " + inName);
    outTarget = ApplyStringConstants(target->value(), ioContext.mStringConstants);
    outColour = NColour::GetColourAttribute("cable-color", inNode, StyleOf(inNode, ioContext),
                                            juce::Colour(0x00000000u), ioContext);
}

CableOutput* CableOutput::Create(XmlNode* inNode, const std::string& inName, UIBuilderContext& ioContext)
{
    std::string target;
    juce::Colour colour;
    ReadTargetAndColour(inNode, inName, ioContext, target, colour);
    return new CableOutput(inName, target, colour);
}

// ---- CableManager: building ----

CableManager::CableManager(const std::string& inName, IParameterControllerGenerator* inGenerator,
                           const std::vector<int32_t>& inParamIds, int inNbInputs, int inNbOutputs, int inNoneIndex,
                           const CableParameters& inParameters)
    : SmartComponent(inName)
    , ISmartComponentListener(inName + "_Listener")
    , IViewControlled(inGenerator, inParamIds, this)
    , mParamIds(inParamIds)
    , mNbInputs(inNbInputs)
    , mNbOutputs(std::max(inNbOutputs, 0))
    , mNoneIndex(inNoneIndex)
    , mDraggedOutput(inNoneIndex)
    , mCableParameters(inParameters)
    , mLauncher(&LaunchPopupMenuAsync)
    , mClock([] { return static_cast<int>(static_cast<int64_t>(juce::Time::getMillisecondCounterHiRes())); })
{
    // The drag cable and the input cables are all given the address of the same mCableParameters,
    // the record whose pointer position timerCallback updates.
    mDragCable = std::make_unique<Cable>("Current Cable", 0.0, 0.0, 0.0, 0.0, &mCableParameters);
    addChildComponent(&mDragCable->GetStyle());
    mDragCable->GetStyle().toFront(false);
    mDragCable->mHeld = true;
    // mNbInputs later sizes mInputs and mCables, which are indexed by position in mParamIds, so
    // the two counts must agree.
    if (inNbInputs != static_cast<int>(inParamIds.size()))
        Fail("Cable Manager - The number of cable inputs does not match the number of parameters");
    // A route is stored as a discrete index, so each input parameter has to pass the discrete
    // check.
    for (int32_t id : inParamIds)
        CheckDiscrete(id);

    const auto registerSlot = [this](const char* inName, std::function<void(int, int)> inWork) {
        Slots::RegisterSlot(inName, std::function<void(int, int)>(std::move(inWork)));
    };
    // The index runs through all submenus as one flat list. With submenus of 3 and 4 items, index
    // 5 skips the first three and reaches item 2 of the second submenu; index 7 is past the end
    // and changes nothing. It counts positions in the menus, not the mIndex values of the items.
    const auto setItem = [](std::vector<CableSubMenu>& ioMenus, int inIndex, int inEnabled) {
        if (inIndex < 0)
            return;
        for (CableSubMenu& menu : ioMenus)
        {
            if (static_cast<size_t>(inIndex) < menu.mItems.size())
            {
                menu.mItems[static_cast<size_t>(inIndex)].mEnabled = inEnabled != 0;
                return;
            }
            inIndex -= static_cast<int>(menu.mItems.size());
        }
    };
    // Here the index is the submenu's own position in the order added; an index out of range is
    // ignored.
    const auto setMenu = [](std::vector<CableSubMenu>& ioMenus, int inIndex, int inEnabled) {
        if (inIndex >= 0 && static_cast<size_t>(inIndex) < ioMenus.size())
            ioMenus[static_cast<size_t>(inIndex)].mEnabled = inEnabled != 0;
    };
    registerSlot("SetInputMenuItemEnabled", [this, setItem](int i, int e) { setItem(mInputSubMenus, i, e); });
    registerSlot("SetInputSubMenuEnabled", [this, setMenu](int i, int e) { setMenu(mInputSubMenus, i, e); });
    registerSlot("SetOutputMenuItemEnabled", [this, setItem](int i, int e) { setItem(mOutputSubMenus, i, e); });
    registerSlot("SetOutputSubMenuEnabled", [this, setMenu](int i, int e) { setMenu(mOutputSubMenus, i, e); });
}

CableManager::~CableManager()
{
    // The timer and the jacks' notifications both reach mInputs and mCables, so they are stopped
    // while these members still exist.
    stopTimer();
    StopListeningToJacks();
    ExpireSlotConnections();
}

CableManager* CableManager::Create(XmlNode* inNode, const std::string& inName, UIBuilderContext& ioContext)
{
    const ParametersAttributes parameters(inNode, inName, ioContext, "param");
    const int nbInputs = ReadLeadingInt(inNode, "nb-inputs", true, 0);
    const int nbOutputs = ReadLeadingInt(inNode, "nb-outputs", true, 0);
    const int noneIndex = ReadLeadingInt(inNode, "none-index", true, 0);

    // An attribute that is absent leaves the record's default in place, because readFloat writes
    // only what it finds.
    CableParameters record;
    const auto readFloat = [&](const char* inAttribute, double& ioField) {
        if (const XmlAttribute* attribute = inNode->first_attribute(inAttribute))
            ioField = UIBuilderUtils::ReadNumberInRange(*attribute, ioContext, -UIBuilderUtils::kMaxMagnitude,
                                                        UIBuilderUtils::kMaxMagnitude);
    };
    readFloat("gravity", record.gravity);
    readFloat("spring_damping", record.spring_damping);
    readFloat("air_damping", record.air_damping);
    readFloat("spring_strength", record.spring_strength);
    readFloat("delta_time", record.delta_time);
    readFloat("mass", record.mass);
    readFloat("finger_size", record.finger_size);
    readFloat("finger_strength", record.finger_strength);
    readFloat("cable_tension", record.cable_tension);
    if (const XmlAttribute* finger = inNode->first_attribute("finger_active"))
    {
        const std::string value = finger->value();
        // Only the exact texts "0" and "1" pass; others, such as "true" or an empty value, throw.
        if (value != "0" && value != "1")
            NTHROW("Invalid argument for attribute finger_active in node " + inName + ": required 0 or 1 instead of : " +
                   value);
        record.finger_active = value == "1";
    }

    auto panel = UIBuilderUtils::NamingAttribute("nb-inputs", inNode, nullptr, [&] {
        return std::make_unique<CableManager>(inName, ioContext.mGenerator, BoundParamIds(parameters), nbInputs,
                                              nbOutputs, noneIndex, record);
    });
    XmlNode* style = StyleOf(inNode, ioContext);
    // Input submenus are added before output submenus, each kind in document order. That order
    // fixes the positions the enabling slots count by.
    for (const char* kind : {"input-submenu", "output-submenu"})
        for (XmlNode* child = inNode->first_node(kind); child; child = child->next_sibling(kind))
        {
            const XmlAttribute* title = GetAttribute("title", child, style);
            const XmlAttribute* order = GetAttribute("display-order", child, style);
            // A submenu without a title or a display order, in both element and style, is skipped
            // without an error.
            if (!title || !order)
                continue;
            if (std::string(kind) == "input-submenu")
                panel->AddInputSubMenu(title->value(), order->value());
            else
                panel->AddOutputSubMenu(title->value(), order->value());
        }
    // Until here the panel is held by a smart pointer, so an exception from a malformed submenu
    // deletes it. The caller receives ownership.
    return panel.release();
}

// Splits at underscores and keeps the order: "3_0_12" gives 3, 0, 12. An empty part, as in "3__1"
// or an empty text, makes std::stoi throw.
std::vector<int> CableManager::DisplayOrder(const std::string& inDisplayOrder) const
{
    std::vector<int> tokens;
    size_t start = 0;
    while (true)
    {
        const size_t end = inDisplayOrder.find('_', start);
        // For the last part end is npos, and the oversized length makes substr take the rest of
        // the text.
        tokens.push_back(std::stoi(inDisplayOrder.substr(start, end - start)));
        if (end == std::string::npos)
            return tokens;
        start = end + 1;
    }
}

void CableManager::AddInputSubMenu(const std::string& inTitle, const std::string& inDisplayOrder)
{
    const std::vector<int> tokens = DisplayOrder(inDisplayOrder);
    const std::string prefix = "display-order " + inDisplayOrder + " attribute on component " + getName().toStdString();
    if (static_cast<size_t>(ItemCount(0)) < tokens.size())
        Fail(prefix + " not well formed (idxVstX_idxVstY_...)");
    CableSubMenu menu;
    menu.mTitle = inTitle;
    for (int token : tokens)
    {
        // The tokens are input positions, and BuildOutputMenu uses them to index mParamIds without
        // another test. The unsigned cast lets one comparison reject negative tokens too, since -1
        // becomes a very large number.
        if (static_cast<unsigned>(token) >= mParamIds.size())
            Fail(prefix + " out of order for indexParam " + std::to_string(token));
        menu.mItems.push_back({token, true});
    }
    mInputSubMenus.push_back(std::move(menu));
}

void CableManager::AddOutputSubMenu(const std::string& inTitle, const std::string& inDisplayOrder)
{
    const std::vector<int> tokens = DisplayOrder(inDisplayOrder);
    const std::string prefix = "display-order " + inDisplayOrder + " attribute on component " + getName().toStdString();
    const int items = ItemCount(0);
    if (tokens.size() > mParamIds.size())
        Fail(prefix + " not well formed (idxVstX_idxVstY_...)");
    CableSubMenu menu;
    menu.mTitle = inTitle;
    for (size_t position = 0; position < tokens.size(); ++position)
    {
        // Tokens in an output submenu are item indexes of the parameter, that is, the values
        // Connect later writes. Negative ones fail through the same unsigned comparison.
        if (static_cast<unsigned>(tokens[position]) >= static_cast<unsigned>(items))
            Fail(prefix + " out of order for indexParam " + std::to_string(tokens[position]));
        if (position >= static_cast<size_t>(items))
            Fail(prefix + " out of order for indexDisplay " + std::to_string(position));
        menu.mItems.push_back({tokens[position], true});
    }
    mOutputSubMenus.push_back(std::move(menu));
}

// Empty slots are skipped, since a deleted jack leaves null behind. The lists themselves are left
// as they are.
void CableManager::StopListeningToJacks()
{
    for (CableInput* input : mInputs)
        if (input)
            input->RemoveListener(this);
    for (CableOutput* output : mOutputs)
        if (output)
            output->RemoveListener(this);
}

template <typename Jack>
Jack* CableManager::FindJack(const std::string& inName, const char* inKind)
{
    // A child that is missing and one of another type both end as null here and fail below, so
    // callers can use the returned pointer without testing it.
    auto* jack = dynamic_cast<Jack*>(GetChildComponent(inName, true));
    // The jacks looked for are the ones the counts name.
    if (!jack)
        Fail("attribute nb-" + std::string(inKind) + "s=\"" +
             std::to_string(std::string(inKind) == "input" ? mNbInputs : mNbOutputs) + "\": Cable Manager - Cable " +
             inKind + " not found: " + inName);
    return jack;
}

void CableManager::UpdateAfterChildrenLoading()
{
    startTimer(kTimerMs);
    const std::string name = getName().toStdString();
    // Must come before the lists are reset: afterwards the old jacks could no longer be found, and
    // a repeated load would leave them registered.
    StopListeningToJacks();
    mInputs.assign(static_cast<size_t>(mNbInputs), nullptr);
    mOutputs.assign(static_cast<size_t>(mNbOutputs), nullptr);
    mCables.resize(static_cast<size_t>(mNbInputs));

    for (int i = 1; i <= mNbInputs; ++i)
    {
        // Jack names count from 1: a panel named "Patch" with two inputs needs children "Patch In
        // 1" and "Patch In 2".
        const std::string jackName = name + " In " + std::to_string(i);
        auto* input = FindJack<CableInput>(jackName, "input");
        const auto found = std::find(mParamIds.begin(), mParamIds.end(), input->mConnectionParamId);
        if (found == mParamIds.end())
            Fail("Cable Manager - Param id for cable input: " + jackName + " not found in the cable manager param list");
        // The slot follows the parameter list, not the number in the name. If "In 1" is bound to
        // the third parameter, its jack and cable go to index 2.
        const size_t k = static_cast<size_t>(found - mParamIds.begin());
        // A jack that another one replaces in the list is no longer listened to: nothing would
        // stop listening to it when the panel goes.
        if (mInputs[k] && mInputs[k] != input)
            mInputs[k]->RemoveListener(this);
        mInputs[k] = input;
        input->AddListener(this);
        // The cable starts with both ends on the jack's corner; its real ends are set by
        // UpdateCable, reached from the UpdateRelativeChildBounds call at the end.
        mCables[k] = std::make_unique<Cable>("Cable Input " + std::to_string(i), input->getX(), input->getY(),
                                             input->getX(), input->getY(), &mCableParameters);
        addChildComponent(&mCables[k]->GetStyle());
        mCables[k]->GetStyle().toFront(false);
    }
    // The input cables were each brought to the front above, so the drag cable is raised again to
    // lie over them.
    mDragCable->GetStyle().toFront(false);

    // The first parameter's item texts stand for the whole panel: an output's position in this
    // list is the index that plugs an input into it.
    const std::vector<std::string> items =
        mParamIds.empty() ? std::vector<std::string>() : GetParameterController(mParamIds.front())->GetTextArray();
    for (int j = 1; j <= mNbOutputs; ++j)
    {
        const std::string jackName = name + " Out " + std::to_string(j);
        auto* output = FindJack<CableOutput>(jackName, "output");
        const auto found = std::find(items.begin(), items.end(), output->mTarget);
        if (found == items.end())
            Fail("Cable Manager - Target : " + output->mTarget + ", for cable ouput: " + jackName +
                 " not found in the cable manager out target list");
        // The output list has nb-outputs entries: a target beyond it would have no place there.
        const size_t index = static_cast<size_t>(found - items.begin());
        if (index >= mOutputs.size())
            Fail("Cable Manager - Target : " + output->mTarget + ", for cable ouput: " + jackName + " is item " +
                 std::to_string(index) + ", beyond nb-outputs " + std::to_string(mNbOutputs));
        // Two jacks with the same target share one slot and the later one wins, so the earlier one
        // is unsubscribed as for the inputs.
        if (mOutputs[index] && mOutputs[index] != output)
            mOutputs[index]->RemoveListener(this);
        mOutputs[index] = output;
        output->AddListener(this);
    }
    SetOutlines(false, false);
    // Runs last because it draws the cables from the lists filled above.
    UpdateRelativeChildBounds();
}

// ---- CableManager: routing ----

int CableManager::ItemCount(int inInput)
{
    // An input out of range counts as having no items, which ValueOfIndex turns into 0.
    if (inInput < 0 || static_cast<size_t>(inInput) >= mParamIds.size())
        return 0;
    return GetParameterController(mParamIds[static_cast<size_t>(inInput)])->GetNbDiscreteValues();
}

// Reads the route from the parameter each time instead of keeping a copy, so automation, undo and
// preset changes need no extra bookkeeping here. -1 means there is no such input.
int CableManager::GetConnection(int inInput)
{
    if (inInput < 0 || static_cast<size_t>(inInput) >= mParamIds.size())
        return -1;
    return GetParameterController(mParamIds[static_cast<size_t>(inInput)])->GetDiscreteIndex();
}

Cable* CableManager::GetCable(int inInput)
{
    if (inInput < 0 || static_cast<size_t>(inInput) >= mCables.size())
        return nullptr;
    return mCables[static_cast<size_t>(inInput)].get();
}

// Null both for an index outside the list and for a slot whose jack was deleted; callers have to
// expect either.
CableOutput* CableManager::OutputAt(int inIndex) const
{
    if (inIndex < 0 || static_cast<size_t>(inIndex) >= mOutputs.size())
        return nullptr;
    return mOutputs[static_cast<size_t>(inIndex)];
}

// The null test matters because a deleted jack leaves a null slot, which a null component would
// otherwise match.
int CableManager::InputIndexOf(const juce::Component* inComponent) const
{
    for (size_t k = 0; k < mInputs.size(); ++k)
        if (inComponent && mInputs[k] == inComponent)
            return static_cast<int>(k);
    return -1;
}

int CableManager::OutputIndexOf(const juce::Component* inComponent) const
{
    for (size_t i = 0; i < mOutputs.size(); ++i)
        if (inComponent && mOutputs[i] == inComponent)
            return static_cast<int>(i);
    return -1;
}

juce::Point<int> CableManager::PositionInPanel(const juce::Component& inJack) const
{
    // Converting through getLocalPoint also works for a jack nested in another child, whose own x
    // and y would be relative to that child.
    return getLocalPoint(&inJack, juce::Point<int>());
}

juce::Point<int> CableManager::CentreOf(const juce::Component& inJack) const
{
    return PositionInPanel(inJack) + juce::Point<int>(inJack.getWidth() / 2, inJack.getHeight() / 2);
}

void CableManager::UpdateRelativeChildBounds()
{
    SmartComponent::UpdateRelativeChildBounds();
    // Before the jacks are loaded, or once the first one is gone, there is no width to take over,
    // and the cables are left untouched.
    if (mInputs.empty() || !mInputs.front())
        return;
    // The first input jack's width is used for all cables, so it sets their width after every
    // layout change.
    const int width = mInputs.front()->getWidth();
    for (auto& cable : mCables)
        if (cable)
            cable->GetStyle().SetWidth(width);
    mDragCable->GetStyle().SetWidth(width);
    for (int k = 0; k < static_cast<int>(mInputs.size()); ++k)
        UpdateCable(k);
}

void CableManager::UpdateCable(int inInput)
{
    Cable* cable = GetCable(inInput);
    if (!cable)
        return;
    CableStyle& style = cable->GetStyle();
    const int index = GetConnection(inInput);
    // Safe to index without a range test: a cable was found for this index, and mInputs has the
    // same size as mCables.
    CableInput* input = mInputs[static_cast<size_t>(inInput)];
    // A value past none-index with no output jack there draws nothing.
    CableOutput* output = index > mNoneIndex ? OutputAt(index) : nullptr;
    // A cable needs both jacks present and visible. The parameter keeps its value in this case;
    // only the drawing disappears.
    if (!input || !output || !input->isVisible() || !output->isVisible())
    {
        style.setVisible(false);
        return;
    }
    style.SetColour(output->mCableColour);
    const juce::Point<int> from = CentreOf(*input);
    const juce::Point<int> to = CentreOf(*output);
    cable->SetEnds(from.x, from.y, to.x, to.y);
    cable->UpdateDisplayIfMoved();
    style.setVisible(true);
}

void CableManager::UpdateViewFromModel(int32_t inParamId)
{
    // Parameter changes can arrive before the jacks are loaded. They are dropped here, as loading
    // draws the cables from the parameters anyway.
    if (mCables.empty())
        return;
    for (size_t k = 0; k < mParamIds.size(); ++k)
        if (mParamIds[k] == inParamId)
            UpdateCable(static_cast<int>(k));
}

// Writes a route as the parameter's normalised value: with 5 items, plugging into item 2 writes
// 0.5. The cable is redrawn directly afterwards, so callers do not have to do it.
void CableManager::Connect(int inInput, int inIndex)
{
    if (inInput < 0 || static_cast<size_t>(inInput) >= mParamIds.size())
        return;
    const int32_t id = mParamIds[static_cast<size_t>(inInput)];
    WriteInGesture(*this, id, ValueOfIndex(inIndex, ItemCount(inInput)), true);
    UpdateCable(inInput);
}

void CableManager::onSmartComponentVisibilityChanged(SmartComponent* inComponent, bool inShowing)
{
    // Hiding a jack unplugs it only while the panel itself is showing. When the panel or one of
    // its parents is hidden, the routes must survive.
    if (inShowing || !isVisible() || !isShowing())
        return;
    const int input = InputIndexOf(inComponent);
    if (input >= 0)
    {
        Connect(input, mNoneIndex);
        return;
    }
    const int output = OutputIndexOf(inComponent);
    if (output < 0)
        return;
    // Several inputs can share one output, so hiding the output unplugs each of them.
    for (int k = 0; k < static_cast<int>(mInputs.size()); ++k)
        if (GetConnection(k) == output)
            Connect(k, mNoneIndex);
}

// Slots are set to null, not erased, because their position is the input or output index; erasing
// one would shift the routes of those after it. With mDragJack null, a drag that depends on the
// deleted jack connects nothing on release.
void CableManager::ForgetJack(const juce::Component* inComponent)
{
    for (auto& input : mInputs)
        if (input == inComponent)
            input = nullptr;
    for (auto& output : mOutputs)
        if (output == inComponent)
            output = nullptr;
    if (mDragJack == inComponent)
        mDragJack = nullptr;
}

void CableManager::onSmartComponentDeleted(SmartComponent* inComponent)
{
    ForgetJack(inComponent);
}

void CableManager::timerCallback()
{
    Guard("timerCallback", [this] {
        // One reading serves all cables, so they are stepped to the same moment.
        const int now = mClock();
        const bool buttonDown = juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
        // The pointer position is taken while no button is down, or during a cable drag with
        // finger_active off. Otherwise it stays where it was when the button went down.
        if (!buttonDown || (mDragState != 0 && !mCableParameters.finger_active))
        {
            const juce::Point<int> mouse = getMouseXYRelative();
            mCableParameters.pointer_x = mouse.x;
            mCableParameters.pointer_y = mouse.y;
        }
        mDragCable->mHeld = buttonDown;
        mDragCable->Step(now);
        mDragCable->UpdateDisplayIfMoved();
        // Hidden cables are not stepped, which saves their simulation cost.
        for (auto& cable : mCables)
            if (cable && cable->GetStyle().isShowing())
            {
                cable->Step(now);
                cable->UpdateDisplayIfMoved();
            }
    });
}

// ---- CableManager: patching ----

void CableManager::SetOutlines(bool inInputs, bool inOutputs)
{
    // The border marks jacks the dragged cable may be dropped on: callers light one side at a
    // time, and (false, false) clears both.
    for (CableInput* input : mInputs)
        if (input)
        {
            input->mBorder = inInputs;
            input->repaint();
        }
    for (CableOutput* output : mOutputs)
        if (output)
        {
            output->mBorder = inOutputs;
            output->repaint();
        }
}

// The first drag event on a jack picks a mode in mDragState: 1 draws a new cable from an unplugged
// input, 2 moves the input end of an existing cable, 3 draws a new cable from an output. Later
// events only bend the drag cable. onSmartComponentMouseUp makes the connection and returns the
// state to 0.
void CableManager::onSmartComponentMouseDrag(SmartComponent* inComponent, const juce::MouseEvent& inEvent)
{
    if (inEvent.mods.isRightButtonDown() || !inComponent)
        return;
    // The event's position is relative to the jack; adding the jack's place gives panel
    // coordinates, which the cable uses.
    const juce::Point<int> mouse = inEvent.getPosition() + PositionInPanel(*inComponent);
    Emit(mSignalComponentDraggedY, mouse.y);

    if (mDragState != 0)
    {
        auto& points = mDragCable->GetPoints();
        if (points.size() < 2)
            return;
        const int dx = static_cast<int>(mouse.x - points.back().x);
        const int dy = static_cast<int>(mouse.y - points.back().y);
        const size_t last = points.size() - 1;
        // Spreads the movement along the cable so it follows without a kink: with 5 points and dx
        // = 8, points 1, 2 and 3 move by 2, 4 and 6. Point 0 stays on its jack.
        for (size_t i = 1; i < last; ++i)
        {
            points[i].x += static_cast<double>(dx * static_cast<int>(i)) / static_cast<double>(last);
            points[i].y += static_cast<double>(dy * static_cast<int>(i)) / static_cast<double>(last);
        }
        // The end is set to the mouse directly, so the fraction cut off in dx and dy does not add
        // up over many events.
        points.back().x = mouse.x;
        points.back().y = mouse.y;
        mDragCable->UpdateDisplayIfMoved();
        return;
    }

    CableStyle& style = mDragCable->GetStyle();
    const int output = OutputIndexOf(inComponent);
    const int input = output < 0 ? InputIndexOf(inComponent) : -1;
    if (output >= 0)
    {
        // Nothing is written in this mode until the drop, so it opens no undo transaction.
        mDragState = 3;
        SetOutlines(true, false);
        style.SetColour(mOutputs[static_cast<size_t>(output)]->mCableColour);
        const juce::Point<int> from = CentreOf(*inComponent);
        mDragCable->SetEnds(from.x, from.y, mouse.x, mouse.y);
        mDragCable->UpdateDisplayIfMoved();
    }
    else if (input >= 0)
    {
        // Has to be read before the Connect call below unplugs the input; mode 2 needs the old
        // output again on release.
        mDraggedOutput = GetConnection(input);
        // An unplugged input has no output there: its cable takes no output's colour.
        CableOutput* carried = OutputAt(mDraggedOutput);
        style.SetColour(carried ? carried->mCableColour : juce::Colours::grey);
        if (mDraggedOutput > mNoneIndex && carried)
        {
            // The loose end is the one at the input, so the cable is anchored at its output and
            // the inputs become the possible targets.
            mDragState = 2;
            const juce::Point<int> from = CentreOf(*carried);
            mDragCable->SetEnds(from.x, from.y, mouse.x, mouse.y);
            SetOutlines(true, false);
        }
        else
        {
            mDragState = 1;
            const juce::Point<int> from = CentreOf(*inComponent);
            mDragCable->SetEnds(from.x, from.y, mouse.x, mouse.y);
            SetOutlines(false, true);
        }
        IPresetManager::IUndoSystem* undo = GetUndoSystem();
        // Unplugging now and plugging in on release should be one undo step, so a transaction
        // spans both. It is opened before the first write, and only when none is running;
        // mUndoOpened makes the release close just the one opened here.
        if (!mUndoOpened && undo && !undo->IsInTransaction())
        {
            undo->BeginTransaction("", true);
            mUndoOpened = true;
        }
        mDragCable->UpdateDisplayIfMoved();
        // The input is unplugged as soon as the drag starts, so a drop on empty space leaves it
        // disconnected.
        Connect(input, mNoneIndex);
    }
    else
        return;
    // Reached only for a jack; a drag on another component returns above with the state still 0.
    mDragJack = inComponent;
    style.setVisible(true);
    style.toFront(false);
}

void CableManager::onSmartComponentMouseUp(SmartComponent* inComponent, const juce::MouseEvent& inEvent)
{
    startTimer(kTimerMs);
    if (mDragState != 0 && inComponent)
    {
        const juce::Point<int> mouse = inEvent.getPosition() + PositionInPanel(*inComponent);
        // Over empty panel space this is the panel itself, and outside the panel it is null.
        // Neither counts as a drop target.
        juce::Component* target = getComponentAt(mouse);
        if (target && target != this)
        {
            const int targetOutput = OutputIndexOf(target);
            const int targetInput = InputIndexOf(target);
            const int dragInput = InputIndexOf(mDragJack);
            const int dragOutput = OutputIndexOf(mDragJack);
            // Mode 1 plugs the dragged input into the target output. Mode 2 gives the remembered
            // output to the target input, so dropping on the original jack restores the route.
            // Mode 3 plugs the target input into the dragged output.
            if (mDragState == 1 && dragInput >= 0 && targetOutput >= 0)
                Connect(dragInput, targetOutput);
            else if (mDragState == 2 && targetInput >= 0)
                Connect(targetInput, mDraggedOutput);
            else if (mDragState == 3 && targetInput >= 0 && dragOutput >= 0)
                Connect(targetInput, dragOutput);
        }
    }
    // Closed after the connection so that it belongs to the same step, and also when nothing was
    // connected, so the transaction does not stay open.
    if (mUndoOpened)
    {
        if (IPresetManager::IUndoSystem* undo = GetUndoSystem())
            undo->EndTransaction(false);
        mUndoOpened = false;
    }
    // This reset runs for every release, with or without a drag, so the next drag starts from
    // state 0.
    SetOutlines(false, false);
    mDragCable->GetStyle().setVisible(false);
    mDragState = 0;
    mDragJack = nullptr;
}

juce::PopupMenu CableManager::BuildOutputMenu(int inOutputIndex)
{
    juce::PopupMenu menu;
    const std::vector<std::string> items =
        mParamIds.empty() ? std::vector<std::string>() : GetParameterController(mParamIds.front())->GetTextArray();
    if (inOutputIndex >= 0 && static_cast<size_t>(inOutputIndex) < items.size())
        menu.addSectionHeader(Text(items[static_cast<size_t>(inOutputIndex)]));
    for (const CableSubMenu& sub : mInputSubMenus)
    {
        juce::PopupMenu submenu;
        for (const CableSubMenu::Item& item : sub.mItems)
        {
            const int32_t id = mParamIds[static_cast<size_t>(item.mIndex)];
            // Item ids are the input index plus 10, which keeps them clear of the command ids 1
            // and 2 and of 0, the result of a dismissed menu.
            submenu.addItem(item.mIndex + 10, Text(GetParameterController(id)->GetName()), item.mEnabled, false);
        }
        menu.addSubMenu(Text(sub.mTitle), submenu, sub.mEnabled && !sub.mItems.empty());
    }
    // The removal entry is offered only if at least one input is plugged into this output.
    bool connected = false;
    for (int k = 0; k < static_cast<int>(mParamIds.size()); ++k)
        connected = connected || GetConnection(k) == inOutputIndex;
    if (connected)
    {
        menu.addSeparator();
        menu.addItem(2, "Remove Connections");
    }
    return menu;
}

void CableManager::HandleOutputMenuResult(int inOutputIndex, int inResult)
{
    // Result 2 unplugs each input on this output, and 13 plugs input 13 - 10 = 3 into it. A
    // dismissed menu returns 0 and matches neither branch.
    if (inResult == 2)
    {
        for (int k = 0; k < static_cast<int>(mParamIds.size()); ++k)
            if (GetConnection(k) == inOutputIndex)
                Connect(k, mNoneIndex);
    }
    else if (inResult >= 10)
        Connect(inResult - 10, inOutputIndex);
}

juce::PopupMenu CableManager::BuildInputMenu(int inInput)
{
    juce::PopupMenu menu;
    if (inInput < 0 || static_cast<size_t>(inInput) >= mParamIds.size())
        return menu;
    IParameterController* controller = GetParameterController(mParamIds[static_cast<size_t>(inInput)]);
    const int current = controller->GetDiscreteIndex();
    const std::vector<std::string> items = controller->GetTextArray();
    menu.addSectionHeader(Text(controller->GetName()));
    for (const CableSubMenu& sub : mOutputSubMenus)
    {
        juce::PopupMenu submenu;
        bool ticked = false;
        for (const CableSubMenu::Item& item : sub.mItems)
        {
            // Submenu indexes were checked against the first parameter's items, while these texts
            // belong to this input's own parameter, so a shorter list gives an empty text instead
            // of a read past its end.
            const std::string text =
                static_cast<size_t>(item.mIndex) < items.size() ? items[static_cast<size_t>(item.mIndex)] : std::string();
            submenu.addItem(item.mIndex + 10, Text(text), item.mEnabled, item.mIndex == current);
            // The submenu holding the current output is ticked as well, so the route can be seen
            // without opening it.
            ticked = ticked || item.mIndex == current;
        }
        menu.addSubMenu(Text(sub.mTitle), submenu, sub.mEnabled && !sub.mItems.empty(), std::unique_ptr<juce::Drawable>(), ticked);
    }
    menu.addSeparator();
    const CableInput* input = mInputs.size() > static_cast<size_t>(inInput) ? mInputs[static_cast<size_t>(inInput)] : nullptr;
    const int ownNone = input ? input->mNoneIndex : -1;
    if (current != ownNone)
        menu.addItem(2, "Remove Connection");
    // The bypass entry needs an index of the jack's own and appears only while the input sits at
    // the panel's none index.
    if (input && input->mBypassIndex != -1 && current == mNoneIndex)
        menu.addItem(1, "Bypass Default Connection");
    return menu;
}

void CableManager::HandleInputMenuResult(int inInput, int inResult)
{
    // The jack is looked up again because the menu is asynchronous: it may have been deleted while
    // the menu was open, and then its slot is null and the result is ignored.
    const CableInput* input = mInputs.size() > static_cast<size_t>(inInput) ? mInputs[static_cast<size_t>(inInput)] : nullptr;
    if (!input)
        return;
    if (inResult == 2)
        // An input without a none index of its own (-1) is unplugged at the panel's.
        Connect(inInput, input->mNoneIndex >= 0 ? input->mNoneIndex : mNoneIndex);
    else if (inResult == 1)
        Connect(inInput, input->mBypassIndex);
    else if (inResult >= 10)
        Connect(inInput, inResult - 10);
}

void CableManager::ShowMenu(juce::PopupMenu inMenu, juce::Component& inTarget, std::function<void(int)> inOnResult)
{
    // The result can arrive after the panel is gone. The handlers passed in capture a plain this,
    // so they may run only after this pointer has been tested.
    juce::Component::SafePointer<CableManager> alive(this);
    auto onResult = [alive, work = std::move(inOnResult)](int inResult) {
        if (alive == nullptr)
            return;
        alive->Guard("menu", [&] { work(inResult); });
    };
    // With an empty launcher no menu opens and the handler is not called.
    if (mLauncher)
        mLauncher(inMenu, juce::PopupMenu::Options().withTargetComponent(&inTarget), std::move(onResult));
}

void CableManager::onSmartComponentClicked(SmartComponent* inComponent, const juce::MouseEvent& inEvent)
{
    // The left button belongs to cable dragging, which in turn ignores the right one, so the two
    // gestures do not mix.
    if (!inEvent.mods.isRightButtonDown())
        return;
    const int output = OutputIndexOf(inComponent);
    if (output >= 0)
    {
        // The handler captures the index and not the jack's pointer, which could dangle by the
        // time a choice is made. A null component gives index -1 and never reaches the
        // dereference.
        ShowMenu(BuildOutputMenu(output), *inComponent,
                 [this, output](int inResult) { HandleOutputMenuResult(output, inResult); });
        return;
    }
    const int input = InputIndexOf(inComponent);
    if (input >= 0)
        ShowMenu(BuildInputMenu(input), *inComponent,
                 [this, input](int inResult) { HandleInputMenuResult(input, inResult); });
}

} // namespace Norvane::JuceNorvaneLib
