/*
 * Connects a grid of modulation sources and destinations on a GUI to its parameters. Create turns
 * an XML element and its optional style into attributes, then builds the manager, whose
 * constructor checks them against the parameters, registers signals and slots and starts listening
 * to the widgets. From then on parameter changes, delayed hovers and clicks end in the same two
 * display paths: one shows a source on the destination widgets, the other a destination on the
 * source widgets. Both work by pointing existing views at the parameter of the wanted pair. A
 * selected source and a selected destination exclude each other.
 */
#include "GUIActions/wiring/ModulationManager.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/IParameterController.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/SignalConnector.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "GUIActions/wiring/SignalDispatcher.h"
#include "NColour.h"
#include "math/ArithmeticExpression.h"
#include "widgets/ButtonControlled.h"
#include "widgets/ControlUtils.h"
#include "widgets/sliders/Sliders.h"
#include "xml_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace Norvane::JuceNorvaneLib {

namespace DUI = DeclarativeUI;
namespace Utils = DeclarativeUI::UIBuilderUtils;

namespace {

using XmlNode = rapidxml::xml_node<char>;
using XmlAttribute = rapidxml::xml_attribute<char>;

// Marks a colour that was not given. Create refuses an attribute that resolves to this value,
// because a real colour equal to it could not be told from an absent one afterwards.
constexpr uint32_t kTransparentWhite = 0x00ffffffu;

// Copies by explicit length, since rapidxml can be told to leave names and values without a
// terminating zero. The attribute must not be null.
std::string ValueOf(const XmlAttribute* inAttribute)
{
    return std::string(inAttribute->value(), inAttribute->value_size());
}

// Every value of the attributes of that name, in order, through the string constants.
std::vector<std::string> AllValues(const XmlNode* inNode, const char* inName, const DUI::UIBuilderContext& inContext)
{
    std::vector<std::string> values;
    for (const XmlAttribute* a = inNode->first_attribute(inName); a; a = a->next_attribute(inName))
        values.push_back(ApplyStringConstants(ValueOf(a), inContext.mStringConstants));
    return values;
}

// "1,2" as group numbers, each expression evaluated over the GUI constants and cut to an integer.
std::vector<int32_t> ReadGroupList(const std::string& inText, const DUI::UIBuilderContext& inContext,
                                   const std::string& inTitle)
{
    std::vector<int32_t> groups;
    for (const std::string& piece : SplitAt(inText, ','))
    {
        const double value = ArithmeticExpression::evaluate(piece, inContext.GetConstantsAndVariables());
        // The test is written as a negated "less than" so that NaN, for which each comparison is
        // false, is refused as well. The bound is exclusive on both sides, which keeps the cast
        // below within the range of int32_t.
        if (!(std::fabs(value) < 2147483648.0))
            NTHROW(inTitle + ": group " + piece + " is not a 32-bit integer.");
        // Cuts toward zero: 2.9 becomes group 2 and -1.5 becomes group -1.
        groups.push_back(static_cast<int32_t>(std::trunc(value)));
    }
    return groups;
}

bool InGroups(int32_t inGroup, const std::vector<int32_t>& inGroups)
{
    return std::find(inGroups.begin(), inGroups.end(), inGroup) != inGroups.end();
}

// The normalised value of item k of n items.
float ItemValue(int64_t inItem, int32_t inItems)
{
    // Item 2 of 5 gives 2 / 4 = 0.5, and the last item gives 1. A parameter with one item or none
    // has no step to divide by, so it gets 0.
    return inItems <= 1 ? 0.0f : static_cast<float>(inItem) / static_cast<float>(inItems - 1);
}

// Adds the entries of one dest node, all under the same index, taken from the count before the
// caller raises it. Titles may repeat as attributes and each may hold several names separated by
// ';'. Names and selects are paired by position: the title "A;B" with the single select "S" gives
// the entries (A, S) and (B, no select).
void ReadDest(ModulationManagerAttributes& ioAttributes, XmlNode* inNode, const std::string& inTitle,
              DUI::UIBuilderContext& ioContext)
{
    const uint64_t index = ioAttributes.mNbDests;
    std::vector<std::string> names;
    for (const std::string& value : AllValues(inNode, "title", ioContext))
        for (const std::string& name : SplitAt(value, ';'))
            names.push_back(name);
    const std::vector<std::string> selects = AllValues(inNode, "select", ioContext);

    bool onlyOne = false;
    if (const XmlAttribute* attribute = inNode->first_attribute("only-one-src"))
        onlyOne = xml_tools::GetBoolAttributeWithConstants(attribute, inTitle, ioContext.mNumericConstants);
    std::array<int32_t, 3> groups{{0, 0, 0}};
    if (const XmlAttribute* attribute = inNode->first_attribute("group"))
    {
        const std::vector<std::string> pieces =
            SplitAt(ApplyStringConstants(ValueOf(attribute), ioContext.mStringConstants), ',');
        if (pieces.size() > groups.size())
            NTHROW(inTitle + ": dests are currently limited to 3 groups maximum.");
        // Read with atoi, so a piece must be a plain number here and not an expression; text that
        // does not start with a number counts as 0. Places that are not given keep 0 as well: "4"
        // ends as {4, 0, 0}, which also makes the entry a member of group 0.
        for (std::size_t i = 0; i < pieces.size(); ++i)
            groups[i] = std::atoi(pieces[i].c_str());
    }

    // The longer list decides, so an entry may have a widget without a select or a select without
    // a widget. A node with neither adds no entry, yet the caller still counts it and it keeps its
    // place in the parameter layout.
    const std::size_t count = std::max(names.size(), selects.size());
    for (std::size_t k = 0; k < count; ++k)
    {
        ModulationDest dest;
        dest.mIndex = index;
        dest.mOnlyOneSrc = onlyOne;
        dest.mGroups = groups;
        if (k < names.size())
        {
            const std::string& name = names[k];
            dest.mComponent = ioContext.FindComponent(name);
            if (!dest.mComponent)
                NTHROW(inTitle + ": Component " + name + " not found.");
            dest.mView = dynamic_cast<DUI::IViewControlled*>(dest.mComponent);
            if (!dest.mView)
                NTHROW(inTitle + ": Component " + name + " doesn't control a parameter.");
            dest.mDest = FindSliderFeature<ModulationManagerDest>(dest.mComponent);
            if (!dest.mDest)
                NTHROW(inTitle + ": Component " + name + " doesn't have a parameter for modulation amount.");
            // The widget gets the zero-based index of the node, so several widgets named by one
            // node share the same number.
            dest.mDest->SetDestIndex(index);
        }
        if (k < selects.size())
        {
            dest.mSelect = ioContext.FindComponent(selects[k]);
            if (!dest.mSelect)
                NTHROW(inTitle + ": Component " + selects[k] + " not found.");
        }
        ioAttributes.mDests.push_back(dest);
    }
}

// Adds the entries of one src node, all under the same index. Entry k takes the k-th value of each
// attribute list, and the longest list sets how many entries there are. Unlike the titles of a
// dest, a title here is one component name and is not split at ';'.
void ReadSrc(ModulationManagerAttributes& ioAttributes, XmlNode* inNode, const std::string& inTitle,
             DUI::UIBuilderContext& ioContext)
{
    const uint64_t index = ioAttributes.mNbSrcs;
    const std::vector<std::string> titles = AllValues(inNode, "title", ioContext);
    const std::vector<std::string> amounts = AllValues(inNode, "amount", ioContext);
    const std::vector<std::string> scAmounts = AllValues(inNode, "sc-amount", ioContext);
    const std::vector<std::string> sidechains = AllValues(inNode, "sidechain", ioContext);
    const int32_t group = static_cast<int32_t>(Utils::GetIntAttributeBounded(
        "group", inNode, nullptr, uint64_t{0}, ioContext, uint64_t{2147483647}));
    const int32_t scIndex = static_cast<int32_t>(Utils::GetIntAttributeBounded(
        "sc-amount-param-index", inNode, nullptr, uint64_t{0}, ioContext, uint64_t{2147483647}));

    // Finds the view for position k. Running past the end of the list means the entry has no such
    // view and gives null, while a name that is listed but unknown, or is no parameter view, stops
    // the build with an error.
    const auto view = [&](const std::vector<std::string>& inNames, std::size_t inK,
                          const std::string& inKind) -> DUI::IViewControlled* {
        if (inK >= inNames.size())
            return nullptr;
        DUI::SmartComponent* component = ioContext.FindComponent(inNames[inK]);
        if (!component)
            NTHROW(inTitle + ": " + inKind + " Component " + inNames[inK] + " not found.");
        auto* controlled = dynamic_cast<DUI::IViewControlled*>(component);
        if (!controlled)
            NTHROW(inTitle + ": " + inKind + " Component " + inNames[inK] + " doesn't control a parameter.");
        return controlled;
    };

    const std::size_t count = std::max({titles.size(), amounts.size(), scAmounts.size(), sidechains.size()});
    for (std::size_t k = 0; k < count; ++k)
    {
        ModulationSrc src;
        src.mIndex = index;
        src.mGroup = group;
        src.mSCAmountParamIndex = scIndex;
        if (k < titles.size())
        {
            DUI::SmartComponent* component = ioContext.FindComponent(titles[k]);
            if (!component)
                NTHROW(inTitle + ": src: Component " + titles[k] + " not found.");
            src.mButton = dynamic_cast<ButtonControlled*>(component);
            if (!src.mButton)
                NTHROW(inTitle + ": src: Component " + titles[k] + " not a buttoncontrolled.");
        }
        src.mAmountView = view(amounts, k, "Amount");
        src.mSCAmountView = view(scAmounts, k, "sc-amount");
        src.mSidechainView = view(sidechains, k, "sidechain");
        // Holds the components in the same order as the three views: amount, sidechain amount,
        // sidechain. Detach relies on that order, and with these pointers it can recognise a
        // destroyed component by its address without calling into the view that belonged to it.
        src.mViewComponents = {{src.mAmountView ? src.mAmountView->GetComponent() : nullptr,
                                src.mSCAmountView ? src.mSCAmountView->GetComponent() : nullptr,
                                src.mSidechainView ? src.mSidechainView->GetComponent() : nullptr}};
        ioAttributes.mSrcs.push_back(src);
    }
}

} // namespace

