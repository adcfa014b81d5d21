#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class Combobox;

// Keeps the items that some parameter of a group has chosen disabled in a set of combo boxes, so
// that their popups do not offer them again; the non-exclusive items are never disabled.
class ExclusiveComboboxValue : public DeclarativeUI::IViewControlled, public DeclarativeUI::ISmartComponentListener
{
public:
    ExclusiveComboboxValue(const std::string& inTitle, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                           const std::vector<int32_t>& inParamIds);
    ~ExclusiveComboboxValue() override;

    static ExclusiveComboboxValue* Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                          DeclarativeUI::UIBuilderContext& ioContext,
                                          DeclarativeUI::IParameterControllerGenerator* inGenerator);

    void AddTarget(Combobox* inTarget);
    void SetNonExclusiveValues(const std::string& inText);

    void UpdateViewFromModel(int32_t inParamId) override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override;

private:
    int32_t ItemIndexOf(int32_t inParamId);
    bool IsHeld(int32_t inItem) const;
    void Mark(int32_t inItem, bool inDisabled);

    std::map<int32_t, int32_t> mLastIndex;
    std::vector<Combobox*> mTargets;
    std::set<int32_t> mNonExclusive;
    int32_t mItemCount = 0;
};

} // namespace Norvane::JuceNorvaneLib
