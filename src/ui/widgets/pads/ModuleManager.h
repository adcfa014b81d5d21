#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace Norvane::JuceNorvaneLib {

namespace DeclarativeUI {
class UIBuilder;
}

// Places its registered children (the modules) into slots side by side (element "modulemanager").
// Each bound parameter is a slot whose item is the index of the module shown there, or the empty
// index; a module sits in one slot at most, so choosing it for a slot empties the slot that held
// it. The signal "ModuleChanged"(module, shown) reports what is shown. Message thread only.
class ModuleManager : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    // Throws CException when fewer than two slot parameters are bound.
    ModuleManager(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                  const std::vector<int32_t>& inParamIds, int32_t inEmptyIndex = 0);
    ~ModuleManager() override;

    // The factory's creator: "empty-index" (default 0), then the binding.
    static ModuleManager* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                 DeclarativeUI::UIBuilderContext& ioContext);

    void UpdateAfterChildrenLoading() override;
    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder) override;
    void UpdateViewFromModel(int32_t inParamId) override;

    int32_t GetEmptyIndex() const { return mEmptyIndex; }
    // The module index each slot holds.
    const std::vector<int32_t>& GetSlots() const { return mSlots; }
    int32_t GetModuleCount() const { return static_cast<int32_t>(mModules.size()); }
    DeclarativeUI::SmartComponent* GetModule(int32_t inIndex) const;

private:
    // The module a slot's parameter selects now (its item index).
    int32_t SelectedItem(std::size_t inSlot);
    // Writes the empty index into a slot's parameter, as an item the parameter can store.
    void EmptySlot(std::size_t inSlot);
    void Layout();

    int32_t mEmptyIndex = 0;
    float mSlotWidth = 0.0f;
    std::vector<DeclarativeUI::SmartComponent*> mModules;
    std::vector<int32_t> mSlots;
    DeclarativeUI::Signal<void(int, int)> mSignalModuleChanged;
};

} // namespace Norvane::JuceNorvaneLib