// The list goes to the parameter-list base class together with kRoleCount, so names and count have
// to change together. It is built on first use and handed out by reference for the rest of the
// program.
const std::vector<std::string>& ModulationManager::RoleNames()
{
    static const std::vector<std::string> names = {"first-amount",      "current-mod-src", "current-mod-dest",
                                                   "first-activated",   "first-dest-assigned",
                                                   "first-sidechain",   "first-sidechain-amount"};
    return names;
}

// Reads the attributes and child nodes first, builds the manager from them, and adds group slots
// and combined signals last, because those look up their members among the sources, dests and
// miscs the manager already holds. Errors are thrown as exceptions. The returned pointer belongs
// to the caller.
ModulationManager* ModulationManager::Create(XmlNode* inElement, const std::string& inTitle,
                                             DUI::UIBuilderContext& ioContext,
                                             DUI::IParameterControllerGenerator* inGenerator)
{
    DUI::ParametersAttributes parameters(inElement, inTitle, ioContext, "param");
    XmlNode* style = Utils::GetPredefinedStyleNode(inElement->first_attribute("predefined-style"),
                                                   ioContext.mPredefinedStyles, ioContext.mStringConstants);
    const std::string elementName(inElement->name(), inElement->name_size());

    ModulationManagerAttributes attributes;
    // Looks at the element and the style. If neither has the attribute, the colour keeps the
    // default it came with, which is what the test for mUseSrcColors below depends on.
    const auto colour = [&](const char* inName, juce::Colour& outColour) {
        const XmlAttribute* attribute = Utils::GetAttribute(inName, inElement, style);
        if (!attribute)
            return;
        outColour = NColour::GetColourFromAttribute(attribute, ioContext);
        if (outColour.getARGB() == kTransparentWhite)
            NTHROW("Cannot use transparentwhite colour for attribute " + std::string(inName) + " on component " +
                   elementName + "as it is the default value");
    };
    colour("src-color-assigned", attributes.mSrcColorAssigned);
    colour("src-color-default", attributes.mSrcColorDefault);
    // One given colour is enough to switch on the colouring of the source buttons; the other then
    // stays at its default.
    attributes.mUseSrcColors = attributes.mSrcColorAssigned.getARGB() != kTransparentWhite ||
                               attributes.mSrcColorDefault.getARGB() != kTransparentWhite;
    if (parameters.mIds.size() < 2)
        NTHROW(inTitle + ": ModulationManager requires at least 2 parameters: first mod amount and current mod src");
    attributes.mHoverOnSrc = Utils::GetBoolAttribute("hover-on-src", inElement, style, false, ioContext);
    attributes.mSignalAssignedToDst = Utils::GetBoolAttribute("signal-assigned-to-dst", inElement, style, false,
                                                              ioContext);
    attributes.mAllowRmPopup = Utils::GetBoolAttribute("allow-rm-popup", inElement, style, false, ioContext);

    // Used for the children of the element and again for those of the style. The counters go up
    // after a node has been read, so the first dest and the first src get index 0. Other tags,
    // such as slot and signal, pass through untouched and are handled once the manager exists.
    const auto readChild = [&](XmlNode* inChild) {
        const std::string tag(inChild->name(), inChild->name_size());
        if (tag == "dest")
        {
            ReadDest(attributes, inChild, inTitle, ioContext);
            ++attributes.mNbDests;
        }
        else if (tag == "src")
        {
            ReadSrc(attributes, inChild, inTitle, ioContext);
            ++attributes.mNbSrcs;
        }
        else if (tag == "misc")
        {
            const std::string name =
                Utils::GetRequiredStringAttribute("title", inChild, nullptr, ioContext.mStringConstants, "");
            ModulationMisc misc;
            misc.mGroup = DUI::GetBoundedIntAttribute("group", inChild, nullptr, ioContext, inTitle);
            misc.mComponent = ioContext.FindComponent(name);
            if (!misc.mComponent)
                NTHROW(inTitle + ": src: Component " + name + " not found.");
            attributes.mMiscs.push_back(misc);
        }
    };
    Utils::ForEachChildNode(inElement, ioContext, readChild, Utils::kExpandNumericConstants);
    if (style)
    {
        // The counts before the style is read show whether it added anything. A style may supply
        // the dests or the srcs when the element has none of that kind, but the two cannot be
        // mixed, because the order of the nodes decides which parameters they address. Misc nodes
        // have no index and may come from both places.
        const uint64_t dests = attributes.mNbDests;
        const uint64_t srcs = attributes.mNbSrcs;
        Utils::ForEachChildNode(style, ioContext, readChild, Utils::kExpandNumericConstants);
        if (dests != 0 && attributes.mNbDests != dests)
            NTHROW(inTitle + ": can't have dest nodes in the predefined-style if there are dests in the "
                             "modulationmanager node. (the order would be ambiguous)");
        if (srcs != 0 && attributes.mNbSrcs != srcs)
            NTHROW(inTitle + ": can't have src nodes in the predefined-style if there are srcs in the "
                             "modulationmanager node. (the order would be ambiguous)");
    }

    // The attributes are moved away here, so readChild, which writes into them, must not run after
    // this point. The unique_ptr destroys the manager if one of the slot or signal nodes below
    // throws.
    auto manager = std::make_unique<ModulationManager>(inTitle, std::move(attributes), inGenerator, parameters.mIds,
                                                       parameters.mNames);
    const auto required = [&](const XmlNode* inChild, const char* inName) {
        return Utils::GetRequiredStringAttribute(inName, inChild, nullptr, ioContext.mStringConstants, "");
    };
    Utils::BuildExpandedChildren(
        inElement, ioContext, "slot",
        [&](XmlNode* inChild) {
            const std::string title = required(inChild, "title");
            const std::string groups = required(inChild, "transfer-to-group");
            const std::string slot = required(inChild, "slot");
            const std::string type = required(inChild, "type");
            // Checked here because AddGroupSlot treats whatever is neither "void" nor "int" as a
            // string slot.
            if (type != "string" && type != "int" && type != "void")
                NTHROW(inTitle + ": slot \"type\" must be \"string\", \"int\" or \"void\".");
            manager->AddGroupSlot(title, ReadGroupList(groups, ioContext, inTitle), slot, type);
        },
        Utils::kExpandNumericConstants);
    Utils::BuildExpandedChildren(
        inElement, ioContext, "signal",
        [&](XmlNode* inChild) {
            const std::string title = required(inChild, "title");
            const std::string groups = required(inChild, "from-group");
            const std::string signal = required(inChild, "signal");
            const std::string type = required(inChild, "type");
            const std::string combine = required(inChild, "combine");
            if (type != "int")
                NTHROW(inTitle + ": signal \"type\" only supports \"int\".");
            // The word is more than an option: AddCombinedSignal uses it as the mode of the
            // dispatcher and as the prefix of its input slot names, so its spelling matters.
            if (combine != "Or" && combine != "And")
                NTHROW(inTitle + ": signal \"combine\" method must be \"Or\" or \"And\".");
            manager->AddCombinedSignal(title, ReadGroupList(groups, ioContext, inTitle), signal, combine);
        },
        Utils::kExpandNumericConstants);
    return manager.release();
}

