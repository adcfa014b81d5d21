/*
 * Turns an item index into a typed signal by looking it up in a table of rows, one row per index.
 * DiscreteSignalConverter owns the table, offers slots that trigger a conversion or edit a row,
 * and emits the one signal that fits its type. DiscreteParamConverter adds one or two discrete
 * parameters: it reads their index to drive the same table, and its slots write an index back as a
 * normalised value. Both are built from an element whose children are the rows, so the order of
 * the children decides which index finds which row.
 */
#include "GUIActions/wiring/DiscreteParamConverter.h"

#include "CException.h"
#include "DeclarativeUI/IParameterController.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"
#include "xml_tools.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace Norvane::JuceNorvaneLib {

namespace {

// The position of a name here becomes the type number, and kOutputSignals is indexed by the same
// number. Both orders must agree with each other and with the kDiscrete constants that the type is
// compared with.
const char* const kTypeNames[] = {"string", "color", "int", "string_int", "int_int"};
const char* const kOutputSignals[] = {"StringChanged", "ColorChanged", "IntChanged", "StringIntChanged",
                                      "IntIntChanged"};

std::string TextOf(const rapidxml::xml_attribute<char>* inAttribute)
{
    return std::string(inAttribute->value(), inAttribute->value_size());
}

const rapidxml::xml_attribute<char>* Required(const rapidxml::xml_node<char>* inNode, const char* inName)
{
    const rapidxml::xml_attribute<char>* attribute = inNode->first_attribute(inName);
    if (!attribute)
        NTHROW(std::string("Attribute (") + inName + ") required not defined");
    return attribute;
}

// A missing attribute throws through Required, and text that does not start with a number throws
// through std::stoi.
int32_t IntOf(const rapidxml::xml_node<char>* inNode, const char* inName)
{
    return std::stoi(TextOf(Required(inNode, inName)));
}

// The normalised value of an item: index / (count - 1), 0 for a single item.
float DiscreteItemValue(int inIndex, int32_t inCount)
{
    return inCount > 1 ? static_cast<float>(inIndex) / static_cast<float>(inCount - 1) : 0.0f;
}

} // namespace

// The slots look at mTable when they are called, not when they are registered, so rows that the
// derived constructor adds later are found as well. "ChangeChildValue" takes a text or an int
// depending on the type, and the string_int and int_int types do not get it. The five signals are
// registered for every type, though Convert emits only the one that matches.
DiscreteSignalConverter::DiscreteSignalConverter(const std::string& inTitle, int32_t inType,
                                                 std::vector<DiscreteChildInfo> inTable)
    : ISmartComponentListener(inTitle), mType(inType), mTable(std::move(inTable))
{
    DeclarativeUI::Slots::RegisterSlot<void(int)>("Convert", std::function<void(int)>([this](int inIndex) { Convert(inIndex); }));
    DeclarativeUI::Slots::RegisterSlot<void()>("ConvertVoid", std::function<void()>([this] {
                             // Emits one signal per row in table order; ignored rows stay silent
                             // because Convert passes over them.
                             for (size_t i = 0; i < mTable.size(); ++i)
                                 Convert(static_cast<int>(i));
                         }));
    if (mType == kDiscreteString || mType == kDiscreteColor)
        DeclarativeUI::Slots::RegisterSlot<void(const std::string&, int)>(
            "ChangeChildValue", std::function<void(const std::string&, int)>([this](const std::string& inText, int inRow) {
                // A sender may name a row the table does not have: nothing changes then.
                if (!IsRow(inRow))
                    return;
                (mType == kDiscreteString ? mTable[inRow].mText : mTable[inRow].mColourText) = inText;
            }));
    else if (mType == kDiscreteInt)
        DeclarativeUI::Slots::RegisterSlot<void(int, int)>("ChangeChildValue", std::function<void(int, int)>([this](int inValue, int inRow) {
                                         if (IsRow(inRow))
                                             mTable[inRow].mInt1 = inValue;
                                     }));
    DeclarativeUI::Signals::RegisterSignal("IntIntChanged", &mIntIntChanged);
    DeclarativeUI::Signals::RegisterSignal("StringIntChanged", &mStringIntChanged);
    DeclarativeUI::Signals::RegisterSignal("StringChanged", &mStringChanged);
    DeclarativeUI::Signals::RegisterSignal("ColorChanged", &mColorChanged);
    DeclarativeUI::Signals::RegisterSignal("IntChanged", &mIntChanged);
}

