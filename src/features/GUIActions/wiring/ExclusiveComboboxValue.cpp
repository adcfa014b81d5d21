/*
 * Turns the current values of a group of parameters into disabled items in a set of combo boxes.
 * Creation reads the parameter ids, the combo boxes and the exempt items from the XML element,
 * then runs one update per parameter. After that, a parameter change is mapped to an item index
 * and compared with the index remembered for that parameter, and both the item left and the item
 * taken are marked again. The remembered indices are the shared state that tells whether another
 * parameter still holds an item.
 */
#include "GUIActions/wiring/ExclusiveComboboxValue.h"

#include "CException.h"
#include "DeclarativeUI/IParameterController.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "widgets/Combobox.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Norvane::JuceNorvaneLib {

namespace DUI = DeclarativeUI;
namespace Utils = DeclarativeUI::UIBuilderUtils;

ExclusiveComboboxValue::ExclusiveComboboxValue(const std::string& inTitle, DUI::IParameterControllerGenerator* inGenerator,
                                               const std::vector<int32_t>& inParamIds)
    : DUI::IViewControlled(inGenerator, inParamIds, nullptr), DUI::ISmartComponentListener(inTitle)
{
    for (size_t i = 0; i < inParamIds.size(); ++i)
    {
        const int32_t id = inParamIds[i];
        // -1 means not read yet, so the first update has no previous item to release.
        mLastIndex[id] = -1;
        const int32_t count = GetParameterController(id)->GetNbDiscreteValues();
        // Item indices are compared between members and applied to all the targets alike, which
        // only works when the members share one item count.
        if (i == 0)
            mItemCount = count;
        else if (count != mItemCount)
            NTHROW("[ExclusiveComboboxValue] Not all the parameters have the same number of items");
        // Every member's change matters, not only the first one's.
        SetParamNotified(static_cast<int32_t>(i), 1);
    }
}

ExclusiveComboboxValue::~ExclusiveComboboxValue()
{
    for (Combobox* target : mTargets)
        if (target)
            target->RemoveListener(this);
}

ExclusiveComboboxValue* ExclusiveComboboxValue::Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                                       DUI::UIBuilderContext& ioContext,
                                                       DUI::IParameterControllerGenerator* inGenerator)
{
    const DUI::ParametersAttributes parameters(inElement, inTitle, ioContext, "param");
    const std::vector<int32_t> ids = parameters.mIds.empty() ? std::vector<int32_t>{parameters.mId} : parameters.mIds;
    // Owned here until the end: if a node below throws, the destructor also takes the action off
    // the combo boxes it already listens to.
    auto action = std::make_unique<ExclusiveComboboxValue>(inTitle, inGenerator, ids);

    for (auto* child = inElement->first_node(); child; child = child->next_sibling())
    {
        if (child->type() != rapidxml::node_element)
            continue;
        const std::string name(child->name(), child->name_size());
        if (name == "multiple_params")
            continue;
        if (name != "combobox")
            NTHROW("[ExclusiveComboboxValue] Unknown node " + name);
        const auto* titleAttribute = child->first_attribute("title");
        if (!titleAttribute)
            NTHROW("Attribute (title) required not defined");
        const std::string title(titleAttribute->value(), titleAttribute->value_size());
        DUI::SmartComponent* component = ioContext.FindComponent(title);
        if (!component)
            NTHROW("The ExclusiveComboboxValue target component " + title + " has not been found.");
        if (auto* combobox = dynamic_cast<Combobox*>(component))
            action->AddTarget(combobox);
    }

    const auto* style = Utils::GetPredefinedStyleNode(inElement->first_attribute("predefined-style"),
                                                      ioContext.mPredefinedStyles, ioContext.mStringConstants);
    // Has to come before the first updates, since adding exempt items does not redo marks already
    // made.
    if (const auto* values = Utils::GetAttribute("non-excl-values", inElement, style))
        action->SetNonExclusiveValues(std::string(values->value(), values->value_size()));

    // The items held when the GUI is built are marked at once.
    for (int32_t id : ids)
        action->UpdateViewFromModel(id);
    return action.release();
}

void ExclusiveComboboxValue::AddTarget(Combobox* inTarget)
{
    inTarget->AddListener(this);
    mTargets.push_back(inTarget);
}

void ExclusiveComboboxValue::SetNonExclusiveValues(const std::string& inText)
{
    // "0,3" exempts items 0 and 3. Empty text exempts nothing, and a trailing comma ends the loop
    // without adding a piece.
    size_t start = 0;
    while (start < inText.size())
    {
        const size_t comma = inText.find(',', start);
        const std::string piece = inText.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        mNonExclusive.insert(std::atoi(piece.c_str()));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
}

int32_t ExclusiveComboboxValue::ItemIndexOf(int32_t inParamId)
{
    if (mItemCount <= 0)
        return 0;
    const float value = GetParameterController(inParamId)->GetValue();
    // With 4 items, 0.5 gives 2, while 1.0 gives 4 and is brought back to the last item, 3.
    const float scaled = std::trunc(static_cast<float>(mItemCount) * value);
    // Written as a negation so that NaN also ends up at item 0.
    if (!(scaled >= 0.0f))
        return 0;
    // The inner minimum bounds the float before the cast, because converting a float too large for
    // int32_t is undefined.
    return std::min(mItemCount - 1, static_cast<int32_t>(std::min(scaled, static_cast<float>(mItemCount))));
}

bool ExclusiveComboboxValue::IsHeld(int32_t inItem) const
{
    for (const auto& [id, item] : mLastIndex)
        if (item == inItem)
            return true;
    return false;
}

void ExclusiveComboboxValue::Mark(int32_t inItem, bool inDisabled)
{
    for (Combobox* target : mTargets)
        if (target)
            target->SetItemDisabled(inItem, inDisabled);
}

void ExclusiveComboboxValue::UpdateViewFromModel(int32_t inParamId)
{
    const auto last = mLastIndex.find(inParamId);
    if (last == mLastIndex.end())
    {
        // A change without a member's id: every member is read again.
        std::vector<int32_t> ids;
        for (const auto& entry : mLastIndex)
            ids.push_back(entry.first);
        // Each id comes from the map, so the nested call finds its entry and the recursion stops
        // after one level.
        for (int32_t id : ids)
            UpdateViewFromModel(id);
        return;
    }
    const int32_t previous = last->second;
    const int32_t current = ItemIndexOf(inParamId);
    // Stored before IsHeld runs, otherwise this member would still count as a holder of the item
    // it left. If A goes from 2 to 5 while B holds 2, item 2 stays disabled and 5 becomes
    // disabled; without B, item 2 is enabled again.
    last->second = current;
    // The item left stays disabled while another member still holds it.
    if (previous >= 0 && previous != current)
        Mark(previous, IsHeld(previous) && mNonExclusive.count(previous) == 0);
    if (current >= 0)
        Mark(current, mNonExclusive.count(current) == 0);
}

void ExclusiveComboboxValue::onSmartComponentDeleted(DUI::SmartComponent* inComponent)
{
    for (Combobox*& target : mTargets)
        if (target && static_cast<DUI::SmartComponent*>(target) == inComponent)
        {
            // The slot is nulled rather than erased; marking and the destructor skip null targets.
            target = nullptr;
            return;
        }
}

} // namespace Norvane::JuceNorvaneLib