// The order of the steps counts. Ids and item counts are checked before anything is wired, the
// slots are registered before source views are connected to them by name, and the first display
// comes last, when views and button values are ready. A failed check throws, and then the
// destructor of this class does not run.
ModulationManager::ModulationManager(const std::string& inTitle, ModulationManagerAttributes&& inAttributes,
                                     DUI::IParameterControllerGenerator* inGenerator,
                                     const std::vector<int32_t>& inIds, const std::vector<std::string>& inNames)
    : ModulationManagerAttributes(std::move(inAttributes)),
      DUI::ISmartComponentListener(inTitle),
      DUI::IViewControlledWithParamList(inGenerator, nullptr, kRoleCount, RoleNames(), inIds, inNames),
      mLauncher(&LaunchPopupMenuAsync)
{
    // Just these two roles must be present. The other ids may be -1, and the code that uses them
    // tests for that, so a test has to accompany each new use.
    CheckRequiredParam(inTitle, kCurrentSrc);
    CheckRequiredParam(inTitle, kFirstAmount);
    mFirstAmountParam = GetRoleParamId(kFirstAmount);
    mCurrentSrcParam = GetRoleParamId(kCurrentSrc);
    mCurrentDestParam = GetRoleParamId(kCurrentDest);
    mFirstActivatedParam = GetRoleParamId(kFirstActivated);
    mFirstDestAssignedParam = GetRoleParamId(kFirstDestAssigned);
    mFirstSidechainParam = GetRoleParamId(kFirstSidechain);
    mFirstSidechainAmountParam = GetRoleParamId(kFirstSidechainAmount);

    // Item 0 of the parameter stands for no source, so four sources need exactly five discrete
    // values. Clamping at 0 before the cast keeps a negative count from turning into a huge
    // unsigned number.
    const int32_t srcItems = GetParameterController(mCurrentSrcParam)->GetNbDiscreteValues();
    if (static_cast<uint64_t>(std::max(srcItems, 0)) != mNbSrcs + 1 || srcItems < 1)
        NTHROW(inTitle + ": modulationmanager has " + std::to_string(mNbSrcs) +
               " sources, but the param for current mod source has " + std::to_string(srcItems) +
               " discrete values. It should have " + std::to_string(mNbSrcs + 1) +
               " values. (counting the value 0 for no src)");
    // Stays 0 without a current-dest parameter; the loop over the dests below uses it just when
    // that parameter exists.
    int32_t destItems = 0;
    if (mCurrentDestParam != -1)
    {
        destItems = GetParameterController(mCurrentDestParam)->GetNbDiscreteValues();
        if (static_cast<uint64_t>(std::max(destItems, 0)) != mNbDests + 1 || destItems < 1)
            NTHROW(inTitle + ": modulationmanager has " + std::to_string(mNbDests) +
                   " destinations, but the param for current mod dest has " + std::to_string(destItems) +
                   " discrete values. It should have " + std::to_string(mNbDests + 1) +
                   " values. (counting the value 0 for no dest)");
    }
    DUI::Signals::RegisterSignal("FocusedSrc", &mFocusedSrc);
    DUI::Signals::RegisterSignal("HoveredDest", &mHoveredDestSignal);
    if (mSignalAssignedToDst)
        DUI::Signals::RegisterSignal("SrcAssignedToCurrentDst", &mSrcAssignedToCurrentDst);
    DUI::Slots::RegisterSlot<void()>("NotifyFocusedSrc", std::function<void()>([this] {
        // Repeats the focus on request, for receivers that missed the last change. A hovered
        // source goes before the selected one, and the number sent is one-based: index 2 is sent
        // as 3, and -1, no source, as 0.
        mFocusedSrc(static_cast<int>((mHoveredSrc != -1 ? mHoveredSrc : mCurrentSrc) + 1));
    }));
    DUI::Slots::RegisterSlot<void()>("UnselectModSrc",
                                     std::function<void()>([this] { SetSelection(kCurrentSrc, 0.0f); }));
    DUI::Slots::RegisterSlot<void(int, float)>(
        "SrcAmountChanged",
        std::function<void(int, float)>([this](int inId, float inValue) { OnSrcAmountChanged(inId, inValue); }));
    // Builds the handler for both sidechain slots; they differ in the first id of their block. The
    // id is turned back into its dest, the source is not needed: with 4 sources and first id 100,
    // id 109 has offset 9 and belongs to dest 9 / 4 = 2. Ids outside the block are ignored. All
    // flags of the dest are worked out again, since a sidechain can mark a source other than its
    // own.
    const auto sidechainChange = [this](int32_t inFirst) {
        return std::function<void(int, float)>([this, inFirst](int inId, float) {
            const int64_t pairs = static_cast<int64_t>(mNbDests * mNbSrcs);
            if (inFirst == -1 || mNbSrcs == 0 || inId < inFirst || int64_t{inId} - inFirst >= pairs)
                return;
            const int64_t dest = (int64_t{inId} - inFirst) / static_cast<int64_t>(mNbSrcs);
            if (mSignalAssignedToDst && dest == mCurrentDest)
                NotifySrcsAssignedToDest(dest, NeutralOf(dest));
        });
    };
    DUI::Slots::RegisterSlot<void(int, float)>("SrcSCAmountChanged", sidechainChange(mFirstSidechainAmountParam));
    DUI::Slots::RegisterSlot<void(int, float)>("SrcSCChanged", sidechainChange(mFirstSidechainParam));

    for (const ModulationSrc& src : mSrcs)
    {
        // The button is given the value that selects its source further down, which makes sense
        // for a button driving the current-source parameter and no other.
        if (src.mButton && src.mButton->GetParamIdFromIdx(0) != mCurrentSrcParam)
            NTHROW(inTitle + ": src " + std::to_string(src.mIndex) + ": component " +
                   src.mButton->getName().toStdString() +
                   " should be a buttoncontrolled connected to the current-mod-src param.");
        // A source without this view is skipped quietly. A view that exists but has no component,
        // or cannot be connected, is an error, because its edits would never reach the manager.
        const auto connect = [this](DUI::IViewControlled* inView, const char* inSlot, const char* inError) {
            auto* component = inView ? inView->GetComponent() : nullptr;
            if (!inView)
                return;
            if (!component ||
                !DUI::SignalConnector(component, this).Connect("ParameterValueChangedWithParamId", inSlot))
                NTHROW(inError);
        };
        connect(src.mAmountView, "SrcAmountChanged",
                "ModulationManager: Src Amount component should have a signal ParameterValueChangedWithParamId");
        if (mFirstSidechainAmountParam != -1)
            connect(src.mSCAmountView, "SrcSCAmountChanged",
                    "ModulationManager: Src SC Amount component should have a signal ParameterValueChangedWithParamId");
        if (mFirstSidechainParam != -1)
            connect(src.mSidechainView, "SrcSCChanged",
                    "ModulationManager: Src Amount component should have a signal ParameterValueChangedWithParamId");
    }
    // A select component that is not a ButtonControlled is accepted as it is. For one that is, the
    // parameter has to match, because the value that selects its dest is stored in it below.
    if (mCurrentDestParam != -1)
        for (const ModulationDest& dest : mDests)
            if (auto* button = dynamic_cast<ButtonControlled*>(dest.mSelect))
                if (button->GetParamIdFromIdx(0) != mCurrentDestParam)
                    NTHROW(inTitle + ": dest " + std::to_string(dest.mIndex) + ": 'select' component " +
                           button->getName().toStdString() +
                           " should be a buttoncontrolled connected to the current-mod-dest param.");

    // Every component met is listened to, so that a destroyed one is dropped; what the mouse does
    // over one is acted on only where the description asks for it.
    const auto listen = [this](DUI::SmartComponent* inComponent) {
        // One component can occur in several entries, for instance as the select of two widgets.
        // It is registered once, and mListened then lists exactly what the destructor has to
        // unregister.
        if (!inComponent || std::find(mListened.begin(), mListened.end(), inComponent) != mListened.end())
            return;
        inComponent->AddListener(this);
        mListened.push_back(inComponent);
    };
    for (ModulationSrc& src : mSrcs)
    {
        if (src.mButton)
        {
            // Source i is item i + 1, because item 0 means none. With four sources and five items,
            // the button of source 0 gets 1 / 4 = 0.25 and that of source 3 gets 1.
            const int32_t items = src.mButton->GetParameterController(-1)->GetNbDiscreteValues();
            src.mButton->mOnValue = ItemValue(static_cast<int64_t>(src.mIndex) + 1, items);
            listen(src.mButton);
        }
        for (DUI::SmartComponent* component : src.mViewComponents)
            listen(component);
    }
    for (ModulationDest& dest : mDests)
    {
        listen(dest.mComponent);
        if (dest.mSelect)
        {
            if (auto* button = dynamic_cast<ButtonControlled*>(dest.mSelect); button && mCurrentDestParam != -1)
                button->mOnValue = ItemValue(static_cast<int64_t>(dest.mIndex) + 1, destItems);
            listen(dest.mSelect);
        }
        // This parameter exists once per dest and does not depend on the source, so binding it
        // here is enough. The amount and activated entries, in contrast, are moved each time
        // another source is shown.
        if (mFirstDestAssignedParam != -1 && dest.mView && dest.mDest && dest.mDest->GetAssignedParamIdx() >= 0)
        {
            const int32_t id = DestAssignedParam(static_cast<int64_t>(dest.mIndex));
            if (id != -1)
                RetargetView(dest.mView, dest.mDest->GetAssignedParamIdx(), id);
        }
    }
    for (ModulationMisc& misc : mMiscs)
        listen(misc.mComponent);

    // Shows the state the parameters already have. The second call sees the source index read by
    // the first, so if it finds a dest selected as well, it clears the source.
    UpdateViewFromModel(mCurrentSrcParam);
    if (mCurrentDestParam != -1)
        UpdateViewFromModel(mCurrentDestParam);
}