// The slots hold this pointer, so their connections are expired first, while the members they use
// still exist.
DiscreteSignalConverter::~DiscreteSignalConverter()
{
    ExpireSlotConnections();
}

std::string DiscreteSignalConverter::GetSignalName(int32_t inType)
{
    // The upper bound is the last position in kOutputSignals and must grow with that table. An
    // unknown type gives an empty name instead of reading past its end.
    if (inType < 0 || inType > 4)
        return std::string();
    return kOutputSignals[inType];
}

// Fills outType and outTable from the element; inParameter only chooses the prefix of the error
// texts. The type has to be known before the children are read, since it decides which attributes
// each row must have.
void DiscreteSignalConverter::GetTypeAndChildrenInfo(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                                     DeclarativeUI::UIBuilderContext& ioContext, int32_t& outType,
                                                     std::vector<DiscreteChildInfo>& outTable, bool inParameter)
{
    const std::string kind = std::string("[discrete_") + (inParameter ? "param" : "signal") + "_converter] ";
    outTable.clear();
    const std::string type = TextOf(Required(inElement, "type"));
    const auto found = std::find(std::begin(kTypeNames), std::end(kTypeNames), type);
    if (found == std::end(kTypeNames))
        NTHROW(kind + "Unknown type " + type);
    outType = static_cast<int32_t>(found - std::begin(kTypeNames));

    for (rapidxml::xml_node<char>* child = inElement->first_node(); child; child = child->next_sibling())
    {
        if (child->type() != rapidxml::node_element)
            continue;
        const std::string name(child->name(), child->name_size());
        if (name != "child")
            NTHROW(kind + "Unknown node " + name);
        DiscreteChildInfo row;
        const rapidxml::xml_attribute<char>* ignore = child->first_attribute("ignore");
        if (ignore && xml_tools::GetBoolAttributeWithConstants(ignore, name, ioContext.GetConstantsAndVariables()))
        {
            if (child->first_attribute("string") || child->first_attribute("int") || child->first_attribute("color"))
                NTHROW(kind + "ignored child can't have a value." + inTitle);
            row.mIgnore = true;
            // An ignored child still takes a place in the table, which keeps the later rows on
            // their own indices: with the children A, ignored and C, index 2 finds C and index 1
            // emits nothing.
            outTable.push_back(row);
            continue;
        }
        if (outType == kDiscreteString || outType == kDiscreteStringInt)
            row.mText = ApplyStringConstants(TextOf(Required(child, "string")), ioContext.mStringConstants);
        if (outType == kDiscreteInt || outType == kDiscreteStringInt)
            row.mInt1 = IntOf(child, "int");
        if (outType == kDiscreteIntInt)
        {
            row.mInt1 = IntOf(child, "int1");
            row.mInt2 = IntOf(child, "int2");
        }
        if (outType == kDiscreteColor)
        {
            // A row may take its colour from its predefined style.
            const rapidxml::xml_node<char>* style = DeclarativeUI::UIBuilderUtils::GetPredefinedStyleNode(
                child->first_attribute("predefined-style"), ioContext.mPredefinedStyles, ioContext.mStringConstants);
            const rapidxml::xml_attribute<char>* colour = DeclarativeUI::UIBuilderUtils::GetAttribute("color", child, style);
            if (!colour)
                NTHROW("Attribute (color) required not defined");
            // The colour is kept as upper-case hex text with the alpha digits first, so opaque red
            // becomes "FFFF0000". Text that arrives later through "ChangeChildValue" is stored as
            // it was sent.
            row.mColourText = NColour::GetColourFromAttribute(colour, ioContext).toDisplayString(true).toUpperCase().toStdString();
        }
        outTable.push_back(row);
    }
}