// The flag goes down first, so the answer of a menu that is still open does nothing. Connections
// to the slots are ended before the signals and dispatchers those slots work with are destroyed,
// and the manager leaves the listener lists of the components that outlive it.
ModulationManager::~ModulationManager()
{
    *mAlive = false;
    ExpireSlotConnections();
    stopTimer(kSrcTimer);
    stopTimer(kDestTimer);
    for (DUI::SmartComponent* component : mListened)
        component->RemoveListener(this);
    mListened.clear();
    mCombinedSignals.clear();
    mInternalDispatchers.clear();
}

// Gives the id of one source and dest pair inside a block of parameters. The sources of dest 0
// come first, then those of dest 1, and so on: with first id 100 and 4 sources, dest 2 and source
// 1 give 100 + 2 * 4 + 1 = 109. An absent block gives -1 silently, an index out of range gives -1
// with a log entry.
int32_t ModulationManager::PairParam(int32_t inFirst, int64_t inDest, int64_t inSrc) const
{
    if (inFirst == -1)
        return -1;
    if (inSrc < 0 || static_cast<uint64_t>(inSrc) >= mNbSrcs)
    {
        NLOG("param", kLogError, "ModulationManager: out of range src index.");
        return -1;
    }
    if (inDest < 0 || static_cast<uint64_t>(inDest) >= mNbDests)
    {
        NLOG("param", kLogError, "ModulationManager: out of range dest index.");
        return -1;
    }
    // Computed in 64 bits so that an id beyond the int32_t range is noticed and becomes -1 instead
    // of wrapping round to some other parameter.
    const int64_t id = int64_t{inFirst} + inDest * static_cast<int64_t>(mNbSrcs) + inSrc;
    return id > std::numeric_limits<int32_t>::max() ? -1 : static_cast<int32_t>(id);
}

// This block has one parameter per dest, so the id is the first id plus the dest, with no source
// in it: first id 50 and dest 2 give 52.
int32_t ModulationManager::DestAssignedParam(int64_t inDest) const
{
    if (mFirstDestAssignedParam == -1)
        return -1;
    if (inDest < 0 || static_cast<uint64_t>(inDest) >= mNbDests)
    {
        NLOG("param", kLogError, "ModulationManager: out of range dest index.");
        return -1;
    }
    const int64_t id = int64_t{mFirstDestAssignedParam} + inDest;
    return id > std::numeric_limits<int32_t>::max() ? -1 : static_cast<int32_t>(id);
}

// Points one entry of a view at another parameter. The id changes first, then the mapping follows
// the new parameter, and the value is shown last, so that it is drawn through the right mapping. A
// missing view, an id of -1 or an entry the view does not have is ignored, which lets callers pass
// the ids of absent roles.
void ModulationManager::RetargetView(DUI::IViewControlled* ioView, int32_t inIndex, int32_t inParamId)
{
    if (!ioView || inParamId == -1 || inIndex < 0 || static_cast<std::size_t>(inIndex) >= ioView->GetEntries().size())
        return;
    ioView->SetParamIdForIndex(inIndex, inParamId);
    ioView->UpdateMappingFromParam(inIndex, inParamId);
    ioView->UpdateViewFromModel(inParamId);
}

// The manager has one controller per role and moves it to whichever pair is needed, instead of
// holding one for each pair. The result therefore has to be used before the next Retarget of the
// same role, which would move it to another parameter. It stays owned by the entry; null means the
// role or the id is missing.
IParameterController* ModulationManager::Retarget(std::size_t inRole, int32_t inParamId)
{
    const uint64_t entry = GetRoleControllerIndex(inRole);
    if (inParamId == -1 || entry == kNoController)
        return nullptr;
    const auto index = static_cast<int32_t>(entry);
    if (GetParamIdFromIdx(index) != inParamId)
    {
        // Re-targeting shows nothing on the manager itself: no view of its own to update.
        SetParamIdForIndex(index, inParamId);
        UpdateMappingFromParam(index, inParamId);
    }
    return GetEntries()[static_cast<std::size_t>(index)].mController.get();
}

// Moves the controller of the role as a side effect. A missing parameter reads as 0, which callers
// cannot tell from a stored 0.
float ModulationManager::ReadPair(std::size_t inRole, int32_t inParamId)
{
    IParameterController* controller = Retarget(inRole, inParamId);
    return controller ? controller->GetValue() : 0.0f;
}

// Wraps the write in a begin and end of edit, so that it counts as one complete gesture. Writes
// that pass false for inNotify leave it to the caller to refresh the display.
void ModulationManager::WritePair(std::size_t inRole, int32_t inParamId, float inValue, bool inNotify)
{
    IParameterController* controller = Retarget(inRole, inParamId);
    if (!controller)
        return;
    controller->BeginEdit();
    controller->SetValue(inValue, inNotify);
    controller->EndEdit();
}

// Takes a normalised value, where 0 is the item for no selection. A role other than kCurrentSrc is
// treated as the current dest, and nothing happens if that parameter is absent.
void ModulationManager::SetSelection(std::size_t inRole, float inValue)
{
    const int32_t id = inRole == kCurrentSrc ? mCurrentSrcParam : mCurrentDestParam;
    if (id == -1)
        return;
    IParameterController* controller = GetParameterController(id);
    controller->BeginEdit();
    controller->SetValue(inValue, true);
    controller->EndEdit();
}

// Turns the one-based item into a zero-based index: item 3 gives 2, while item 0 or a missing
// parameter gives -1.
int64_t ModulationManager::SelectedIndex(std::size_t inRole)
{
    const int32_t id = inRole == kCurrentSrc ? mCurrentSrcParam : mCurrentDestParam;
    if (id == -1)
        return -1;
    const int64_t item = GetParameterController(id)->GetDiscreteIndex();
    return item >= 1 ? item - 1 : -1;
}

// Takes the first entry of the dest that has a modulation feature. A dest known just by its select
// component, or whose widgets have been destroyed, falls back to 0.5, the middle of the normalised
// range.
float ModulationManager::NeutralOf(int64_t inDest)
{
    for (const ModulationDest& dest : mDests)
        if (static_cast<int64_t>(dest.mIndex) == inDest && dest.mDest)
            return dest.mDest->GetNeutralAmount();
    return 0.5f;
}

void ModulationManager::ColourButton(ButtonControlled* ioButton, juce::Colour inColour)
{
    // The button's own slot: the off-state text colour, its state colours on, shown at once while
    // off, and the button repainted.
    DUI::SignalSlotEntry entry;
    // A null button or one without this slot is left as it is.
    if (!ioButton || !ioButton->GetSlot("SetTextColorInactive", entry))
        return;
    // Eight hex digits and the final zero fit easily. The padding keeps leading zeros, so a colour
    // with alpha 0 such as 0x00FF0000 is passed as "00FF0000" with its alpha digits intact.
    char text[16];
    std::snprintf(text, sizeof(text), "%08X", static_cast<unsigned>(inColour.getARGB()));
    // The cast has to name exactly the function type stored in the slot; with any other type
    // boost::any_cast throws.
    boost::any_cast<std::function<void(const std::string&)>>(entry.mValue)(text);
}

// Takes up a change of the two selection parameters and ignores other ids. Selecting a source
// clears a selected dest and the other way round. This does not go back and forth, because the
// update for the cleared side reads -1, and a side at -1 clears nothing.
void ModulationManager::UpdateViewFromModel(int32_t inParamId)
{
    if (inParamId == -1)
        return;
    if (inParamId == mCurrentSrcParam)
    {
        // The member is set before anything is shown or written, so that code reached from the
        // calls below already sees the new source.
        mCurrentSrc = SelectedIndex(kCurrentSrc);
        ShowSrcOnDests(mCurrentSrc);
        if (mCurrentSrc != -1 && mCurrentDest != -1 && mCurrentDestParam != -1)
            SetSelection(kCurrentDest, 0.0f);
        mFocusedSrc(static_cast<int>(mCurrentSrc + 1));
    }
    else if (inParamId == mCurrentDestParam)
    {
        mCurrentDest = SelectedIndex(kCurrentDest);
        ShowDestOnSrcs(mCurrentDest);
        if (mCurrentDest != -1)
        {
            // Leaving a dest with the mouse is ignored while one is selected, so the hover has to
            // be dropped here. Otherwise the old hovered index would still be there once the
            // selection is cleared.
            mHoveredDest = -1;
            stopTimer(kDestTimer);
            if (mCurrentSrc != -1)
                SetSelection(kCurrentSrc, 0.0f);
        }
    }
}

// Shows the amounts of one source, selected or merely hovered, on the dest widgets. With -1 the
// widgets leave edit mode and their amount entries stay on the last pair. Otherwise the entries
// are moved first and edit mode is switched on afterwards, so that a widget enters it with the
// values of the right source.
void ModulationManager::ShowSrcOnDests(int64_t inSrc)
{
    if (inSrc == -1)
    {
        for (const ModulationDest& dest : mDests)
            if (dest.mDest)
                dest.mDest->SetModulationEditMode(false);
        return;
    }
    // A destroyed widget leaves the list while this runs: walk a copy.
    const std::vector<ModulationDest> dests = mDests;
    for (const ModulationDest& dest : dests)
    {
        if (!dest.mComponent || !dest.mView || !dest.mDest)
            continue;
        const auto d = static_cast<int64_t>(dest.mIndex);
        RetargetView(dest.mView, dest.mDest->GetModAmountParamIdx(), AmountParam(d, inSrc));
        if (mFirstActivatedParam != -1 && dest.mDest->GetModActivatedParamIdx() != -1)
            RetargetView(dest.mView, dest.mDest->GetModActivatedParamIdx(), ActivatedParam(d, inSrc));
        dest.mDest->SetModulationEditMode(true);
    }
}