// The single entry point from an index to a signal, used by the slots and by
// ConvertAndSignalParam. An index without a row, or with an ignored one, emits nothing.
void DiscreteSignalConverter::Convert(int inIndex)
{
    // A string converter without rows passes the number on as text, so index 3 emits "3". This
    // test has to come before the row check, which an empty table cannot pass.
    if (mTable.empty() && mType == kDiscreteString)
    {
        mStringChanged(std::to_string(inIndex));
        return;
    }
    if (!IsRow(inIndex) || mTable[inIndex].mIgnore)
        return;
    const DiscreteChildInfo& row = mTable[inIndex];
    switch (mType)
    {
    case kDiscreteString: mStringChanged(row.mText); break;
    case kDiscreteColor: mColorChanged(row.mColourText); break;
    case kDiscreteInt: mIntChanged(row.mInt1); break;
    case kDiscreteStringInt: mStringIntChanged(row.mText, row.mInt1); break;
    case kDiscreteIntInt: mIntIntChanged(row.mInt1, row.mInt2); break;
    default: break;
    }
}

// Binds "param" and, when it resolves to a named parameter, "param2". The order matters later: a
// pair takes its first number from "param" and its second from "param2". The caller owns the
// returned object; until release() the unique_ptr frees it if reading an attribute throws.
DiscreteParamConverter* DiscreteParamConverter::Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                                       DeclarativeUI::UIBuilderContext& ioContext)
{
    const DeclarativeUI::ParametersAttributes first(inElement, inTitle, ioContext, "param");
    std::vector<int32_t> ids{first.mId};
    if (rapidxml::xml_attribute<char>* second = inElement->first_attribute("param2"))
    {
        const DeclarativeUI::ParametersAttributes other(inElement, inTitle, second, ioContext);
        if (!other.mName.empty())
            ids.push_back(other.mId);
    }
    int32_t type = 0;
    std::vector<DiscreteChildInfo> table;
    GetTypeAndChildrenInfo(inElement, inTitle, ioContext, type, table, true);
    auto converter =
        std::make_unique<DiscreteParamConverter>(inTitle, ioContext.mGenerator, ids, type, std::move(table));
    const rapidxml::xml_node<char>* style = nullptr;
    if (const rapidxml::xml_attribute<char>* styleName = inElement->first_attribute("predefined-style"))
        style = DeclarativeUI::UIBuilderUtils::GetPredefinedStyleNode(styleName, ioContext.mPredefinedStyles,
                                                                       ioContext.mStringConstants);
    // "signal_on_param_changed" may come from the element or from its predefined style, which is
    // why the style is looked up first.
    if (const rapidxml::xml_attribute<char>* signal =
            DeclarativeUI::UIBuilderUtils::GetAttribute("signal_on_param_changed", inElement, style))
        converter->SetSignalOnParamChanged(
            xml_tools::GetBoolAttributeWithConstants(signal, inTitle, ioContext.GetConstantsAndVariables()));
    return converter.release();
}

// Each parameter is checked to be discrete and then checked against the size of the table. An int
// or string converter without children gets its rows from the first parameter; a second parameter
// then finds the table filled and is checked against those same rows.
DiscreteParamConverter::DiscreteParamConverter(const std::string& inTitle,
                                               DeclarativeUI::IParameterControllerGenerator* inGenerator,
                                               const std::vector<int32_t>& inParamIds, int32_t inType,
                                               std::vector<DiscreteChildInfo> inTable)
    : IViewControlled(inGenerator, inParamIds, nullptr), DiscreteSignalConverter(inTitle, inType, std::move(inTable))
{
    for (const int32_t id : inParamIds)
    {
        const int32_t count = CheckDiscrete(id);
        if (mTable.empty() && (mType == kDiscreteInt || mType == kDiscreteString))
        {
            const std::vector<std::string> names = GetParameterController(id)->GetTextArray();
            for (int32_t i = 0; i < count; ++i)
            {
                DiscreteChildInfo row;
                // With no children, each item stands for its own index: a parameter of 3 items
                // gives the ints 0, 1 and 2, or the item texts for the string type. An item
                // without a text gets an empty one, so the row count still equals the item count.
                row.mInt1 = i;
                if (mType == kDiscreteString)
                    row.mText = static_cast<size_t>(i) < names.size() ? names[i] : std::string();
                mTable.push_back(row);
            }
        }
        CheckNbValues(id, static_cast<int32_t>(mTable.size()));
    }
    const int32_t count = GetParameterController(inParamIds.front())->GetNbDiscreteValues();
    DeclarativeUI::Slots::RegisterSlot<void(int)>("SetParamValue",
                            std::function<void(int)>([this](int inIndex) { SetParamFromIndex(inIndex); }));
    // One slot per item of the first parameter, so a sender without an argument can pick a fixed
    // item. Capturing i by value gives each slot its own index.
    for (int32_t i = 0; i < count; ++i)
        DeclarativeUI::Slots::RegisterSlot<void()>("SetParamValue_" + std::to_string(i),
                             std::function<void()>([this, i] { SetParamFromIndex(i); }));
    DeclarativeUI::Slots::RegisterSlot<void()>("ConvertAndSignalParam", std::function<void()>([this] { ConvertAndSignalParam(); }));
}