// The counterpart of ShowSrcOnDests: source buttons and views show the pairs of one dest, selected
// or hovered. With -1 the colours and flags go back to unassigned, while the amount views keep the
// pair they last showed.
void ModulationManager::ShowDestOnSrcs(int64_t inDest)
{
    // Carries a one-based dest during a hover preview and 0 otherwise, including the case where a
    // dest is selected.
    mHoveredDestSignal(static_cast<int>(mHoveredDest != -1 && mCurrentDest == -1 ? mHoveredDest + 1 : 0));
    if (inDest == -1)
    {
        if (mUseSrcColors)
            for (const ModulationSrc& src : mSrcs)
                ColourButton(src.mButton, mSrcColorDefault);
        if (mSignalAssignedToDst)
            for (uint64_t s = 0; s < mNbSrcs; ++s)
                mSrcAssignedToCurrentDst(0, static_cast<int>(s));
        return;
    }
    const auto found = std::find_if(mDests.begin(), mDests.end(), [inDest](const ModulationDest& inEntry) {
        return static_cast<int64_t>(inEntry.mIndex) == inDest;
    });
    if (found == mDests.end())
        return;
    const float neutral = found->mDest ? found->mDest->GetNeutralAmount() : 0.5f;
    const std::vector<ModulationSrc> srcs = mSrcs;
    for (const ModulationSrc& src : srcs)
    {
        const auto s = static_cast<int64_t>(src.mIndex);
        const int32_t amount = AmountParam(inDest, s);
        const float value = ReadPair(kFirstAmount, amount);
        // An amount exactly equal to the neutral value counts as unassigned. The comparison is
        // exact on purpose of the stored value: resetting a pair writes this same neutral amount.
        if (mUseSrcColors && src.mButton)
            ColourButton(src.mButton, value == neutral ? mSrcColorDefault : mSrcColorAssigned);
        // Amount and sidechain use entry 0 of their views. The sidechain amount uses an index from
        // the description, so it can live in a widget that holds several parameters.
        RetargetView(src.mAmountView, 0, amount);
        RetargetView(src.mSCAmountView, src.mSCAmountParamIndex, SidechainAmountParam(inDest, s));
        RetargetView(src.mSidechainView, 0, SidechainParam(inDest, s));
    }
    if (mSignalAssignedToDst)
        NotifySrcsAssignedToDest(inDest, neutral);
}

// Sends one flag per source for the given dest. A source counts as assigned if its own amount is
// not neutral, or if it serves as the sidechain of a source whose sidechain amount is not zero. If
// source 0 has sidechain item 3 with such an amount, flags[2] is set. The flags are collected
// before any is sent, because a later source can still mark an earlier one.
void ModulationManager::NotifySrcsAssignedToDest(int64_t inDest, float inNeutral)
{
    std::vector<int> flags(mNbSrcs, 0);
    const bool sidechains = mFirstSidechainParam != -1 && mFirstSidechainAmountParam != -1;
    for (uint64_t s = 0; s < mNbSrcs; ++s)
    {
        const auto src = static_cast<int64_t>(s);
        if (ReadPair(kFirstAmount, AmountParam(inDest, src)) != inNeutral)
            flags[s] = 1;
        if (!sidechains)
            continue;
        IParameterController* sidechain = Retarget(kFirstSidechain, SidechainParam(inDest, src));
        if (!sidechain)
            continue;
        const int64_t item = sidechain->GetDiscreteIndex();
        if (item == 0)
            continue;
        // An item past the last source names no source: it marks nothing.
        if (item < 1 || static_cast<uint64_t>(item) > mNbSrcs)
        {
            NLOG("param", kLogError, "ModulationManager: out of range src index.");
            continue;
        }
        IParameterController* amount = Retarget(kFirstSidechainAmount, SidechainAmountParam(inDest, src));
        // Tested on the plain value, because zero need not be at normalised 0: in a linear range
        // from -1 to 1 it lies at 0.5.
        if (amount && amount->GetMapping().NormalizedToPlain(amount->GetValue()) != 0.0f)
            flags[static_cast<std::size_t>(item - 1)] = 1;
    }
    for (uint64_t s = 0; s < mNbSrcs; ++s)
        mSrcAssignedToCurrentDst(flags[s], static_cast<int>(s));
}

// Receives edits made in the amount views and undoes the layout of PairParam. With 4 sources and
// first id 100, id 109 has offset 9, hence dest 9 / 4 = 2 and source 9 % 4 = 1. Ids outside the
// block are ignored, as is the case without sources, which would divide by zero.
void ModulationManager::OnSrcAmountChanged(int inParamId, float inValue)
{
    const int64_t pairs = static_cast<int64_t>(mNbDests * mNbSrcs);
    if (mFirstAmountParam == -1 || mNbSrcs == 0 || inParamId < mFirstAmountParam ||
        int64_t{inParamId} - mFirstAmountParam >= pairs)
        return;
    const int64_t offset = int64_t{inParamId} - mFirstAmountParam;
    const int64_t dest = offset / static_cast<int64_t>(mNbSrcs);
    const int64_t src = offset % static_cast<int64_t>(mNbSrcs);
    const float neutral = NeutralOf(dest);
    // The dest is not compared with the selected one here, because the amount views can be showing
    // a dest that is merely hovered. The flags below, in contrast, concern the selected dest.
    if (mUseSrcColors)
        for (const ModulationSrc& entry : mSrcs)
            if (static_cast<int64_t>(entry.mIndex) == src)
                ColourButton(entry.mButton, inValue == neutral ? mSrcColorDefault : mSrcColorAssigned);
    if (mSignalAssignedToDst && dest == mCurrentDest)
    {
        // Without sidechains an amount affects the flag of its own source and no other. With them,
        // a source whose amount returns to neutral may still be in use as a sidechain, so the
        // flags are worked out afresh.
        if (mFirstSidechainParam == -1 || mFirstSidechainAmountParam == -1)
            mSrcAssignedToCurrentDst(inValue != neutral ? 1 : 0, static_cast<int>(src));
        else
            NotifySrcsAssignedToDest(dest, neutral);
    }
}

// ---- The mouse ----

bool ModulationManager::IsListenedSrcButton(const DUI::SmartComponent* inComponent) const
{
    // False for a source button too when hover-on-src is off; the mouse exit handler then goes on
    // to look for a dest.
    return mHoverOnSrc && std::any_of(mSrcs.begin(), mSrcs.end(), [inComponent](const ModulationSrc& inSrc) {
               return inSrc.mButton && static_cast<const DUI::SmartComponent*>(inSrc.mButton) == inComponent;
           });
}

// Notes what the mouse is over and leaves the display to the timer. Each start begins the delay
// anew, so sweeping across several widgets shows the last one and not each in turn. Source buttons
// are looked up first. Dest hovers are ignored while a dest is selected, and a dest widget itself
// counts only with hover-on-src or only-one-src, whereas its select component needs neither.
void ModulationManager::onSmartComponentMouseEnter(DUI::SmartComponent* inComponent, const juce::MouseEvent&)
{
    for (const ModulationSrc& src : mSrcs)
        if (src.mButton && static_cast<DUI::SmartComponent*>(src.mButton) == inComponent)
        {
            if (!mHoverOnSrc)
                return;
            mHoveredSrc = static_cast<int64_t>(src.mIndex);
            startTimer(kSrcTimer, kHoverDelayMs);
            return;
        }
    if (mCurrentDest != -1)
        return;
    for (const ModulationDest& dest : mDests)
        if ((dest.mComponent == inComponent && (mHoverOnSrc || dest.mOnlyOneSrc)) || dest.mSelect == inComponent)
        {
            mHoveredDest = static_cast<int64_t>(dest.mIndex);
            startTimer(kDestTimer, kHoverDelayMs);
            return;
        }
}

// Clears the hover but puts off restoring the display. When the mouse moves straight to a
// neighbouring widget, entering it restarts the same timer with a new index, so the selected state
// does not flash up in between.
void ModulationManager::onSmartComponentMouseExit(DUI::SmartComponent* inComponent, const juce::MouseEvent&)
{
    if (IsListenedSrcButton(inComponent))
    {
        if (mHoveredSrc != -1)
        {
            mHoveredSrc = -1;
            startTimer(kSrcTimer, kHoverDelayMs);
        }
        return;
    }
    if (mCurrentDest != -1)
        return;
    for (const ModulationDest& dest : mDests)
        if ((dest.mComponent == inComponent && (mHoverOnSrc || dest.mOnlyOneSrc)) || dest.mSelect == inComponent)
        {
            if (mHoveredDest != -1)
            {
                mHoveredDest = -1;
                startTimer(kDestTimer, kHoverDelayMs);
            }
            return;
        }
}

void ModulationManager::timerCallback(int inTimerId)
{
    // A JUCE MultiTimer keeps firing until stopped; stopping it here makes each hover a single
    // delayed action.
    stopTimer(inTimerId);
    try
    {
        if (inTimerId == kSrcTimer)
        {
            // A hover preview leaves mCurrentSrc as it is, so when the hover is over, reading the
            // selection parameter again is enough to restore the display.
            if (mHoveredSrc != -1)
            {
                mFocusedSrc(static_cast<int>(mHoveredSrc + 1));
                ShowSrcOnDests(mHoveredSrc);
            }
            else
            {
                mFocusedSrc(static_cast<int>(mCurrentSrc + 1));
                UpdateViewFromModel(mCurrentSrcParam);
            }
        }
        else if (inTimerId == kDestTimer)
        {
            // The selected dest goes before the hovered one. With neither, -1 is passed and the
            // sources return to their unassigned look.
            ShowDestOnSrcs(mCurrentDest != -1 ? mCurrentDest : mHoveredDest);
        }
    }
    catch (const std::exception& e)
    {
        NLOG("gui", kLogError, GetListenerName(), ": hover preview failed: ", e.what());
    }
}

// Handles two separate gestures. A click on a dest widget marked only-one-src, while a source is
// selected, removes the other sources from that dest. A right click on a select component opens
// the remove menu if allow-rm-popup is on. A component found as a dest widget never gets to the
// menu part. Exceptions are logged here and do not travel on into the code that delivers mouse
// events.
void ModulationManager::onSmartComponentClicked(DUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent)
{
    try
    {
        const auto found = std::find_if(mDests.begin(), mDests.end(), [inComponent](const ModulationDest& inDest) {
            return inDest.mComponent && inDest.mComponent == inComponent;
        });
        if (found != mDests.end())
        {
            if (!found->mOnlyOneSrc || mCurrentSrc == -1)
                return;
            const auto d = static_cast<int64_t>(found->mIndex);
            const float neutral = found->mDest ? found->mDest->GetNeutralAmount() : 0.5f;
            // The selected source keeps its amount; with source 1 of 4 selected, sources 0, 2 and
            // 3 are set to neutral.
            for (uint64_t s = 0; s < mNbSrcs; ++s)
                if (static_cast<int64_t>(s) != mCurrentSrc)
                    WritePair(kFirstAmount, AmountParam(d, static_cast<int64_t>(s)), neutral, false);
            return;
        }
        if (!mAllowRmPopup || !inEvent.mods.isRightButtonDown())
            return;
        for (std::size_t i = 0; i < mDests.size(); ++i)
            if (mDests[i].mSelect && mDests[i].mSelect == inComponent)
            {
                ShowRemoveMenu(i);
                return;
            }
    }
    catch (const std::exception& e)
    {
        NLOG("gui", kLogError, GetListenerName(), ": click failed: ", e.what());
    }
}

// Selects the dest of the entry, gathers the sources whose amount differs from neutral and offers
// them for removal. The answer comes back through mLauncher's callback, after this method may long
// have returned.
void ModulationManager::ShowRemoveMenu(std::size_t inEntry)
{
    if (inEntry >= mDests.size())
        return;
    // A copy, because writing the selection below can set off other code, and a reference into
    // mDests would not survive a change of that list.
    const ModulationDest entry = mDests[inEntry];
    const auto d = static_cast<int64_t>(entry.mIndex);
    // The parameter has one item more than there are dests, so the last item number equals
    // mNbDests. Dest 1 of 4 is item 2 of 5 and gives 2 / 4 = 0.5.
    if (mCurrentDestParam != -1)
        SetSelection(kCurrentDest, mNbDests == 0 ? 0.0f : static_cast<float>(d + 1) / static_cast<float>(mNbDests));
    const float neutral = NeutralOf(d);
    std::vector<int64_t> modulators;
    for (const ModulationSrc& src : std::vector<ModulationSrc>(mSrcs))
    {
        // Several entries can share one source index, so an index already found is not listed
        // twice.
        const auto s = static_cast<int64_t>(src.mIndex);
        if (std::find(modulators.begin(), modulators.end(), s) == modulators.end() &&
            ReadPair(kFirstAmount, AmountParam(d, s)) != neutral)
            modulators.push_back(s);
    }

    juce::PopupMenu menu;
    if (entry.mSelect)
        menu.setLookAndFeel(&entry.mSelect->getLookAndFeel());
    if (modulators.empty())
        menu.addItem(1, "No modulation assigned", false);
    else
    {
        // The texts belong to the items of the parameter, where item 0 means no source; source s
        // is therefore found at s + 1. If the list is too short, that number is shown instead.
        std::vector<std::string> names = GetParameterController(mCurrentSrcParam)->GetTextArray();
        menu.addSectionHeader("Modulators");
        // Ids start at 1 because JUCE reports 0 for a menu closed without a choice. The sources
        // take 1 to n in the order of modulators, and "Remove All" gets n + 1, which is how
        // HandleRemoveMenuResult reads them.
        int id = 1;
        for (int64_t s : modulators)
        {
            const auto item = static_cast<std::size_t>(s + 1);
            menu.addItem(id++, "Remove " + (item < names.size() ? names[item] : std::to_string(s + 1)));
        }
        if (modulators.size() >= 2)
        {
            menu.addSeparator();
            menu.addItem(id, "Remove All");
        }
    }
    juce::PopupMenu::Options options;
    if (entry.mSelect)
        options = options.withTargetComponent(entry.mSelect);
    std::weak_ptr<bool> alive = mAlive;
    // Dest, neutral value and source list are captured as copies, so the answer refers to what the
    // menu offered even if the selection or the amounts have changed since.
    mLauncher(menu, options, [this, alive, d, neutral, modulators](int inResult) {
        // The menu answers later: the manager may be gone by then.
        const auto living = alive.lock();
        if (!living || !*living)
            return;
        try
        {
            HandleRemoveMenuResult(d, neutral, modulators, inResult);
        }
        catch (const std::exception& e)
        {
            NLOG("gui", kLogError, GetListenerName(), ": remove menu failed: ", e.what());
        }
    });
}

// Translates the menu id back into sources. With the modulators {0, 2, 5}, result 2 clears source
// 2 and result 4 clears the three of them. With a single modulator there is no "Remove All", so a
// result of 2 does nothing.
void ModulationManager::HandleRemoveMenuResult(int64_t inDest, float inNeutral,
                                               const std::vector<int64_t>& inModulators, int inResult)
{
    if (inResult <= 0 || inModulators.empty())
        return;
    const auto count = static_cast<int>(inModulators.size());
    std::vector<int64_t> cleared;
    if (count >= 2 && inResult == count + 1)
        cleared = inModulators;
    else if (inResult <= count)
        cleared.push_back(inModulators[static_cast<std::size_t>(inResult - 1)]);
    else
        return;
    // Resets the whole pair and not just its amount: activated goes back to 1 and the sidechain to
    // item 0, which names no source. Roles without parameters are skipped.
    for (int64_t s : cleared)
    {
        WritePair(kFirstAmount, AmountParam(inDest, s), inNeutral, false);
        if (mFirstActivatedParam != -1)
            WritePair(kFirstActivated, ActivatedParam(inDest, s), 1.0f, false);
        if (mFirstSidechainParam != -1)
            WritePair(kFirstSidechain, SidechainParam(inDest, s), 0.0f, false);
        if (mFirstSidechainAmountParam != -1)
            WritePair(kFirstSidechainAmount, SidechainAmountParam(inDest, s), inNeutral, false);
    }
    // The writes above were made without notification, so the views, button colours and flags are
    // brought up to date here.
    ShowDestOnSrcs(inDest);
}