// Expires the connections here too, because the slots registered by this class use its own part,
// which is gone by the time the base destructor runs.
DiscreteParamConverter::~DiscreteParamConverter()
{
    ExpireSlotConnections();
}

int32_t DiscreteParamConverter::IndexOf(int32_t inParamId)
{
    IParameterController* controller = GetParameterController(inParamId);
    const int32_t count = controller->GetNbDiscreteValues();
    if (count < 1)
        return 0;
    // Reads back what DiscreteItemValue wrote. With 5 items, index 3 is stored as 0.75, and 0.75 *
    // 5 = 3.75 is cut to 3. Index 4 is stored as 1.0 and gives 5, which the clamp brings back to
    // 4.
    const auto index = static_cast<int32_t>(std::trunc(controller->GetValue() * static_cast<float>(count)));
    return std::clamp(index, 0, count - 1);
}

// Writes the item to every bound parameter. The range is checked for each parameter by its own
// item count, so one that has no such item keeps its value.
void DiscreteParamConverter::SetParamFromIndex(int inIndex)
{
    const std::vector<DeclarativeUI::ParamControllerEntry>& entries = GetEntries();
    if (entries.size() == 1)
    {
        const int32_t count = GetParameterController(GetParamIdFromIdx(0))->GetNbDiscreteValues();
        if (inIndex >= 0 && inIndex < count)
            SetValueOnNotifiedParams(DiscreteItemValue(inIndex, count), true);
        return;
    }
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const int32_t id = GetParamIdFromIdx(static_cast<int32_t>(i));
        const int32_t count = GetParameterController(id)->GetNbDiscreteValues();
        if (inIndex >= 0 && inIndex < count)
            SetParamValue(id, DiscreteItemValue(inIndex, count), true);
    }
}

// With one parameter this is a plain Convert of its current item. With two, the signal joins
// halves of two rows: for the rows (10, 1), (20, 2) and (30, 3), a first parameter at item 0 and a
// second at item 2 emit 10 and 3. A pair emits only for the int_int type, and only if neither row
// is ignored.
void DiscreteParamConverter::ConvertAndSignalParam()
{
    const size_t bound = GetEntries().size();
    if (bound == 1)
    {
        Convert(IndexOf(GetParamIdFromIdx(0)));
        return;
    }
    // Only a pair of parameters combines; any other count has nothing to convert.
    if (bound != 2)
        return;
    const int32_t first = IndexOf(GetParamIdFromIdx(0));
    const int32_t second = IndexOf(GetParamIdFromIdx(1));
    if (mType != kDiscreteIntInt || !IsRow(first) || !IsRow(second) || mTable[first].mIgnore || mTable[second].mIgnore)
        return;
    mIntIntChanged(mTable[first].mInt1, mTable[second].mInt2);
}

// Which parameter changed does not matter, since ConvertAndSignalParam reads the current items of
// all it needs.
void DiscreteParamConverter::UpdateViewFromModel(int32_t)
{
    if (mSignalOnParamChanged)
        ConvertAndSignalParam();
}

void DiscreteParamConverter::InitAfterAllGUILoaded(DeclarativeUI::UIBuilder*)
{
    // Sends the starting state once the interface is loaded, but only if signalling on change is
    // switched on. The loop runs once per bound parameter, so a pair emits its combined signal
    // twice with the same numbers.
    for (size_t i = 0; i < GetEntries().size(); ++i)
        UpdateViewFromModel(GetParamIdFromIdx(static_cast<int32_t>(i)));
}

} // namespace Norvane::JuceNorvaneLib