// The component leaves mListened at once, so that the destructor does not call RemoveListener on
// an object that no longer exists.
void ModulationManager::onSmartComponentDeleted(DUI::SmartComponent* inComponent)
{
    mListened.erase(std::remove(mListened.begin(), mListened.end(), inComponent), mListened.end());
    Detach(inComponent);
}

void ModulationManager::Detach(DUI::SmartComponent* inComponent)
{
    // Every reference goes: the entry of a destroyed widget, a destroyed select component, a
    // destroyed source button or view.
    const auto isGone = [inComponent](const auto& inEntry) { return inEntry.mComponent == inComponent; };
    // Entries disappear but mNbDests and mNbSrcs stay, because they describe the layout of the
    // parameters. The remaining entries carry their own index and go on addressing the same pairs.
    mDests.erase(std::remove_if(mDests.begin(), mDests.end(), isGone), mDests.end());
    for (ModulationDest& dest : mDests)
        if (dest.mSelect == inComponent)
            dest.mSelect = nullptr;
    // Losing its button removes the whole source entry, views included. Losing a view, handled
    // next, clears just that view.
    mSrcs.erase(std::remove_if(mSrcs.begin(), mSrcs.end(),
                               [inComponent](const ModulationSrc& inSrc) {
                                   return inSrc.mButton && static_cast<DUI::SmartComponent*>(inSrc.mButton) ==
                                                               inComponent;
                               }),
                mSrcs.end());
    for (ModulationSrc& src : mSrcs)
    {
        DUI::IViewControlled** views[] = {&src.mAmountView, &src.mSCAmountView, &src.mSidechainView};
        for (std::size_t i = 0; i < src.mViewComponents.size(); ++i)
            if (src.mViewComponents[i] == inComponent)
            {
                *views[i] = nullptr;
                src.mViewComponents[i] = nullptr;
            }
    }
    mMiscs.erase(std::remove_if(mMiscs.begin(), mMiscs.end(), isGone), mMiscs.end());
}

// ---- Group wiring ----

std::vector<DUI::SmartComponent*> ModulationManager::GroupMembers(const std::vector<int32_t>& inGroups) const
{
    // Returns sources first, then dests, then miscs, each in the order they were read.
    // AddCombinedSignal numbers its inputs by this order. Destroyed components are already gone
    // from the lists, so the result describes the moment of the call.
    std::vector<DUI::SmartComponent*> members;
    for (const ModulationSrc& src : mSrcs)
        if (src.mButton && InGroups(src.mGroup, inGroups))
            members.push_back(src.mButton);
    // A dest widget can appear in several entries but should receive a signal once, so dests are
    // compared with each other here. A component that is also a source or a misc is still listed
    // for that role.
    std::vector<DUI::SmartComponent*> dests;
    for (const ModulationDest& dest : mDests)
        if (dest.mComponent && std::find(dests.begin(), dests.end(), dest.mComponent) == dests.end() &&
            std::any_of(dest.mGroups.begin(), dest.mGroups.end(),
                        [&inGroups](int32_t inGroup) { return InGroups(inGroup, inGroups); }))
            dests.push_back(dest.mComponent);
    members.insert(members.end(), dests.begin(), dests.end());
    for (const ModulationMisc& misc : mMiscs)
        if (misc.mComponent && InGroups(misc.mGroup, inGroups))
            members.push_back(misc.mComponent);
    return members;
}

// Registers a slot on the manager that passes a call on to the named slot of each member of the
// groups. An internal dispatcher does the distribution; its own slot, named after the mode, is
// fetched and registered again under the wanted title. The members are fixed at this point.
void ModulationManager::AddGroupSlot(const std::string& inTitle, const std::vector<int32_t>& inGroups,
                                     const std::string& inSlotName, const std::string& inType)
{
    const std::string mode = inType == "void" ? "SignalAllVoid" : inType == "int" ? "SignalAllInt" : "SignalAllString";
    auto dispatcher = std::make_unique<SignalDispatcher>(GetListenerName() + "_internal_dispatcher", mode, 0,
                                                         std::vector<std::string>{});
    for (DUI::SmartComponent* member : GroupMembers(inGroups))
        dispatcher->AddTarget(member, member->getName().toStdString(), inSlotName);
    dispatcher->GenerateSlots();
    DUI::SignalSlotEntry entry;
    if (!dispatcher->GetSlot(mode, entry))
        NTHROW(GetListenerName() + ": slot " + inTitle + " could not be made.");
    if (inType == "void")
    {
        auto call = boost::any_cast<std::function<void()>>(entry.mValue);
        DUI::Slots::RegisterSlot<void()>(inTitle, call);
    }
    else if (inType == "int")
    {
        auto call = boost::any_cast<std::function<void(int)>>(entry.mValue);
        DUI::Slots::RegisterSlot<void(int)>(inTitle, call);
    }
    else
    {
        auto call = boost::any_cast<std::function<void(const std::string&)>>(entry.mValue);
        DUI::Slots::RegisterSlot<void(const std::string&)>(inTitle, call);
    }
    // The dispatcher is kept for as long as the manager, because the registered slot goes on using
    // it after this method ends.
    mInternalDispatchers.push_back(std::move(dispatcher));
}

// Joins the int signals of the group members into one signal of the manager. The path runs from a
// member to its own input slot on a dispatcher, from there to the manager's slot of the given
// title, and that slot fires the signal of the same title.
void ModulationManager::AddCombinedSignal(const std::string& inTitle, const std::vector<int32_t>& inGroups,
                                          const std::string& inSignalName, const std::string& inCombine)
{
    const std::vector<DUI::SmartComponent*> members = GroupMembers(inGroups);
    // A title used a second time keeps its signal and slot, and the new dispatcher feeds into them
    // as well.
    if (mCombinedSignals.count(inTitle) == 0)
    {
        auto signal = std::make_unique<DUI::SignalInt>();
        DUI::Signals::RegisterSignal(inTitle, signal.get());
        // The slot may hold this raw pointer because moving the unique_ptr into the map does not
        // move the signal itself.
        DUI::SignalInt* raw = signal.get();
        DUI::Slots::RegisterSlot<void(int)>(inTitle, std::function<void(int)>([raw](int inValue) { (*raw)(inValue); }));
        mCombinedSignals.emplace(inTitle, std::move(signal));
    }
    auto dispatcher = std::make_unique<SignalDispatcher>(GetListenerName() + "_internal_dispatcher", inCombine,
                                                         static_cast<uint32_t>(members.size()),
                                                         std::vector<std::string>{});
    // The manager is the dispatcher's target, found by slot name, so the slot of that title has to
    // be registered before this.
    dispatcher->AddTarget(this, GetListenerName(), inTitle);
    dispatcher->GenerateSlots();
    // Each member has an input of its own, so the dispatcher can tell their values apart when
    // combining them: three members with "Or" are connected to "Or_0", "Or_1" and "Or_2".
    for (std::size_t i = 0; i < members.size(); ++i)
        DUI::SignalConnector(members[i], dispatcher.get()).Connect(inSignalName, inCombine + "_" + std::to_string(i));
    mInternalDispatchers.push_back(std::move(dispatcher));
}

} // namespace Norvane::JuceNorvaneLib
